// Store 9's order files: converted into orders, downloaded and set aside by outcome, the
// outcome reported to the portal's status service (an HTTP stand-in), and a whole import
// by the program against the test sshd.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uTamanhoArquivo.h"
#include "connectors/other/uLvOlmira.h"
#include "model/uCliente.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "support/uProcessoTeste.h"
#include "support/uTestSftp.h"
#include "uOlmiraStatusSimulado.h"
#include "uRecebePedidoFixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kOlmira = 9;

// A header of the portal's layout, with the fields a case changes.
struct TCabecalho {
  // The defaults give NumSite 12345, the part before '-'. Carteira 3 becomes "PADRAO", Condicao 1
  // becomes "A VISTA", and the notes are trimmed to "Entregar cedo".
  std::string Numero = "12345-7", Vendedor = "7", Cliente = "31", Carteira = "3", Condicao = "1",
              Data = "2026-12-10", Tabela = "1", Notas = "  Entregar cedo  ";
  // Field order: number, x, salesperson, customer, portfolio, condition, date (yyyy-mm-dd), x, x,
  // price table, notes. The 'x' columns are not checked by any case.
  std::string Linha() const {
    return Numero + "|x|" + Vendedor + "|" + Cliente + "|" + Carteira + "|" + Condicao + "|" +
           Data + "|x|x|" + Tabela + "|" + Notas;
  }
};

