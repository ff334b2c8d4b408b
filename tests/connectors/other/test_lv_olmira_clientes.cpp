// Store 9's customer file (customers, then the salespeople they name), its lines of
// business and its invoiced-orders file, against the test sshd and Firebird; the sends
// run as `varnholt TAREFA id`.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "model/uPedido.h"
#include "model/uVORNCliente.h"
#include "uOlmiraFixture.h"

namespace {

namespace fs = std::filesystem;

// The expected files all begin with these bytes, so the field-count loop and the body cut in
// RecordFieldsTheTaskCannotFill both start after BOM.size().
const std::string BOM = "\xEF\xBB\xBF";
// The header has 25 names and 24 separators, with no '|' after the last name. Its length is
// skipped to reach the records, which differ from it by ending each field with '|'.
const std::string kCabecalho =
    "tipo de negócio|id_remoto_cliente|id_remoto_tabela|id_remoto_representante|"
    "id_remoto_ramo_de_atividade|nome|razao_social|nome_fantasia|cnpj|cpf|isento|"
    "inscricao_estadual|logradouro|numero|complemento|bairro|cep|cidade|uf|telefone|email|"
    "status|data_da_ultima_compra|valor_da_ultima_compra|inadimplente\r\n";

// Splits on every '|' and keeps empty pieces, so n separators always give n+1 pieces. For example,
// "a||b|" gives {"a", "", "b", ""}. A record of 26 fields, each ended by '|', therefore yields 27
// pieces, the last one empty.
std::vector<std::string> Campos(const std::string& pLinha) {
  std::vector<std::string> campos;
  size_t inicio = 0;
  for (size_t fim; (fim = pLinha.find('|', inicio)) != std::string::npos; inicio = fim + 1)
    campos.push_back(pLinha.substr(inicio, fim - inicio));
  // The piece after the last '|' is pushed even when it is empty, which is what makes the trailing
  // "" of each record visible.
  campos.push_back(pLinha.substr(inicio));
  return campos;
}

// The fixture seeds two cities, two lines of business, a region and salesperson 7 with a full
// address. It adds 50 inactive salespeople, 1001 to 1050, each linked to customer 3, then three
// customers, one parameter, a queue entry per customer, and tasks 100 and 110.
class OlmiraClientes : public TOlmiraFixture {
protected:
  void SetUp() override {
    TOlmiraFixture::SetUp();
    // City 1 is the one every customer gets through Cliente, expected as SÃO JOSÉ/SC. City 2 is
    // Ana's, expected as CURITIBA/PR.
    erp.Exec("insert into CADCID values (1, 'SÃO JOSÉ', 4216602, 'SC', null, null)");
    erp.Exec("insert into CADCID values (2, 'CURITIBA', 4106902, 'PR', null, null)");
    erp.Exec("insert into CADRAM values (5, 'Papelaria')");
    erp.Exec("insert into CADRAM values (6, 'Mercado')");
    erp.Exec("insert into CADREG values (1, 'Sul')");
    // Ana, code 7, is the main salesperson of customers 1 and 2. Her CEP ' 80010 ' is expected
    // trimmed to 80010, and VENATIVO 'S' is expected as status 1.
    erp.Exec("insert into CADVEN (VENCOD, VENAPELIDO, VENCPF, VENINS, VENEND, B7_NUMERO, "
             "B7_COMPLEMENTO, VENBAI, VENCEP, CIDCOD, VENUF, VENTEL1, VENEMAIL, VENATIVO) values "
             "(7, 'Ana', '12345678909', 'ISENTO', 'Rua A', '10', 'sala 2', 'Centro', ' 80010 ', "
             "2, 'PR', '4133334444', 'ana@x.com', 'S')");
    // Both rows carry 7 in the second column; the Ana record's next-to-last field is expected as
    // "3,7".
    erp.Exec("insert into VENFAB values (7, 7)");
    erp.Exec("insert into VENFAB values (3, 7)");
    // Each salesperson is inactive and linked to customer 3 through VENCLI; with
    // VENDEDOR_SECUNDARIO=SIM they form customer 3's representative list, cut by length.
    for (int v = 1001; v <= 1050; ++v) {
      erp.Exec("insert into CADVEN (VENCOD, VENAPELIDO, VENCPF, VENATIVO) values (" +
               std::to_string(v) + ", 'V" + std::to_string(v) + "', '12345678000190', 'N')");
      erp.Exec("insert into VENCLI (Q5_ID, VENCOD, CLICOD) values (" + std::to_string(v) + ", " +
               std::to_string(v) + ", 3)");
    }
    // The name literal holds a '|', which the expected record shows as a space ("Comércio Um").
    // The 14-digit CGC fills the cnpj column, and CLISIT 'A' becomes status 1.
    Cliente(1, "'Comércio|Um'", "'12345678000190'", "'A'", 1, 5, 7);
    // The 11-digit CGC goes to the cpf column with isento 1, and CLISIT 'I' becomes status 0.
    // Customer 3's 12-digit CGC fills neither column, and its 'X' becomes status 2.
    Cliente(2, "'Maria'", "'12345678909'", "'I'", 0, 5, 7);
    Cliente(3, "'Doze'", "'123456789012'", "'X'", 0, 6, 1001);
    // All three customers, whatever their CLISIT, are expected in the file with this parameter at
    // 'N'.
    Parametro(1, 10, "SOATIVOS", "N");
    // Queue entries for CADCLI name the three customers by code; the log expects "com 3 clientes".
    Fila(11, "CADCLI", "1");
    Fila(12, "CADCLI", "2");
    Fila(13, "CADCLI", "3");
    // Task 100 drives the customer export and 110 the invoiced-orders export in the tests below.
    Tarefa(100, 10);
    Tarefa(110, 11);
  }
  // Every customer shares the same address. CEP ' 88101 ' is expected as 88101. The street "Rua "
  // + CR + LF + "B" is expected as "Rua   B": CR and LF each become one space, added to the space
  // already there.
  void Cliente(int pCod, const std::string& pNome, const std::string& pCgc, const std::string& pSit,
               int pIndIeDest, int pRam, int pVen) {
    erp.Exec("insert into CADCLI (CLICOD, CLINOME, CLIMARCA, CLICGC, CLIINS, CLISIT, CLICEP, "
             "CLIEND, CLINR, CLICOMPL, CLIBAIRRO, CIDCOD, CLIUF, CLIEMAIL, CLIFONE1, A5_INDIEDEST, "
             "CLIRAM, VENCOD, REGCOD) values (" +
             std::to_string(pCod) + ", " + pNome + ", 'Marca', " + pCgc + ", '123', " + pSit +
             ", ' 88101 ', 'Rua ' || ascii_char(13) || ascii_char(10) || 'B', '5', 'ap 1', "
             "'Bairro', 1, 'SC', 'c@x.com', '4833332222', " +
             std::to_string(pIndIeDest) + ", " + std::to_string(pRam) + ", " +
             std::to_string(pVen) + ", 1)");
  }
  // Expected record of a secondary salesperson: type 3, the name in all three name columns, the
  // 14-digit VENCPF in the cnpj column, status 0 from VENATIVO 'N', and inadimplente 0.
  static std::string Vendedor1001(int pCod) {
    return "3|" + std::to_string(pCod) + "||||V" + std::to_string(pCod) + "|V" +
           std::to_string(pCod) + "|V" + std::to_string(pCod) +
           "|12345678000190||0|||||||||||0|||0||\r\n";
  }
  // pRepresentantes3 fills customer 3's representative column. pVendedores lists the salespeople
  // whose type-3 records follow Ana's, in the given order.
  std::string ClientesEsperados(const std::string& pRepresentantes3,
                                const std::vector<int>& pVendedores) {
    // Tail shared by the three customers: inscricao 123, the street with CR LF turned to spaces,
    // the trimmed CEP and city 1.
    const std::string resto = "|123|Rua   B|5|ap 1|Bairro|88101|SÃO JOSÉ|SC|4833332222|c@x.com|";
    std::string r = BOM + kCabecalho + "2|1|1|7|5|Comércio Um|Comércio Um|Marca|12345678000190||0" +
                    resto + "1|||0||\r\n" + "1|2|6|7|5|Maria|Maria|Marca||12345678909|1" + resto +
                    "0|||0||\r\n" + "1|3|1|" + pRepresentantes3 + "|6|Doze|Doze|Marca|||1" + resto +
                    "2|||0||\r\n" +
                    "3|7||||Ana|Ana|Ana||12345678909|0|ISENTO|Rua A|10|sala 2|Centro|80010|"
                    "CURITIBA|PR|4133334444|ana@x.com|1|||0|3,7|\r\n";
    // Secondary salespeople come after Ana, matching the trace order checked below, where
    // customers come before salespeople.
    for (const int v : pVendedores) r += Vendedor1001(v);
    return r;
  }
};

TEST_F(OlmiraClientes, TheCustomerTaskPutsCustomersAndLinesOfBusinessByteForByte) {
  // Both settings run on the same fixture, so each pass reruns task 100 and overwrites the remote
  // files.
  for (const bool secundario : {true, false}) {
    SCOPED_TRACE(secundario ? "SIM" : "without SIM");
    TrocarParametro("VENDEDOR_SECUNDARIO", secundario ? "SIM" : "NAO");
    const auto [codigo, saida] = Rodar(100);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(UtlOk(100), "S");
    // With SIM, 27 further codes fit in 140 characters; 1028 ends the list, yet is
    // written after the customers, and 1029 on are never read.
    std::string representantes = "1001";
    // 1001 is customer 3's main salesperson and is expected in both settings.
    std::vector<int> vendedores = {1001};
    if (secundario) {
      // The list starts with the main 1001 and then adds 1001 through 1027 from VENCLI, so 1001
      // appears twice. Its length is 4 + 27 × 5 = 139; adding ",1028" would make 144.
      for (int v = 1001; v <= 1027; ++v) representantes += "," + std::to_string(v);
      for (int v = 1002; v <= 1028; ++v) vendedores.push_back(v);
      // 139 fits under 140; this pins where the list is cut.
      EXPECT_EQ(representantes.size(), 139u);
    }
    EXPECT_EQ(Remoto("importer/customers/customers.csv"),
              ClientesEsperados(representantes, vendedores))
        << ::testing::PrintToString(Log(100));
    EXPECT_EQ(Remoto("importer/hive_of_activity/hive_of_activity.csv"),
              BOM + "nome_ramo_de_atividade|id_ramo|\r\nPapelaria|5|\r\nMercado|6|\r\n");
    // The header has 25 names with no '|' at its end; every record 26 fields, each with one.
    const std::string arquivo = Remoto("importer/customers/customers.csv");
    // Counting starts after the BOM, so the first line split is the header.
    size_t inicio = BOM.size(), linhas = 0;
    // Each CRLF ends one line; the final CRLF closes the last record, so no trailing empty line is
    // split.
    for (size_t fim; (fim = arquivo.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2) {
      const std::vector<std::string> campos = Campos(arquivo.substr(inicio, fim - inicio));
      if (linhas++ == 0) {
        EXPECT_EQ(campos.size(), 25u);
      } else {
        EXPECT_EQ(campos.size(), 27u);
        EXPECT_EQ(campos.back(), "");
      }
    }
    // No CSV may remain locally once the sends are done.
    EXPECT_EQ(CsvLocais(), std::vector<std::string>{});
    const auto log = Log(100);
    const std::string ramos = (home / "hive_of_activity.csv").string(),
                      clientes = (home / "customers.csv").string();
    // The log texts are matched character for character, file names included.
    EXPECT_TRUE(Contem(log, "S|0|Montando o arquivo customes.csv com 3 clientes"));
    EXPECT_TRUE(Contem(log, "S|0|Fim da montagem do arquivo Customers.csv"));
    EXPECT_TRUE(Contem(log, "S|0|Arquivo " + ramos + " enviado com sucesso"));
    EXPECT_TRUE(Contem(log, "S|0|Arquivo " + clientes + " enviado com sucesso"));
    const std::string trace = Trace();
    size_t posicao = 0;
    // Each search starts at the previous hit, so the four phrases must appear in this order:
    // customers are finished before salespeople begin.
    for (const char* t : {"Iniciando arquivo customes.csv", "Fim dos clientes",
                          "Iniciando Vendedores", "Fim Vendedores"}) {
      posicao = trace.find(t, posicao);
      EXPECT_NE(posicao, std::string::npos) << t;
    }
  }
}

TEST_F(OlmiraClientes, RecordFieldsTheTaskCannotFill) {
  TrocarParametro("VENDEDOR_SECUNDARIO", "SIM");
  // Salesperson 7 is already customer 2's main salesperson; the expected record shows "7,7", so
  // the repeat is kept.
  erp.Exec("insert into VENCLI (Q5_ID, VENCOD, CLICOD) values (2001, 7, 2)");  // its own again
  // Builds a customer in memory: the name holds a '|', the 11-digit CGC goes to cpf, and situation
  // A becomes status 1.
  auto cliente = [](int pCod, const std::string& pRamDesc) {
    auto c = std::make_unique<TVORNCliente>();
    c->CliCod = pCod;
    c->CliNome = "Nome|" + std::to_string(pCod);
    c->CliCGC = "12345678909";
    c->CLISIT = "A";
    c->CLIRAM = 5;
    c->RAMDESC = pRamDesc;
    c->VenCod = 7;
    return c;
  };
  TList<TVORNCliente> lista;
  lista.push_back(cliente(2, "Primeira"));
  // Expected as "05/03/2026|1234,50|1": the date in dd/mm/yyyy, the value with a comma and two
  // decimals, and inadimplente as 1.
  lista.back()->DataUltimaCompra = EncodeDate(2026, 3, 5);
  lista.back()->ValorUltimaCompra = 1234.5;
  lista.back()->inadimplente = true;
  lista.push_back(cliente(4, "Segunda"));   // same line of business, another description
  lista.push_back(cliente(2, "Repetido"));  // queued twice: one record
  // Task 5 is created so that AtualizarClientes has a task to log under.
  Tarefa(5, 10);
  // The list is handed straight to the export, without the ERP query that task 100 makes.
  Lv()->AtualizarClientes(lista, 5);

  // Line of business 5 is written once, with the first description seen ("Primeira").
  EXPECT_EQ(Remoto("importer/hive_of_activity/hive_of_activity.csv"),
            BOM + "nome_ramo_de_atividade|id_ramo|\r\nPrimeira|5|\r\n");
  const std::string arquivo = Remoto("importer/customers/customers.csv");
  // The body is whatever follows the BOM and the header.
  const std::string corpo = arquivo.substr(BOM.size() + kCabecalho.size());
  // Customer 2's record carries the data of its first entry. Ana's record follows because both
  // customers name salesperson 7.
  EXPECT_EQ(corpo,
            "1|2|6|7,7|5|Nome 2|Nome 2|||12345678909|1|||||||||||1|05/03/2026|1234,50|1||\r\n"
            "1|4|6|7|5|Nome 4|Nome 4|||12345678909|1|||||||||||1|||0||\r\n"
            "3|7||||Ana|Ana|Ana||12345678909|0|ISENTO|Rua A|10|sala 2|Centro|80010|"
            "CURITIBA|PR|4133334444|ana@x.com|1|||0|3,7|\r\n");
}

TEST_F(OlmiraClientes, RefusedUploadsAreLoggedWithoutSuccess) {
  // The server refuses the write: a folder holds the file's name (a root sshd ignores
  // folder permissions).
  fs::create_directories(remota / "importer/customers/customers.csv");
  // The exit code stays 0 even though the customer upload fails.
  const auto [codigo, saida] = Rodar(100);
  EXPECT_EQ(codigo, 0) << saida;
  const auto log = Log(100);
  const std::string clientes = (home / "customers.csv").string();
  EXPECT_TRUE(Contem(log, "N|0|ERRO: Erro de SFTP ao enviar o arquivo " + remota.string() +
                              "/importer/customers/customers.csv"))
      << ::testing::PrintToString(log);
  EXPECT_FALSE(Contem(log, "Arquivo " + clientes + " enviado com sucesso"));
  // The lines-of-business file is still sent after the customer file is refused.
  EXPECT_TRUE(Contem(log, "S|0|Arquivo " + (home / "hive_of_activity.csv").string() +
                              " enviado com sucesso"));
  // Local CSVs are removed even when a send fails.
  EXPECT_EQ(CsvLocais(), std::vector<std::string>{});

  // A key path with no file behind it makes each send fail before connecting.
  TrocarParametro("ARQUIVO_PPK", (home / "nada.key").string());
  Rodar(100);
  int vezes = 0;
  // The log accumulates over both runs. The first run used the real key, so every matching line
  // comes from the second run.
  for (const std::string& l : Log(100))
    vezes += l == "N|0|Erro ao fazer upload: Arquivo contendo a chave privada não localizado " +
                      (home / "nada.key").string();
  EXPECT_EQ(vezes, 2);
  // Task 100 is still marked 'S' after failed sends; task 110 below is marked 'N' for a missing
  // key.
  EXPECT_EQ(UtlOk(100), "S");
}

// Adds invoiced orders 501 (three items, customer 1) and 502 (one item, customer 2), both in
// situation 'F' and with the sent flag 'N'.
class OlmiraFaturados : public OlmiraClientes {
protected:
  void SetUp() override {
    OlmiraClientes::SetUp();
    Pedido(501, "1001-1", 1, 150.5);
    Item(1, 501, "R1", 2);
    Item(2, 501, "R2", 1.5);
    Item(3, 501, "R3", 10);
    Pedido(502, "1002-1", 2, 9);
    Item(4, 502, "R9", 3);
  }
  // PEDNOTADAT is day pCli+1, so customer 1 gets 2026-12-02 and customer 2 gets 2026-12-03. The
  // expected dates 02/12 and 03/12 therefore come from PEDNOTADAT, not PEDDATA (12-01).
  void Pedido(int pNum, const std::string& pLoja, int pCli, double pTotal) {
    erp.Exec("insert into PEDRES (PEDNUM, PEDDATA, PEDNOTADAT, CLICOD, PEDTOTIPI, "
             "B5_LOJAVIRTUAL_NUMERO, B5_AK_ID, SITUACAO, B5_LOJAVIRTUAL_ENVIADO) values (" +
             std::to_string(pNum) + ", '2026-12-01', '2026-12-0" + std::to_string(pCli + 1) +
             "', " + std::to_string(pCli) + ", " + std::to_string(pTotal) + ", '" + pLoja +
             "', 9, 'F', 'N')");
  }
  // Quantities 2, 1.5 and 10 are expected joined as "2,1.5,10", in dot notation.
  void Item(int pSeq, int pNum, const std::string& pRef, double pQtd) {
    erp.Exec("insert into PEDPRO (PSEQ, PNUM, PREF, PQTD) values (" + std::to_string(pSeq) + ", " +
             std::to_string(pNum) + ", '" + pRef + "', " + std::to_string(pQtd) + ")");
  }
  // Each row is "PEDNUM|flag", ordered by order number.
  std::vector<std::string> Enviados() {
    return Linhas("select PEDNUM, B5_LOJAVIRTUAL_ENVIADO from PEDRES order by PEDNUM");
  }
};

TEST_F(OlmiraFaturados, TheInvoicedOrdersFileArrivesAndTheOrdersAreFlagged) {
  const auto [codigo, saida] = Rodar(110);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(UtlOk(110), "S");
  const std::string esperado =
      BOM + "id_remoto_pedido|id_remoto_cliente|status|data_pedido|id_remoto_prod|itens_do_prod|"
            "valor_total\r\n";
  const std::string arquivo = Remoto("importer/itemsByOrder/exportItemsByOrder.csv");
  // The orders come in the ERP's order; each record is checked where it stands.
  EXPECT_EQ(arquivo.substr(0, esperado.size()), esperado);
  // Unlike the customer file, the total uses a dot: 150.5 is written as "150.50".
  const std::string pedido1 = "1001-1|1|FATURADO|02/12/2026|R1,R2,R3|2,1.5,10|150.50\r\n",
                    pedido2 = "1002-1|2|FATURADO|03/12/2026|R9|3|9.00\r\n";
  EXPECT_NE(arquivo.find("\r\n" + pedido1), std::string::npos) << arquivo;
  EXPECT_NE(arquivo.find("\r\n" + pedido2), std::string::npos) << arquivo;
  // The size check rules out any record beyond the two found.
  EXPECT_EQ(arquivo.size(), esperado.size() + pedido1.size() + pedido2.size());
  // Both orders are flagged 'S' only after a successful send.
  EXPECT_EQ(Enviados(), (std::vector<std::string>{"501|S", "502|S"}));
  EXPECT_TRUE(Contem(Log(110), "S|0|2 pedidos já faturados"));
  EXPECT_EQ(CsvLocais(), std::vector<std::string>{});
}

TEST_F(OlmiraFaturados, AFailedUploadLeavesTheOrdersForTheNextRun) {
  // A folder with the file's name makes the server refuse the write.
  fs::create_directories(remota / "importer/itemsByOrder/exportItemsByOrder.csv");
  auto [codigo, saida] = Rodar(110);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_TRUE(Contem(Log(110), "N|0|ERRO: Erro de SFTP ao enviar o arquivo"));
  // After a refused send, the orders stay 'N', so the next run picks them up again.
  EXPECT_EQ(Enviados(), (std::vector<std::string>{"501|N", "502|N"}));
  EXPECT_EQ(CsvLocais(), std::vector<std::string>{});

  // With the folder gone, the same orders go out and are flagged.
  fs::remove_all(remota / "importer/itemsByOrder/exportItemsByOrder.csv");
  std::tie(codigo, saida) = Rodar(110);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Enviados(), (std::vector<std::string>{"501|S", "502|S"}));

  // A missing key fails the run, and nothing is flagged.
  erp.Exec("update PEDRES set B5_LOJAVIRTUAL_ENVIADO = 'N'");
  TrocarParametro("ARQUIVO_PPK", (home / "nada.key").string());
  std::tie(codigo, saida) = Rodar(110);
  EXPECT_EQ(codigo, 0) << saida;
  // Here a missing key marks task 110 'N'.
  EXPECT_EQ(UtlOk(110), "N");
  EXPECT_TRUE(Contem(Log(110), "Arquivo contendo a chave privada não localizado"));
  EXPECT_EQ(Enviados(), (std::vector<std::string>{"501|N", "502|N"}));
}

TEST_F(OlmiraFaturados, EmptyListsSendAndLogNothing) {
  TList<TVORNCliente> clientes;
  TList<TPedido> pedidos;
  Lv()->AtualizarClientes(clientes, 100);
  Lv()->AtualizarPedidos(pedidos, 110);
  // Empty lists return before anything is logged for either task.
  EXPECT_TRUE(Log(100).empty());
  EXPECT_TRUE(Log(110).empty());
}

}  // namespace
