// The LocaWeb order files imported by a real task run (`varnholt TAREFA id`, operation 2 on
// store 11) from the real FTP test server into the ERP's PEDRES rows.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/uProcessoTeste.h"
#include "uLocaWebPedidos.h"
#include "uRecebePedidoFixture.h"

namespace {

namespace fs = std::filesystem;

std::string Env(const char* pNome) {
  const char* v = std::getenv(pNome);
  return v ? v : "";
}

class LocaWebImportacao : public RecebePedidoTest {
protected:
  void SetUp() override {
    RecebePedidoTest::SetUp();
    // FAIL() returns from SetUp at once, so when env.sh was not sourced no parameter rows or
    // folders are made and the test body does not run.
    if (Env("VARNHOLT_TEST_FTP_HOST").empty()) FAIL() << "no test FTP server: source env.sh";
    // The folder name joins the process id and the test name, so each test and each concurrent
    // process gets its own remote folder; pid 4242 gives
    // "lwi4242_ARefusedDownloadCostsOnlyItsFile".
    pasta = "lwi" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Files are written straight into the FTP server's directory on local disk, while the PATH
    // parameter below gives the connector the same folder by its relative name.
    remota = fs::path(Env("VARNHOLT_TEST_FTP_DIR")) / pasta;
    // Clears whatever an earlier process with the same id and test left behind before exp_pedidos
    // is made anew.
    fs::remove_all(remota);
    fs::create_directories(remota / "exp_pedidos");
    // Each pair becomes a store parameter of store 11; together they point the connector at this
    // test's folder on the FTP test server.
    for (const auto& [nome, valor] : std::vector<std::pair<std::string, std::string>>{
             {"HOST", Env("VARNHOLT_TEST_FTP_HOST")},
             {"USERNAME", Env("VARNHOLT_TEST_FTP_USER")},
             {"PASSWORD", Env("VARNHOLT_TEST_FTP_PASSWORD")},
             {"PORT", Env("VARNHOLT_TEST_FTP_PORT")},
             {"PATH", pasta}}) {
      ICommandPtr cmd = lojaConn->CreateCommand();
      // The new PARID is taken as max plus one inside the same statement, so each of the five
      // inserts sees the row before it and takes the next id.
      cmd->SetCommandText("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values "
                          "((select coalesce(max(PARID), 0) + 1 from PARAMETROS_LOJAS), 11, :N, "
                          ":V)");
      cmd->SetParam("N", nome);
      cmd->SetParam("V", valor);
      cmd->ExecuteCommand();
    }
    // Moves the task to store 11 so that the task run reads the parameters inserted above.
    loja.Exec("update TAREFA set IDLOJA = 11 where IDTAREFA = " + std::to_string(kTarefa));
  }
  void TearDown() override {
    fs::remove_all(remota);
    RecebePedidoTest::TearDown();
  }

  // Writes the order bytes into exp_pedidos, where the next task run finds them over FTP.
  void Pedido(const std::string& pNome, const TArquivoPedido& pArquivo) {
    Gravar(remota / "exp_pedidos" / pNome, pArquivo.Bytes());
  }
  // The inner block closes the stream, so Connection.INI is flushed to disk before the process
  // that reads it starts; it is rewritten on every run.
  int Rodar() {
    {
      std::ofstream ini(home / "Connection.INI");
      ini << "[CEP]\nENDERECO_HTTP=" << Cep.BaseUrl() << "/\nENDERECO_HTTPS=" << Cep.BaseUrl()
          << "/\n";
      WriteConnectionSections(ini, erp, loja);
    }
    TProcessoTeste processo(VARNHOLT_EXE, {"TAREFA", std::to_string(kTarefa)},
                            {"VARNHOLT_HOME=" + home.string()});
    const TProcessoTeste::TFim fim = processo.Aguardar();
    // A process killed by a signal fails the test with its output; otherwise the exit code goes
    // back to the caller.
    EXPECT_FALSE(fim.PorSinal) << fim.Saida;
    return fim.Codigo;
  }
  // rfind with position 0 can only match at the start, so this is a prefix test over the log
  // lines.
  static bool Tem(const std::vector<std::string>& pLog, const std::string& pInicio) {
    return std::any_of(pLog.begin(), pLog.end(),
                       [&](const std::string& l) { return l.rfind(pInicio, 0) == 0; });
  }