class OlmiraPedidos : public RecebePedidoTest {
protected:
  // Fails at once without the SFTP server. Builds a remote root named by pid and home folder so
  // that parallel runs don't meet. Seeds customer 31, product rows and store-9 parameters, writes
  // the INI and queues status replies, then builds lv last, once all of that is in place.
  void SetUp() override {
    RecebePedidoTest::SetUp();
    if (!TTestSftp::Disponivel()) FAIL() << "no test SFTP server: source env.sh";
    remota = TTestSftp::Raiz() /
             ("olmira-pedidos-" + std::to_string(getpid()) + "-" + home.filename().string());
    fs::remove_all(remota);
    for (const char* pasta : {"exporter/orders", "exported/orders/errors"})
      fs::create_directories(remota / pasta);
    // Customer 31 has city code 1 and delivery city code 2; the first case expects "SÃO JOSÉ" and
    // "FLORIANÓPOLIS" from them.
    erp.Exec("insert into CADCLI (CLICOD, CLIFISJUR, CLINOME, CLICGC, CIDCOD, CIDCODCOB, "
             "CIDCODENT, CLIUF, CLIUFCOB, CLISIT, CLIRAM, VENCOD, TRACOD, BANCOD, CARCOD) values "
             "(31, 'F', 'Maria da Conceição', '12345678909', 1, 1, 2, 'SC', 'SC', 'A', 5, 7, 2, "
             "'001', 3)");
    // Found by its store code, by its reference, and through the store reference table.
    erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO) values "
             "(10, 9, 555)");
    erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO) values "
             "(20, 5, 777)");  // another store's code
    // Both references point to product 20 in store 9. They are reached by "LAP-X", by a padded "
    // LAP-X ", and by an item line the case names Windows-1252.
    erp.Exec("insert into CADPRO_REF_LOJA (P7_ID, P7_PROCOD, P7_REF_LOJA_VIRTUAL, P7_AQ_ID) "
             "values (1, 20, 'LAP-X', 9)");
    erp.Exec("insert into CADPRO_REF_LOJA (P7_ID, P7_PROCOD, P7_REF_LOJA_VIRTUAL, P7_AQ_ID) "
             "values (2, 20, 'AÇO', 9)");
    // Key, known hosts, host:port, user and remote root all go to store 9.
    Parametro9("ARQUIVO_PPK", TTestSftp::Chave());
    Parametro9("ARQUIVO_KNOWN_HOSTS", TTestSftp::KnownHosts());
    Parametro9("HOST", TTestSftp::Host() + ":" + std::to_string(TTestSftp::Porta()));
    Parametro9("USUARIO", TTestSftp::Usuario());
    Parametro9("RAIZ_FTP", remota.string());
    // The status address ends in '/', and the expected routes are appended to it.
    Ini(status.BaseUrl() + "/");
    status.Responder("/orders/captured/12345", 200, "capturado");
    status.Responder("/orders/notcaptured/12345", 200, "recusado");
    lv = std::make_unique<TLvOlmira>(*lojaConn, *erpConn);
  }
  void TearDown() override {
    fs::remove_all(remota);
    RecebePedidoTest::TearDown();
  }

  // Rewrites Connection.INI from scratch. The CEP endpoints point at local port 9. An empty URL
  // leaves out the Olmira section, which gives the "not configured" error below.
  void Ini(const std::string& pUrlStatus) {
    std::ofstream ini(home / "Connection.INI");
    ini << "[CEP]\nENDERECO_HTTP=http://127.0.0.1:9/\nENDERECO_HTTPS=http://127.0.0.1:9/\n";
    if (!pUrlStatus.empty()) ini << "[Olmira]\nURL_STATUS=" << pUrlStatus << "\n";
    WriteConnectionSections(ini, erp, loja);
  }
  // PARID is the current maximum plus 1, computed in the insert, so repeated calls never collide.
  void Parametro9(const std::string& pNome, const std::string& pValor) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values "
                        "((select coalesce(max(PARID), 0) + 1 from PARAMETROS_LOJAS), 9, :N, :V)");
    cmd->SetParam("N", pNome);
    cmd->SetParam("V", pValor);
    cmd->ExecuteCommand();
  }
  // The operation-2 parameter PESQUISAR_POR, read by the next getPedidos.
  void PesquisarPor(const std::string& pValor) {
    // The old value is deleted first, so exactly one PESQUISAR_POR row exists.
    loja.Exec("delete from PARAMETROS_OPERACAO where PARNAME = 'PESQUISAR_POR'");
    Parametro(2, "PESQUISAR_POR", pValor);
    // The remote order folder is empty in the conversion tests, so this call only picks up the
    // setting for the ConverteParaPedido calls that follow.
    lv->getPedidos(kTarefa);
  }
  fs::path Local(const std::string& pNome, const std::string& pConteudo) {
    // Files are written to PedidosBaixados, the folder from which converted files move to
    // ArquivosProcessados.
    const fs::path f = home / "PedidosBaixados" / pNome;
    Gravar(f, pConteudo);
    return f;
  }
  static std::vector<std::string> Nomes(const fs::path& pPasta) {
    std::vector<std::string> r;
    // A missing folder gives an empty list; sorting makes comparisons independent of directory
    // order.
    if (fs::exists(pPasta))
      for (const auto& e : fs::directory_iterator(pPasta)) r.push_back(e.path().filename());
    std::sort(r.begin(), r.end());
    return r;
  }
  // Returns the exception's message, or "" when nothing is thrown.
  std::string Erro(const std::function<void()>& pFazer) {
    try {
      pFazer();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  // The task as the scheduler starts it: the program in a process of its own.
  void RodarTarefa() {
    // VARNHOLT_HOME points the child program at this test's home, so it reads the same INI and
    // folders.
    TProcessoTeste processo(VARNHOLT_EXE, {"TAREFA", std::to_string(kTarefa)},
                            {"VARNHOLT_HOME=" + home.string()});
    const TProcessoTeste::TFim fim = processo.Aguardar();
    // A death by signal fails the test even when no exit code is set.
    EXPECT_FALSE(fim.PorSinal) << fim.Saida;
    EXPECT_EQ(fim.Codigo, 0) << fim.Saida;
  }

  fs::path remota;
  TOlmiraStatusSimulado status;
  std::unique_ptr<TLvOlmira> lv;
};

TEST_F(OlmiraPedidos, AnOrderFileBecomesAnOrder) {
  // Item fields: type, quantity, product, discount %, unit price. Type 1 is a sale and type 2 a
  // gift.
  const std::string item = "\n1|3|555|10|10.00\n";
  std::string notas;
  // Builds 500 characters cycling through a to z. Seven fields of 60 hold the first 420, and only
  // those are checked.
  for (int i = 0; notas.size() < 500; ++i) notas += static_cast<char>('a' + i % 26);
  struct TCaso {
    const char* Nome;
    std::string PesquisarPor;
    std::function<void(TCabecalho&)> Mudar;
    std::string Itens;
    std::function<void(const TPedido&)> Conferir;
  } casos[] = {
      {"every header field", "", [](TCabecalho&) {}, item,
       [](const TPedido& p) {
         EXPECT_EQ(p.B5_AK_ID, 9);
         EXPECT_EQ(p.NomeDoArquivoDeOrigem, "pedido.csv");
         EXPECT_EQ(p.NumeroDoPedidoNaLoja, "12345-7");
         EXPECT_EQ(p.NumSite, 12345);
         EXPECT_EQ(p.PEDTXT0, "Pedido no site: 12345-7\r\n");
         EXPECT_EQ(p.VendedorID, "7");
         ASSERT_TRUE(p.Cliente);
         EXPECT_EQ(p.Cliente->ID, 31);
         EXPECT_EQ(p.Cliente->Cidade, "SÃO JOSÉ");
         EXPECT_EQ(p.Cliente->EntCidade, "FLORIANÓPOLIS");
         EXPECT_EQ(p.PEDTXT1, "Entregar cedo");
         EXPECT_EQ(p.PEDTXT2, "");
         EXPECT_EQ(p.Carteira, "PADRAO");
         EXPECT_EQ(p.FormaPagamento, "A VISTA");
         EXPECT_EQ(FormatDateTime("dd/mm/yyyy", p.Data), "10/12/2026");
         EXPECT_EQ(p.TabelaPreco, "1");
         EXPECT_FALSE(p.PedidoDeBrinde);
         ASSERT_EQ(p.Itens->Items.size(), 1u);
         const TItemPedido& i = *p.Itens->Items[0];
         EXPECT_DOUBLE_EQ(i.QTD, 3);
         EXPECT_EQ(i.Produto->ProCod, 10);
         EXPECT_EQ(i.Produto->ProRef, "CAN-10");
         EXPECT_EQ(i.Produto->ProNome, "Caneta azul");
         EXPECT_DOUBLE_EQ(i.ValorUnitario, 10);
         EXPECT_DOUBLE_EQ(i.ValorDesconto, 3);  // 3 x 10.00 at 10 %
       }},
      {"number without '-'", "", [](TCabecalho& c) { c.Numero = " 5001 "; }, item,
       [](const TPedido& p) {
         EXPECT_EQ(p.NumSite, 5001);
         EXPECT_EQ(p.NumeroDoPedidoNaLoja, "5001");
       }},
      {"portfolio that is no number", "", [](TCabecalho& c) { c.Carteira = "x"; }, item,
       [](const TPedido& p) { EXPECT_EQ(p.Carteira, ""); }},
      {"portfolio the ERP lacks", "", [](TCabecalho& c) { c.Carteira = "99"; }, item,
       [](const TPedido& p) { EXPECT_EQ(p.Carteira, ""); }},
      {"empty condition is condition 1", "", [](TCabecalho& c) { c.Condicao = ""; }, item,
       [](const TPedido& p) { EXPECT_EQ(p.FormaPagamento, "A VISTA"); }},
      {"notes of 500 characters", "", [&](TCabecalho& c) { c.Notas = notas; }, item,
       [&](const TPedido& p) {
         const std::string* textos[] = {&p.PEDTXT1, &p.PEDTXT2, &p.PEDTXT3, &p.PEDTXT4,
                                        &p.PEDTXT5, &p.PEDTXT6, &p.PEDTXT7};
         for (size_t i = 0; i < 7; ++i) EXPECT_EQ(*textos[i], notas.substr(i * 60, 60));
       }},
      {"accented notes, UTF-8 and Windows-1252 headers", "",
       [](TCabecalho& c) { c.Notas = "Atenção"; }, "\n1|1|555||\n",
       [](const TPedido& p) {
         EXPECT_EQ(p.PEDTXT1, "Atenção");
         EXPECT_DOUBLE_EQ(p.Itens->Items[0]->ValorUnitario, 0);  // empty price and discount
         EXPECT_DOUBLE_EQ(p.Itens->Items[0]->ValorDesconto, 0);
       }},
      {"gifts only", "", [](TCabecalho&) {}, "\n2|1|555|0|1.5\n2|2|555|0|1.5\n",
       [](const TPedido& p) {
         EXPECT_TRUE(p.PedidoDeBrinde);
         EXPECT_EQ(p.Itens->Items.size(), 2u);
       }},
      {"header only", "", [](TCabecalho&) {}, "\r\n",
       [](const TPedido& p) { EXPECT_TRUE(p.Itens->Items.empty()); }},
      {"store code", "", [](TCabecalho&) {}, "\n1|1|555|0|1\n",
       [](const TPedido& p) { EXPECT_EQ(p.Itens->Items[0]->Produto->ProCod, 10); }},
      {"store reference table", "", [](TCabecalho&) {}, "\n1|1| LAP-X |0|1\n",
       [](const TPedido& p) { EXPECT_EQ(p.Itens->Items[0]->Produto->ProCod, 20); }},
      {"item line in Windows-1252", "", [](TCabecalho&) {}, "\n1|1|A\xC7O|0|1\n",
       [](const TPedido& p) { EXPECT_EQ(p.Itens->Items[0]->Produto->ProCod, 20); }},
      {"PROREF", "PROREF", [](TCabecalho&) {}, "\n1|1|CAN-10|0|1\n",
       [](const TPedido& p) { EXPECT_EQ(p.Itens->Items[0]->Produto->ProCod, 10); }},
      {"PROREF through the store reference table", "PROREF", [](TCabecalho&) {},
       "\n1|1|LAP-X|0|1\n",
       [](const TPedido& p) { EXPECT_EQ(p.Itens->Items[0]->Produto->ProNome, "Lápis"); }},
  };
  // Every case converts the same file name, then checks that the source is gone and that
  // ArquivosProcessados holds it byte for byte.
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    // The search mode is reset for each case, so a PROREF case doesn't leak into the next.
    PesquisarPor(caso.PesquisarPor);
    TCabecalho c;
    caso.Mudar(c);
    const fs::path f = Local("pedido.csv", c.Linha() + caso.Itens);
    std::unique_ptr<TPedido> p = lv->ConverteParaPedido(f.string());
    caso.Conferir(*p);
    EXPECT_FALSE(fs::exists(f));
    EXPECT_EQ(Ler(home / "PedidosBaixados" / "ArquivosProcessados" / "pedido.csv"),
              c.Linha() + caso.Itens);
  }
  // The header in Windows-1252 is read as such.
  TCabecalho c;
  // The case name says Windows-1252; the expected text is the same as in the UTF-8 case.
  c.Notas = "Aten\xE7\xE3o";
  EXPECT_EQ(lv->ConverteParaPedido(Local("cp.csv", c.Linha()).string())->PEDTXT1, "Atenção");
}

TEST_F(OlmiraPedidos, AFileThatCannotBeConvertedFailsWithTheReason) {
  struct TCaso {
    const char* Nome;
    std::string PesquisarPor;
    std::function<void(TCabecalho&)> Mudar;
    std::string Itens;
    std::string Erro;
  } casos[] = {
      {"gift and sale", "", [](TCabecalho&) {}, "\n2|1|555|0|1\n1|1|555|0|1\n",
       "No arquivo pedido.csv existem itens de venda e brinde juntos"},
      {"condition the ERP lacks", "", [](TCabecalho& c) { c.Condicao = "42"; }, "",
       "Condição de pagamento código 42 não localizada no cadastro de condições de pagamento"},
      {"condition that is no number", "", [](TCabecalho& c) { c.Condicao = "1a"; }, "",
       "A Forma de pagamento 1a não é um número inteiro"},
      {"unknown product", "", [](TCabecalho&) {}, "\n1|1|999|0|1\n",
       "Product_ID = 999 Nao existe na base de dados!"},
      {"another store's code", "", [](TCabecalho&) {}, "\n1|1|777|0|1\n",
       "Product_ID = 777 Nao existe na base de dados!"},
      {"unknown reference", "PROREF", [](TCabecalho&) {}, "\n1|1|LAP-20|0|1\n",
       "SKU (PROREF) = LAP-20 Não existe na base de dados!"},
      {"customer the ERP lacks", "", [](TCabecalho& c) { c.Cliente = "99"; }, "",
       "Cliente código 99 não localizado"},
      {"customer that is no number", "", [](TCabecalho& c) { c.Cliente = "abc"; }, "",
       "Cliente código abc não localizado"},
      {"order number that is no number", "", [](TCabecalho& c) { c.Numero = "A12-1"; }, "",
       "O número do pedido A12-1 não é um número inteiro"},
      {"date", "", [](TCabecalho& c) { c.Data = "10/12/2026"; }, "",
       "Data do pedido inválida: [10/12/2026]"},
      {"quantity", "", [](TCabecalho&) {}, "\n1|1,5|555|0|1\n", "'1,5' não é um número válido"},
  };
  // Each error case gives the exact message the conversion throws.
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    // Clears what the previous case left behind, so each file name starts fresh.
    fs::remove_all(home / "PedidosBaixados");
    PesquisarPor(caso.PesquisarPor);
    TCabecalho c;
    caso.Mudar(c);
    const fs::path f = Local("pedido.csv", c.Linha() + caso.Itens);
    EXPECT_EQ(Erro([&] { lv->ConverteParaPedido(f.string()); }), caso.Erro);
  }
  // A zero-byte file has no header line and fails with its own message.
  const fs::path vazio = Local("vazio.csv", "");
  EXPECT_EQ(Erro([&] { lv->ConverteParaPedido(vazio.string()); }),
            "O arquivo vazio.csv está vazio: não tem o cabeçalho do pedido");
}