  std::string pasta;
  fs::path remota;
};

TEST_F(LocaWebImportacao, ATaskRunImportsTheGoodFilesOnceAndLogsTheBadOne) {
  erp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (5, 'BOLETO')");
  TArquivoPedido pessoa, empresa, ruim;
  pessoa.Com(0, "CODIGOPEDIDO: 7001")
      .Com(16, "CIDADECLIENTE: São José")
      .Com(30, "PRODUTOVENDIDO: 10|Caneta azul|2.50|3")
      .Com(31, "PRODUTOVENDIDO: 20|Lápis|0.80|2");
  // A company file that also carries a CPF line: filed as the company it is.
  empresa.Com(0, "CODIGOPEDIDO: 7002")
      .Com(9, "TIPOCLIENTE: 2")
      .Com(10, "CNPJCLIENTE: 12.345.678/0001-90")
      .Com(12, "RAZAOSOCIALCLIENTE: Papelaria Sul Ltda")
      .Com(16, "CIDADECLIENTE: São José")
      .Com(30, "PRODUTOVENDIDO: 10|Caneta azul|2.50|1");
  // The price uses a comma as decimal mark, which the parser refuses, so 7003 is logged and never
  // reaches PEDRES.
  ruim.Com(0, "CODIGOPEDIDO: 7003").Com(30, "PRODUTOVENDIDO: 10|Caneta|2,50|1");
  Pedido("7001.txt", pessoa);
  Pedido("7002.txt", empresa);
  Pedido("7003.txt", ruim);

  EXPECT_EQ(Rodar(), 0);
  auto log = Log(kTarefa);
  SCOPED_TRACE(::testing::PrintToString(log));
  // 7001 keeps the default customer CPF and is a person (F); 7002 is a company (J) whose CNPJ is
  // stored as digits only; each item row repeats its order's fields.
  EXPECT_EQ(
      Linhas("select r.B5_AK_ID, r.B5_LOJAVIRTUAL_NUMERO, c.CLIFISJUR, c.CLICGC, p.PREF, "
             "p.PQTD from PEDRES r join CADCLI c on c.CLICOD = r.CLICOD join PEDPRO p on "
             "p.PNUM = r.PEDNUM order by r.B5_LOJAVIRTUAL_NUMERO, p.PSEQ"),
      (std::vector<std::string>{"11|7001|F|12345678909|CAN-10|3", "11|7001|F|12345678909|LAP-20|2",
                                "11|7002|J|12345678000190|CAN-10|1"}));
  EXPECT_TRUE(Tem(log, "N:Erro ao ler arquivo 7003.txt\r'2,50' não é um valor numérico válido"));
  EXPECT_FALSE(Tem(log, "N:Erro ao executar"));
  EXPECT_FALSE(Tem(log, "N:ERRO NO PEDIDO"));
  // The log length after the first run marks where the second run's lines begin.
  const size_t linhas = log.size();

  // The files stay on the server; the next run finds both orders already in the ERP.
  EXPECT_EQ(Rodar(), 0);
  log = Log(kTarefa);
  EXPECT_EQ(Linhas("select count(*) from PEDRES"), std::vector<std::string>{"2"});
  // The slice keeps only the lines the second run added: 7003 fails again, and each good order is
  // reported as already downloaded exactly once, not imported twice.
  const std::vector<std::string> segunda(log.begin() + static_cast<long>(linhas), log.end());
  EXPECT_TRUE(Tem(segunda, "N:Erro ao ler arquivo 7003.txt")) << ::testing::PrintToString(segunda);
  EXPECT_FALSE(Tem(segunda, "N:Erro ao executar")) << ::testing::PrintToString(segunda);
  for (const char* numero : {"7001", "7002"})
    EXPECT_EQ(std::count_if(segunda.begin(), segunda.end(),
                            [&](const std::string& l) {
                              return l.find(std::string("O pedido ") + numero +
                                            " do site ja foi baixado") != std::string::npos;
                            }),
              1)
        << numero << ::testing::PrintToString(segunda);
}

TEST_F(LocaWebImportacao, ARefusedDownloadCostsOnlyItsFile) {
  erp.Exec("insert into CADCND (CNDCOD, CNDDESC) values (5, 'BOLETO')");
  Pedido("7001.txt", TArquivoPedido()
                         .Com(0, "CODIGOPEDIDO: 7001")
                         .Com(16, "CIDADECLIENTE: São José")
                         .Com(30, "PRODUTOVENDIDO: 10|Caneta azul|2.50|3"));
  // A directory named like an order file is listed in exp_pedidos but cannot be retrieved, so only
  // that name fails.
  fs::create_directories(remota / "exp_pedidos" / "7002.txt");  // listed, never sent
  EXPECT_EQ(Rodar(), 0);
  const auto log = Log(kTarefa);
  SCOPED_TRACE(::testing::PrintToString(log));
  EXPECT_TRUE(Tem(log, "N:Erro ao baixar o arquivo 7002.txt\rErro de FTP ao baixar o arquivo"))
      << ::testing::PrintToString(log);
  EXPECT_FALSE(Tem(log, "N:Erro ao executar operação")) << ::testing::PrintToString(log);
  // The run still exits with 0, and the file next to the refused one is imported.
  EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO from PEDRES"), std::vector<std::string>{"7001"});
}

}  // namespace