TEST_F(OlmiraPedidos, DownloadConvertsAndSetsAsideWhatFails) {
  TCabecalho bom, ruim;
  // The condition 42 is unknown to the ERP, so this file fails to convert.
  ruim.Numero = "2-1";
  ruim.Condicao = "42";
  TTestSftp::Gravar(remota / "exporter/orders/1-1.csv", bom.Linha() + "\n1|1|555|0|1\n");
  TTestSftp::Gravar(remota / "exporter/orders/2-1.csv", ruim.Linha());
  // An earlier failed file of the same name stays, and this one goes beside it.
  Gravar(home / "PedidosComErros" / "2-1.csv", "antigo");

  // Only converted files come back as orders.
  std::unique_ptr<TList<TPedido>> pedidos = lv->getPedidos(kTarefa);
  ASSERT_EQ(pedidos->size(), 1u);
  EXPECT_EQ((*pedidos)[0]->NomeDoArquivoDeOrigem, "1-1.csv");
  // The good file stays in exporter/orders, since it moves only when its outcome is reported. The
  // failed one is moved to the error folder at once.
  EXPECT_EQ(Nomes(remota / "exporter/orders"), std::vector<std::string>{"1-1.csv"});
  EXPECT_EQ(Nomes(remota / "exported/orders/errors"), std::vector<std::string>{"2-1.csv"});
  // Nothing but the processed folder remains locally after the download.
  EXPECT_EQ(Nomes(home / "PedidosBaixados"), std::vector<std::string>{"ArquivosProcessados"});
  EXPECT_EQ(Nomes(home / "PedidosBaixados" / "ArquivosProcessados"),
            std::vector<std::string>{"1-1.csv"});
  // The old 2-1.csv keeps its content, and the new failure takes a name that starts with
  // "2-1.csv.".
  const std::vector<std::string> erros = Nomes(home / "PedidosComErros");
  ASSERT_EQ(erros.size(), 2u);
  EXPECT_EQ(erros[0], "2-1.csv");
  EXPECT_EQ(Ler(home / "PedidosComErros" / "2-1.csv"), "antigo");
  EXPECT_EQ(erros[1].rfind("2-1.csv.", 0), 0u);
  EXPECT_EQ(Ler(home / "PedidosComErros" / erros[1]), ruim.Linha());
  const std::vector<std::string> log = Log(kTarefa);
  // The log line puts a CR between the file name and the reason.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "N:Erro ao ler arquivo 2-1.csv\rCondição de pagamento código 42 não "
                      "localizada no cadastro de condições de pagamento"),
            log.end())
      << ::testing::PrintToString(log);

  // A failure of the remote move ends the download with it.
  TTestSftp::Gravar(home / "PedidosBaixados" / "3-1.csv", ruim.Linha());  // not on the server
  // The local 3-1.csv has no server copy, so moving it remotely fails and getPedidos throws
  // instead of returning orders.
  EXPECT_NE(Erro([&] { lv->getPedidos(kTarefa); }).find("Erro de SFTP ao mover"),
            std::string::npos);
}

// Entries the server cannot send whole, or whose names no local file may take, are logged
// and left on the server; the files around them are downloaded and converted.
TEST_F(OlmiraPedidos, AnEntryThatCannotBeFetchedCostsOnlyItself) {
  const fs::path pedidos = remota / "exporter/orders";
  TCabecalho primeiro, ultimo;
  primeiro.Numero = "1-1";
  ultimo.Numero = "5-1";
  TTestSftp::Gravar(pedidos / "1-1.csv", primeiro.Linha() + "\n1|1|555|0|1\n");
  {
    // Seeking to the limit and writing one byte makes the file exactly limit+1 bytes.
    std::ofstream grande(pedidos / "2-grande.csv", std::ios::binary);  // sparse: no disk used
    grande.seekp(static_cast<std::streamoff>(ARQUIVO_TAMANHO_MAXIMO_PADRAO));
    grande.put('x');
  }
  // A folder with a .csv name is skipped without an N: line; the count of four below leaves no
  // room for one.
  fs::create_directories(pedidos / "3-pasta.csv");
  // The newline in the name is logged as '?'.
  TTestSftp::Gravar(pedidos / "4-a\nb.csv", ultimo.Linha());
  TTestSftp::Gravar(pedidos / "5-1.csv", ultimo.Linha() + "\n1|1|555|0|1\n");

  // Failed entries stay on the server, so a second read must give the same result.
  for (int leitura = 0; leitura < 2; ++leitura) {
    std::unique_ptr<TList<TPedido>> lidos = lv->getPedidos(kTarefa);
    std::vector<std::string> nomes;
    for (const auto& p : *lidos) nomes.push_back(p->NomeDoArquivoDeOrigem);
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"1-1.csv", "5-1.csv"})) << "read " << leitura;
    EXPECT_EQ(Nomes(home / "PedidosBaixados"), std::vector<std::string>{"ArquivosProcessados"})
        << "nothing of the large file stays";
    // Clearing the local folder makes the second read download the good files again.
    fs::remove_all(home / "PedidosBaixados");
  }
  const std::vector<std::string> log = Log(kTarefa);
  const auto vezes = [&](const std::string& pLinha) {
    return std::count(log.begin(), log.end(), pLinha);
  };
  EXPECT_EQ(vezes("N:ERRO: O arquivo " + (pedidos / "2-grande.csv").string() + " tem " +
                  std::to_string(ARQUIVO_TAMANHO_MAXIMO_PADRAO + 1) +
                  " bytes, mais que o limite de " + std::to_string(ARQUIVO_TAMANHO_MAXIMO_PADRAO) +
                  " bytes (TAMANHO_MAXIMO_ARQUIVO): não foi baixado"),
            2)
      << ::testing::PrintToString(log);
  EXPECT_EQ(vezes("N:ERRO: nome de arquivo remoto recusado: 4-a?b.csv"), 2)
      << ::testing::PrintToString(log);
  // Two N: lines per read, one for the large file and one for the rejected name, make four.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("N:", 0) == 0; }),
            4)
      << ::testing::PrintToString(log);
  // Every entry is still on the server; even the imported files wait there for their outcome
  // report.
  EXPECT_EQ(Nomes(pedidos), (std::vector<std::string>{"1-1.csv", "2-grande.csv", "3-pasta.csv",
                                                      "4-a\nb.csv", "5-1.csv"}));
}

// TAMANHO_MAXIMO_ARQUIVO set just above the order files, below one larger file: the
// folder's listing (longer than the limit) is read, the larger file is named with its size
// and the parameter once per run and never read, the others are imported.
TEST_F(OlmiraPedidos, TheFileLimitBoundsEachFileNotTheListing) {
  const fs::path pedidos = remota / "exporter/orders";
  std::vector<std::string> nomes;
  size_t maior = 0;
  // maior ends as the longest order file, so every order file fits the limit exactly or below it.
  for (int n = 1; n <= 6; ++n) {
    TCabecalho c;
    c.Numero = std::to_string(n) + "-1";
    const std::string texto = c.Linha() + "\n1|1|555|0|1\n";
    maior = std::max(maior, texto.size());
    nomes.push_back(c.Numero + ".csv");
    TTestSftp::Gravar(pedidos / nomes.back(), texto);
  }
  // 1000 bytes over the limit, while its content is still small enough for the listing.
  TTestSftp::Gravar(pedidos / "7-grande.csv", std::string(maior + 1000, 'g'));
  // Sets an old access time on the large file; an unchanged time at the end shows it was never
  // opened.
  const timespec antigo[2] = {{978307200, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, (pedidos / "7-grande.csv").c_str(), antigo, 0), 0);
  // The limit equals maior, so a file of exactly maior bytes is accepted and one of maior+1000 is
  // refused.
  Parametro9("TAMANHO_MAXIMO_ARQUIVO", std::to_string(maior));
  // A new instance is built after the parameter is set.
  lv = std::make_unique<TLvOlmira>(*lojaConn, *erpConn);

  for (int leitura = 0; leitura < 2; ++leitura) {
    const size_t antes = Log(kTarefa).size();
    std::unique_ptr<TList<TPedido>> lidos = lv->getPedidos(kTarefa);
    std::vector<std::string> lidosNomes;
    for (const auto& p : *lidos) lidosNomes.push_back(p->NomeDoArquivoDeOrigem);
    std::sort(lidosNomes.begin(), lidosNomes.end());
    EXPECT_EQ(lidosNomes, nomes) << "read " << leitura;
    std::vector<std::string> falhas;
    const std::vector<std::string> log = Log(kTarefa);
    // Only the lines logged during this read are considered, so the refusal must appear once per
    // read.
    for (size_t i = antes; i < log.size(); ++i)
      if (log[i].rfind("N:", 0) == 0) falhas.push_back(log[i]);
    EXPECT_EQ(falhas,
              std::vector<std::string>{"N:ERRO: O arquivo " + (pedidos / "7-grande.csv").string() +
                                       " tem " + std::to_string(maior + 1000) +
                                       " bytes, mais que o limite de " + std::to_string(maior) +
                                       " bytes (TAMANHO_MAXIMO_ARQUIVO): não foi baixado"})
        << "read " << leitura;
    fs::remove_all(home / "PedidosBaixados");
  }
  struct stat st {};
  ASSERT_EQ(stat((pedidos / "7-grande.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, antigo[0].tv_sec) << "the server read the larger file";
}

// "ok" in lower case is handled as "OK". ERRO moves the file to the error folder and posts to
// notcaptured.
TEST_F(OlmiraPedidos, TheOutcomeMovesTheFileAndTellsThePortal) {
  struct TCaso {
    const char* Situacao;
    const char* Pasta;
    const char* Caminho;
    const char* Resposta;
  } casos[] = {{"OK", "exported/orders", "/orders/captured/12345", "capturado"},
               {"ok", "exported/orders", "/orders/captured/12345", "capturado"},
               {"ERRO", "exported/orders/errors", "/orders/notcaptured/12345", "recusado"}};
  // Debug.txt starts empty, and the sent and received lines are read back from it.
  Gravar(home / "Debug.txt", "");
  size_t vistos = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Situacao);
    TTestSftp::Gravar(remota / "exporter/orders/12345-7.csv", "x");
    // Any earlier copy in the target is removed, so the exists check sees this move.
    fs::remove(remota / c.Pasta / "12345-7.csv");
    lv->MudarSituacaoPedido(12345, c.Situacao, "12345-7.csv");
    EXPECT_EQ(Nomes(remota / "exporter/orders"), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(remota / c.Pasta / "12345-7.csv"));
    const auto pedidos = status.Pedidos();
    // Each call adds exactly one request to the server's record.
    ASSERT_EQ(pedidos.size(), ++vistos);
    const TOlmiraStatusSimulado::TPedido& r = pedidos.back();
    EXPECT_EQ(r.Metodo + " " + r.Caminho, std::string("POST ") + c.Caminho);
    EXPECT_EQ(r.Corpo, "");
    EXPECT_EQ(r.Cabecalho("Content-Type"), "multipart/form-data");
    EXPECT_EQ(r.Cabecalho("Content-Encoding"), "utf-8");
    const std::string endereco = status.BaseUrl() + c.Caminho;
    const std::string trace = Ler(home / "Debug.txt");
    EXPECT_NE(trace.find("Enviando POST -> " + endereco), std::string::npos) << trace;
    EXPECT_NE(trace.find("Recebido POST -> " + endereco + " -> " + c.Resposta), std::string::npos);
  }
}

TEST_F(OlmiraPedidos, AFailedReportPutsTheFileBack) {
  Gravar(home / "Debug.txt", "");
  // A 500 reply makes the report fail.
  status.Responder("/orders/captured/777", 500, "falhou");
  TTestSftp::Gravar(remota / "exporter/orders/12345-7.csv", "x");
  const std::string erro = Erro([&] { lv->MudarSituacaoPedido(777, "OK", "12345-7.csv"); });
  EXPECT_EQ(erro.rfind("Error ao mudar situação do pedido(777) no portal da Olmira: ", 0), 0u)
      << erro;
  // The file is back in exporter/orders, and nothing new is in exported/orders.
  EXPECT_EQ(Nomes(remota / "exporter/orders"), std::vector<std::string>{"12345-7.csv"});
  EXPECT_EQ(Nomes(remota / "exported/orders"), std::vector<std::string>{"errors"});

  // Names that are not a plain file name, and a missing address, move nothing.
  for (const std::string nome : {"../x.csv", "a/b.csv", "..", "", "a\\b.csv"}) {
    SCOPED_TRACE(nome);
    EXPECT_NE(Erro([&] {
                lv->MudarSituacaoPedido(12345, "OK", nome);
              }).find("não é um nome de arquivo simples"),
              std::string::npos);
  }
  // Without URL_STATUS the call fails with this message and moves nothing.
  Ini("");
  EXPECT_EQ(Erro([&] { lv->MudarSituacaoPedido(12345, "OK", "12345-7.csv"); }),
            "O endereço do serviço de situação de pedidos da Olmira não está configurado "
            "(Connection.INI, seção Olmira, chave URL_STATUS)");
  EXPECT_EQ(Nomes(remota / "exporter/orders"), std::vector<std::string>{"12345-7.csv"});
  // The single request is the failed one for 777; invalid names and the missing address sent
  // nothing.
  EXPECT_EQ(status.Pedidos().size(), 1u);
}

// The program itself, as the scheduler starts it: operation 2 on store 9 with three order
// files on the server, one naming a condition the ERP lacks.
TEST_F(OlmiraPedidos, ATaskRunImportsTheServersOrders) {
  // The task is moved to store 9, so the program reads store 9's parameters.
  loja.Exec("update TAREFA set IDLOJA = 9 where IDTAREFA = " + std::to_string(kTarefa));
  TCabecalho a, b, ruim;
  a.Numero = "7001-1";
  b.Numero = "7002-1";
  ruim.Numero = "7003-1";
  ruim.Condicao = "42";
  // Quantity 2 of code 555 at 10.00. The database expects PREF CAN-10, the product's own
  // reference, not the store code.
  TTestSftp::Gravar(remota / "exporter/orders/7001-1.csv", a.Linha() + "\n1|2|555|0|10.00\n");
  // Found through the store reference LAP-X, but stored under product 20's PREF, LAP-20.
  TTestSftp::Gravar(remota / "exporter/orders/7002-1.csv", b.Linha() + "\n1|1|LAP-X|0|3.00\n");
  TTestSftp::Gravar(remota / "exporter/orders/7003-1.csv", ruim.Linha() + "\n1|1|555|0|1\n");
  // Only the two convertible orders get replies; the failed file gets no report at all.
  for (const char* n : {"7001", "7002"})
    status.Responder(std::string("/orders/captured/") + n, 200, "ok");

  RodarTarefa();
  SCOPED_TRACE(::testing::PrintToString(LogPedidos()));
  EXPECT_EQ(Linhas("select r.B5_LOJAVIRTUAL_NUMERO, r.CLICOD, p.PREF, p.PQTD, p.PUNI from PEDRES "
                   "r join PEDPRO p on p.PNUM = r.PEDNUM order by r.PEDNUM, p.PSEQ"),
            (std::vector<std::string>{"7001-1|31|CAN-10|2|10", "7002-1|31|LAP-20|1|3"}));
  EXPECT_EQ(Nomes(remota / "exporter/orders"), std::vector<std::string>{});
  EXPECT_EQ(Nomes(remota / "exported/orders"),
            (std::vector<std::string>{"7001-1.csv", "7002-1.csv", "errors"}));
  EXPECT_EQ(Nomes(remota / "exported/orders/errors"), std::vector<std::string>{"7003-1.csv"});
  EXPECT_EQ(Nomes(home / "PedidosBaixados"), std::vector<std::string>{"ArquivosProcessados"});
  EXPECT_EQ(Nomes(home / "PedidosBaixados" / "ArquivosProcessados"),
            (std::vector<std::string>{"7001-1.csv", "7002-1.csv"}));
  // The failed file is kept locally in PedidosComErros as well as on the server's error folder.
  EXPECT_EQ(Nomes(home / "PedidosComErros"), std::vector<std::string>{"7003-1.csv"});
  std::vector<std::string> rotas;
  for (const auto& r : status.Pedidos()) rotas.push_back(r.Metodo + " " + r.Caminho);
  // Requests are sorted because the two files may be reported in either order.
  std::sort(rotas.begin(), rotas.end());
  EXPECT_EQ(rotas,
            (std::vector<std::string>{"POST /orders/captured/7001", "POST /orders/captured/7002"}));

  // The portal failing the report: the file goes back and the next run reports it again.
  TTestSftp::Gravar(remota / "exporter/orders/7004-1.csv", [] {
    TCabecalho c;
    c.Numero = "7004-1";
    return c.Linha();
  }() + "\n1|1|555|0|1\n");
  // Two replies for one path, in this order. The first run gets 500 and the file goes back; the
  // next run gets 200.
  status.Responder("/orders/captured/7004", 500, "fora do ar");
  status.Responder("/orders/captured/7004", 200, "ok");
  RodarTarefa();
  EXPECT_EQ(Nomes(remota / "exporter/orders"), std::vector<std::string>{"7004-1.csv"});
  RodarTarefa();
  EXPECT_EQ(Nomes(remota / "exporter/orders"), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(remota / "exported/orders/7004-1.csv"));
  size_t relatos = 0;
  for (const auto& r : status.Pedidos()) relatos += r.Caminho == "/orders/captured/7004";
  // Two reports in all, one per run.
  EXPECT_EQ(relatos, 2u);
  // The order is stored once, even though its file was read in both runs.
  EXPECT_EQ(Linhas("select count(*) from PEDRES where B5_LOJAVIRTUAL_NUMERO = '7004-1'"),
            std::vector<std::string>{"1"});
}

// Two ways a file used to come back on every run, each ended by one run: the file's target
// already on the server (an order the portal sent again), and the converted file that could
// not be put in ArquivosProcessados. Each order is imported once and no file is lost.
TEST_F(OlmiraPedidos, AFileWhoseTargetExistsOrWhoseLocalCopyFailsIsImportedOnce) {
  loja.Exec("update TAREFA set IDLOJA = 9 where IDTAREFA = " + std::to_string(kTarefa));
  TCabecalho a, b;
  a.Numero = "8001-1";
  b.Numero = "8002-1";
  const std::string arquivoA = a.Linha() + "\n1|2|555|0|10.00\n";
  const std::string arquivoB = b.Linha() + "\n1|1|LAP-X|0|3.00\n";
  TTestSftp::Gravar(remota / "exporter/orders/8001-1.csv", arquivoA);
  // The target name is already taken on the server, so the move has to pick another name.
  TTestSftp::Gravar(remota / "exported/orders/8001-1.csv", "antigo");
  TTestSftp::Gravar(remota / "exporter/orders/8002-1.csv", arquivoB);
  // A file where the folder ArquivosProcessados should be: no converted file can go there.
  Gravar(home / "PedidosBaixados" / "ArquivosProcessados", "no caminho");
  for (const char* n : {"8001", "8002"})
    status.Responder(std::string("/orders/captured/") + n, 200, "ok");

  RodarTarefa();
  SCOPED_TRACE(::testing::PrintToString(Log(kTarefa)));
  const auto importados = [&] {
    return Linhas("select B5_LOJAVIRTUAL_NUMERO from PEDRES order by PEDNUM");
  };
  EXPECT_EQ(importados(), (std::vector<std::string>{"8001-1", "8002-1"}));
  // The older file on the server stays as it was, the moved one beside it.
  EXPECT_EQ(Nomes(remota / "exporter/orders"), std::vector<std::string>{});
  const std::vector<std::string> exportados = Nomes(remota / "exported/orders");
  // The entries are the old 8001-1.csv, the moved copy with a suffix, 8002-1.csv and the errors
  // folder, which sorts last.
  ASSERT_EQ(exportados.size(), 4u) << ::testing::PrintToString(exportados);
  EXPECT_EQ(exportados[0], "8001-1.csv");
  EXPECT_EQ(exportados[1].rfind("8001-1.csv.", 0), 0u);
  EXPECT_EQ(exportados[2], "8002-1.csv");
  EXPECT_EQ(TTestSftp::Ler(remota / "exported/orders/8001-1.csv"), "antigo");
  EXPECT_EQ(TTestSftp::Ler(remota / "exported/orders" / exportados[1]), arquivoA);
  // The file that could not be put away stays beside, out of what the next run reads.
  const std::vector<std::string> locais = Nomes(home / "PedidosBaixados");
  // The two read files are set aside with ".lido", next to the blocking file.
  ASSERT_EQ(locais.size(), 3u) << ::testing::PrintToString(locais);
  EXPECT_EQ(locais[0], "8001-1.csv.lido");
  EXPECT_EQ(locais[1], "8002-1.csv.lido");
  EXPECT_EQ(Ler(home / "PedidosBaixados" / "8002-1.csv.lido"), arquivoB);
  EXPECT_EQ(Nomes(home / "PedidosComErros"), std::vector<std::string>{});
  const std::vector<std::string> log = Log(kTarefa);
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& l) {
                           return l.rfind("N:O pedido do arquivo 8002-1.csv foi lido, mas o "
                                          "arquivo não foi para ArquivosProcessados",
                                          0) == 0;
                         }),
            log.end());

  // The next run finds nothing new: nothing imported twice, nothing reported again.
  RodarTarefa();
  EXPECT_EQ(importados(), (std::vector<std::string>{"8001-1", "8002-1"}));
  EXPECT_EQ(Nomes(remota / "exported/orders"), exportados);
  EXPECT_EQ(Nomes(home / "PedidosBaixados"), locais);
  // No third request: the second run reported nothing.
  EXPECT_EQ(status.Pedidos().size(), 2u);
}

}  // namespace
