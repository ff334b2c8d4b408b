// Store 12's folder connector: order files turned into orders, the files moved by the
// outcome the importer reports, and a whole import by the program in a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "connectors/other/uLvDravent.h"
#include "model/uCliente.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "support/uLvArquivoPedidos.h"
#include "support/uProcessoTeste.h"
#include "uRecebePedidoFixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDravent = 12;

// A header of the layout the firm writes, with the fields a case changes.
struct TCabecalho {
  // The defaults make a header the connector accepts: document 123.456.789-09 matches the customer
  // inserted in SetUp and "REPRESENTANTE/7" gives salesperson code 7.
  std::string Numero = "5001", Data = "10/12/2026", Documento = "123.456.789-09",
              Vendedor = "REPRESENTANTE/7", Tipo = "VENDA", Dias[5] = {"", "", "", "", ""},
              Desconto = "0", Referencia = "OC 77/2", Total = "150.50", Notas = "Entregar cedo";
  // Joins the fields with ';', with "x" in the places the connector skips, giving 18 fields:
  // number, date, x, x, document (field 5), salesperson, x, type, five day fields, discount,
  // reference, total, x, notes.
  std::string Linha() const {
    std::string l = Numero + ";" + Data + ";x;x;" + Documento + ";" + Vendedor + ";x;" + Tipo;
    for (const std::string& d : Dias) l += ";" + d;
    return l + ";" + Desconto + ";" + Referencia + ";" + Total + ";x;" + Notas;
  }
};

class DraventTest : public RecebePedidoTest {
protected:
  // Inserts the ERP customer 31 and products 501 (reference "123456") and 502 (reference "777"),
  // then the store's three folder settings; lv is built last, so the settings exist whenever it
  // reads them.
  void SetUp() override {
    RecebePedidoTest::SetUp();
    raiz = home / "dravent";
    // A customer as the ERP keeps one: the billing address repeats the main one.
    erp.Exec("insert into CADCLI (CLICOD, CLIFISJUR, CLINOME, CLICGC, CIDCOD, CIDCODCOB, "
             "CIDCODENT, CLIUF, CLIUFCOB, CLISIT, CLIRAM, VENCOD, TRACOD, BANCOD, CARCOD) values "
             "(31, 'F', 'Maria da Conceição', '12345678909', 1, 1, 2, 'SC', 'SC', 'A', 5, 7, 2, "
             "'001', 3)");
    Produto(501, "123456", "Caneta de metal", 3, 10, 0);
    Produto(502, "777", "Bloco", 1, 5, 0);
    // The folders are given with and without a trailing '/' so that the first test can check that
    // each comes out with one.
    Parametro12("PASTA_ENTRADA", (raiz / "entrada").string());  // no trailing '/'
    Parametro12("PASTA_ERROS", (raiz / "erros").string() + "/");
    Parametro12("PASTA_SUCESSOS", (raiz / "sucessos").string());
    lv = std::make_unique<TLvDravent>(*lojaConn, *erpConn);
  }

  // Inserts a setting of store 12; the id is one more than the highest PARID, 1 on an empty table.
  void Parametro12(const std::string& pNome, const std::string& pValor) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values "
                        "((select coalesce(max(PARID), 0) + 1 from PARAMETROS_LOJAS), 12, :N, :V)");
    cmd->SetParam("N", pNome);
    cmd->SetParam("V", pValor);
    cmd->ExecuteCommand();
  }

  // Task kTarefa on store 12, run by the program with the test databases.
  void TarefaDaLoja12() {
    // Writes the Connection.INI that points the child program at the test databases, then moves
    // task kTarefa to store 12.
    std::ofstream ini(home / "Connection.INI");
    ini << "[CEP]\nENDERECO_HTTP=http://127.0.0.1:9/\nENDERECO_HTTPS=http://127.0.0.1:9/\n";
    WriteConnectionSections(ini, erp, loja);
    loja.Exec("update TAREFA set IDLOJA = 12 where IDTAREFA = " + std::to_string(kTarefa));
  }

  // The program run on the task, as the scheduler starts it: the order lines it logged.
  std::vector<std::string> Executar() {
    // Runs the program as the scheduler does, with the task number as arguments and VARNHOLT_HOME
    // in its environment; the test fails, showing the program's output, when a signal ended it.
    TProcessoTeste processo(VARNHOLT_EXE, {"TAREFA", std::to_string(kTarefa)},
                            {"VARNHOLT_HOME=" + home.string()});
    const TProcessoTeste::TFim fim = processo.Aguardar();
    EXPECT_FALSE(fim.PorSinal) << fim.Saida;
    return LogPedidos();
  }

  // Writes the file under raiz and returns its path, so a case can pass it to the connector.
  fs::path Arquivo(const std::string& pPasta, const std::string& pNome,
                   const std::string& pConteudo) {
    const fs::path f = raiz / pPasta / pNome;
    Gravar(f, pConteudo);
    return f;
  }
  // Returns sorted names, folders included, so a comparison does not depend on the directory's
  // order; a folder that does not exist gives an empty list.
  static std::vector<std::string> Nomes(const fs::path& pPasta) {
    std::vector<std::string> r;
    if (fs::exists(pPasta))
      for (const auto& e : fs::directory_iterator(pPasta)) r.push_back(e.path().filename());
    std::sort(r.begin(), r.end());
    return r;
  }

  fs::path raiz;
  std::unique_ptr<TLvDravent> lv;
};

TEST_F(DraventTest, TheFoldersComeFromTheStoresParametersWithATrailingSlash) {
  // Each folder must end in '/' whether its setting had one or not.
  EXPECT_EQ(lv->PastaEntrada(), (raiz / "entrada").string() + "/");
  EXPECT_EQ(lv->PastaErros(), (raiz / "erros").string() + "/");
  EXPECT_EQ(lv->PastaSucessos(), (raiz / "sucessos").string() + "/");
}

TEST_F(DraventTest, AnOrderFileBecomesAnOrder) {
  // Fields: reference, unit price, quantity, and two discounts; only the digits of the reference
  // are kept.
  const std::string item = "12.345-6;100.00;2;0;0";
  struct TCaso {
    const char* Nome;
    std::function<void(TCabecalho&)> Mudar;
    std::string Itens;
    std::function<void(const TPedido&)> Conferir;
  } casos[] = {
      {"every header field", [](TCabecalho&) {}, item,
       [](const TPedido& p) {
         EXPECT_EQ(p.B5_AK_ID, 12);
         EXPECT_EQ(p.NumeroDoPedidoNaLoja, "5001");
         EXPECT_EQ(p.NumeroPuroDaLoja, "5001");
         EXPECT_EQ(p.NumSite, 5001);
         // The header has only a day, so the order is dated at midnight.
         EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", p.Data), "10/12/2026 00:00");
         EXPECT_EQ(p.Cliente->ID, 31);
         EXPECT_EQ(p.Cliente->Nome, "MARIA DA CONCEIÇÃO");
         // The cities come from the ERP customer's CIDCOD 1 and CIDCODENT 2, not from the file.
         EXPECT_EQ(p.Cliente->Cidade, "SÃO JOSÉ");
         EXPECT_EQ(p.Cliente->EntCidade, "FLORIANÓPOLIS");
         // The salesperson code is the text after '/', as in "REPRESENTANTE/7".
         EXPECT_EQ(p.VendedorID, "7");
         EXPECT_EQ(p.TXT2, "VENDA");
         EXPECT_FALSE(p.PedidoDeBrinde || p.PedidoDeSimplesRemessa || p.PedidoDeAmostra);
         EXPECT_EQ(p.TXT1, "OC 77/2");
         // The purchase reference keeps only its digits: "OC 77/2" gives "772".
         EXPECT_EQ(p.PedCli, "772");
         EXPECT_DOUBLE_EQ(p.ValorTotal, 150.5);
         EXPECT_EQ(p.PEDTXT0, "Entregar cedo");
         // Only the file's name is kept, not its folder.
         EXPECT_EQ(p.NomeDoArquivoDeOrigem, "pedido.txt");
         ASSERT_EQ(p.Itens->Items.size(), 1u);
         const TItemPedido& i = *p.Itens->Items[0];
         EXPECT_EQ(i.PREF, "123456");  // "12.345-6": the digits only
         EXPECT_EQ(i.Produto->ProCod, 501);
         EXPECT_EQ(i.Produto->ProRef, "123456");
         EXPECT_EQ(i.Produto->ProNome, "Caneta de metal");
         EXPECT_DOUBLE_EQ(i.QTD, 2);
         EXPECT_DOUBLE_EQ(i.ValorUnitario, 100);
         EXPECT_EQ(i.PSEQ, 1);
       }},
      {"instalments 30, 0, 60, empty, 90",
       [](TCabecalho& c) {
         // Day fields 30, 0, 60, empty, 90: the zero and the empty field are skipped, and each
         // kept instalment keeps its field's position (1, 3, 5) as PARCELA.
         c.Dias[0] = "30";
         c.Dias[1] = "0";
         c.Dias[2] = "60";
         c.Dias[4] = "90";
       },
       item,
       [](const TPedido& p) {
         EXPECT_EQ(p.FormaPagamento, "LIVRE");
         ASSERT_EQ(p.Parcelas->Items.size(), 3u);
         const int parcelas[] = {1, 3, 5}, dias[] = {30, 60, 90};
         // 100/3 rounded to six decimals for each instalment but the last, which takes the
         // remainder: 100 - 2 × 33.333333 = 33.333334.
         const double percentuais[] = {33.333333, 33.333333, 33.333334};
         for (size_t i = 0; i < 3; ++i) {
           EXPECT_EQ(p.Parcelas->Items[i]->PARCELA, parcelas[i]);
           EXPECT_EQ(p.Parcelas->Items[i]->DIAS, dias[i]);
           EXPECT_DOUBLE_EQ(p.Parcelas->Items[i]->PERCENT, percentuais[i]);
         }
       }},
      {"six-way split adds up to 100 with five fields",
       [](TCabecalho& c) {
         // Five fields of 15 days give five instalments of 20% each.
         for (std::string& d : c.Dias) d = "15";
       },
       item,
       [](const TPedido& p) {
         ASSERT_EQ(p.Parcelas->Items.size(), 5u);
         EXPECT_DOUBLE_EQ(p.Parcelas->Items[0]->PERCENT, 20);
         EXPECT_DOUBLE_EQ(p.Parcelas->Items[4]->PERCENT, 20);
       }},
      {"no instalment", [](TCabecalho&) {}, item,
       [](const TPedido& p) {
         // With no day set the payment is "A VISTA" and there are no instalments; with any day set
         // it is "LIVRE".
         EXPECT_EQ(p.FormaPagamento, "A VISTA");
         EXPECT_TRUE(p.Parcelas->Items.empty());
       }},
      {"item and order discounts", [](TCabecalho& c) { c.Desconto = "0.02"; },
       "123456;100.00;1;0.1;0.05\n777;10;3\n",
       [](const TPedido& p) {
         ASSERT_EQ(p.Itens->Items.size(), 2u);
         // Each discount applies in turn: 100 × 0.9 × 0.95 × 0.98 = 83.79.
         EXPECT_DOUBLE_EQ(p.Itens->Items[0]->ValorUnitario, 83.79);
         // "777;10;3" has no discount fields, so only the order's 2% applies: 10 × 0.98 = 9.8.
         EXPECT_DOUBLE_EQ(p.Itens->Items[1]->ValorUnitario, 9.8);  // discounts left out
         EXPECT_EQ(p.Itens->Items[1]->PSEQ, 2);
       }},
      {"bad decimals count as 0",
       [](TCabecalho& c) {
         c.Desconto = "abc";
         c.Total = "";
       },
       "123456;100,00;1,5;x\n",
       [](const TPedido& p) {
         // Texts that are not numbers with a '.' decimal point ("abc", an empty total, "100,00",
         // "1,5") are read as 0.
         EXPECT_DOUBLE_EQ(p.ValorTotal, 0);
         EXPECT_DOUBLE_EQ(p.Itens->Items[0]->ValorUnitario, 0);
         EXPECT_DOUBLE_EQ(p.Itens->Items[0]->QTD, 0);
       }},
      {"salesperson without '/' is not checked", [](TCabecalho& c) { c.Vendedor = "CARLOS"; }, item,
       [](const TPedido& p) { EXPECT_EQ(p.VendedorID, ""); }},
      {"order number that is not whole", [](TCabecalho& c) { c.Numero = "A12"; }, item,
       [](const TPedido& p) {
         // The text stays the order's number in the store; only the numeric NumSite falls back to
         // 0.
         EXPECT_EQ(p.NumSite, 0);
         EXPECT_EQ(p.NumeroDoPedidoNaLoja, "A12");
       }},
      {"notes of 150 characters",
       [](TCabecalho& c) {
         // 150 characters of "palavra " repeated, ending in the middle of a word.
         c.Notas.clear();
         while (c.Notas.size() < 150) c.Notas += "palavra ";
         c.Notas.resize(150);
       },
       item,
       [](const TPedido& p) {
         for (const std::string* l : {&p.PEDTXT0, &p.PEDTXT1, &p.PEDTXT2}) {
           EXPECT_FALSE(l->empty());
           EXPECT_LE(l->size(), 70u);
           EXPECT_NE(l->back(), ' ');
         }
         // Eight words and their seven blanks fill 63 characters; a ninth word would reach 71,
         // beyond the 70 a line holds.
         EXPECT_EQ(p.PEDTXT0, "palavra palavra palavra palavra palavra palavra palavra palavra");
         // the two blanks the lines were cut at are gone
         EXPECT_EQ(p.PEDTXT0.size() + p.PEDTXT1.size() + p.PEDTXT2.size() + 2, 150u);
         for (const std::string* l : {&p.PEDTXT3, &p.PEDTXT4, &p.PEDTXT5, &p.PEDTXT6, &p.PEDTXT7})
           EXPECT_EQ(*l, "");
       }},
      {"a stretch of notes without blanks is cut at 70, not lost",
       [](TCabecalho& c) { c.Notas = std::string(100, 'x') + " fim"; }, item,
       [](const TPedido& p) {
         // A run of 100 characters without a blank is split at 70; the other 30 open the next
         // line, followed by the rest of the notes.
         EXPECT_EQ(p.PEDTXT0, std::string(70, 'x'));
         EXPECT_EQ(p.PEDTXT1, std::string(30, 'x') + " fim");
       }},
      {"notes beyond eight lines are dropped",
       [](TCabecalho& c) {
         c.Notas.clear();
         // 100 words need far more than eight lines of 70 characters: the eighth line is filled,
         // the rest is dropped, and the text keeps its start.
         for (int i = 0; i < 100; ++i) c.Notas += "linha" + std::to_string(i) + " ";
       },
       item,
       [](const TPedido& p) {
         EXPECT_FALSE(p.PEDTXT7.empty());
         EXPECT_EQ(p.PEDTXT0.rfind("linha0 linha1 ", 0), 0u);
       }},
      {"UTF-8 header, Windows-1252 items",
       [](TCabecalho& c) {
         // The header is UTF-8 while the item line carries a byte that is not valid UTF-8 before
         // its reference; both must be read.
         c.Tipo = "Bonificação";
         c.Notas = "Ação rápida";
       },
       "ref \xE7 12.345-6;100;1\n",
       [](const TPedido& p) {
         EXPECT_EQ(p.TXT2, "BONIFICAÇÃO");
         // This type of operation marks the order as a gift.
         EXPECT_TRUE(p.PedidoDeBrinde);
         EXPECT_EQ(p.PEDTXT0, "ACAo rApida");  // the notes are cleaned of accents
         EXPECT_EQ(p.Itens->Items[0]->PREF, "123456");
       }},
      {"kinds of operation", [](TCabecalho& c) { c.Tipo = "material promocional"; }, item,
       [](const TPedido& p) {
         // "material promocional" is matched whatever its case and marks a simple shipment, not a
         // gift.
         EXPECT_TRUE(p.PedidoDeSimplesRemessa);
         EXPECT_FALSE(p.PedidoDeBrinde);
       }},
      {"sample", [](TCabecalho& c) { c.Tipo = "Amostra"; }, item,
       [](const TPedido& p) { EXPECT_TRUE(p.PedidoDeAmostra); }},
  };
  // Every case writes the same pedido.txt, with a CRLF ending the header; an exception is reported
  // as that case's failure and the loop goes on to the next case.
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    TCabecalho cab;
    c.Mudar(cab);
    const fs::path f = Arquivo("entrada", "pedido.txt", cab.Linha() + "\r\n" + c.Itens);
    std::unique_ptr<TPedido> p;
    try {
      p = lv->ConverteParaPedido(f.string());
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    c.Conferir(*p);
    // Converting reads the file but does not move it; the move comes with the outcome.
    EXPECT_TRUE(fs::exists(f)) << "a converted file stays where it is";
  }
}

TEST_F(DraventTest, AHeaderInWindows1252IsReadAsSuch) {
  TCabecalho cab;
  // The type is written as single-byte Windows-1252 text; the order must hold it in UTF-8, upper
  // case.
  cab.Tipo = "BONIFICA\xC7\xC3O";
  const fs::path f = Arquivo("entrada", "p.txt", cab.Linha() + "\n123456;1;1\n");
  EXPECT_EQ(lv->ConverteParaPedido(f.string())->TXT2, "BONIFICAÇÃO");
}

TEST_F(DraventTest, AFileThatCannotBeReadFailsWithItsReason) {
  TCabecalho bom;
  const std::string item = "\n123456;1;1\n";
  // A header changed by the case, followed by one good item line.
  auto com = [&](std::function<void(TCabecalho&)> pMudar) {
    TCabecalho c;
    pMudar(c);
    return c.Linha() + item;
  };
  const struct {
    const char* Nome;
    std::string Conteudo, Mensagem;
  } casos[] = {
      {"empty file", "", "O arquivo não tem pedido"},
      {"header of three fields", "5001;10/12/2026;x" + item,
       "O cabeçalho do pedido tem 3 campos; são esperados ao menos 16"},
      {"31 February", com([](TCabecalho& c) { c.Data = "31/02/2026"; }),
       "Data do pedido inválida: [31/02/2026]"},
      {"date in another layout", com([](TCabecalho& c) { c.Data = "2026-12-10"; }),
       "Data do pedido inválida: [2026-12-10]"},
      {"unknown customer", com([](TCabecalho& c) { c.Documento = "987.654.321-00"; }),
       "Cliente cpf/cnpj 98765432100 não localizado"},
      {"unknown salesperson", com([](TCabecalho& c) { c.Vendedor = "JOSE / 99"; }),
       "Vendedor JOSE / 99 não localizado"},
      {"salesperson code not a number", com([](TCabecalho& c) { c.Vendedor = "JOSE/A"; }),
       "Vendedor JOSE/A não localizado"},
      {"unknown product", bom.Linha() + "\n99.9;1;1\n",
       "Produto de referência = 999 Não existe na base de dados!"},
      {"item line of two fields", bom.Linha() + "\n123456;1\n",
       "A linha 2 do arquivo tem 2 campos; são esperados ao menos 3"},
      // The ERP has a product without a reference: an empty one must not find it.
      {"a reference without digits", bom.Linha() + "\n123456;1;1\nABC-XYZ;1;1\n",
       "O item 2 (ABC-XYZ) do pedido está sem referência; um produto não é procurado por "
       "referência vazia"},
      {"a document longer than the ERP keeps",
       com([](TCabecalho& c) { c.Documento = "123.456.789-09.123.456.789"; }),
       "O CPF/CNPJ do cliente (campo 5 do cabeçalho) tem 20 caracteres; o VORNCorp guarda no "
       "máximo 14 (CLICGC)"},
      {"a reference longer than the ERP keeps",
       bom.Linha() + "\n" + std::string(31, '1') + ";1;1\n",
       "A referência do item 1 (campo 1) tem 31 caracteres; o VORNCorp guarda no máximo 30 "
       "(PROREF)"},
      {"a salesperson code beyond the ERP's numbers",
       com([](TCabecalho& c) { c.Vendedor = "JOSE/99999999999"; }),
       "Vendedor JOSE/99999999999 não localizado"},
  };
  // A product with an empty reference exists only for the "reference without digits" case, which
  // checks that such an item is refused instead of matching it.
  Produto(503, "", "Produto sem referencia", 1, 1, 0);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    // Every case rewrites ruim.txt; only an Exception is caught, so any other exception type fails
    // the whole test.
    const fs::path f = Arquivo("entrada", "ruim.txt", c.Conteudo);
    try {
      lv->ConverteParaPedido(f.string());
      ADD_FAILURE() << "converted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Mensagem);
    }
  }
}

TEST_F(DraventTest, AFolderOfFilesGivesItsGoodOrdersAndMovesTheBadOne) {
  TCabecalho cab;
  // Only top-level files ending in .txt, in any case, are read: notas.csv, the folder pasta.txt
  // and the file in sub are left alone.
  Arquivo("entrada", "a.txt", cab.Linha() + "\n123456;10;1\n");
  Arquivo("entrada", "b.TXT", cab.Linha() + "\n777;10;1\n");
  Arquivo("entrada", "c.txt", cab.Linha() + "\n404;10;1\n");
  Arquivo("entrada", "notas.csv", "not an order");
  fs::create_directories(raiz / "entrada" / "pasta.txt");
  Arquivo("entrada/sub", "d.txt", cab.Linha() + "\n777;10;1\n");
  // An older c.txt in the error folder, which the failing c.txt must replace.
  Arquivo("erros", "c.txt", "an older file of that name");

  const auto pedidos = lv->getPedidos(kTarefa);
  ASSERT_EQ(pedidos->size(), 2u);
  // The orders come in the order of the names, a.txt before b.TXT.
  EXPECT_EQ((*pedidos)[0]->NomeDoArquivoDeOrigem, "a.txt");
  EXPECT_EQ((*pedidos)[1]->NomeDoArquivoDeOrigem, "b.TXT");
  // The good files stay in the input folder until their outcome moves them; only the unreadable
  // c.txt has already moved.
  EXPECT_EQ(Nomes(raiz / "entrada"),
            (std::vector<std::string>{"a.txt", "b.TXT", "notas.csv", "pasta.txt", "sub"}));
  EXPECT_EQ(Nomes(raiz / "erros"), std::vector<std::string>{"c.txt"});
  EXPECT_NE(Ler(raiz / "erros" / "c.txt").find("404;10;1"), std::string::npos);
  // The log line names the file and then, after a '\r', gives the reason the file was refused.
  EXPECT_EQ(Log(kTarefa),
            std::vector<std::string>{
                "N:Erro ao ler arquivo c.txt\rProduto de referência = 404 Não existe na base "
                "de dados!"});
}

TEST_F(DraventTest, TheOutcomeMovesTheFileToItsFolder) {
  const struct {
    const char* Situacao;
    const char* Pasta;
  } casos[] = {{"OK", "sucessos"}, {"ok", "erros"}, {"ERRO", "erros"}, {"", "erros"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Situacao);
    // Each case starts with no folders, so the move must create both folders.
    fs::remove_all(raiz);
    Arquivo("entrada", "p.txt", "novo");
    // A file of that name already in the target folder is replaced: the target must then hold
    // "novo".
    Arquivo(c.Pasta, "p.txt", "antigo");
    lv->MudarSituacaoPedido(1, c.Situacao, "p.txt");
    EXPECT_EQ(Nomes(raiz / "entrada"), std::vector<std::string>{});
    EXPECT_EQ(Ler(raiz / c.Pasta / "p.txt"), "novo");
    EXPECT_TRUE(fs::is_directory(raiz / "sucessos") && fs::is_directory(raiz / "erros"));
  }
  EXPECT_TRUE(Log(kTarefa).empty());
}

// The name comes with the order; only a plain file of the input folder is moved. A name
// that would leave the folder is refused in the log; a plain name of no file there (the
// reference report's text, a file already moved) moves nothing, unreported.
TEST_F(DraventTest, AnOutcomeNamingNoFileOfTheInputFolderMovesNothing) {
  // A getPedidos run first, so that the log lines go to task kTarefa.
  lv->getPedidos(kTarefa);  // the run whose task the lines belong to
  Arquivo("", "fora.txt", "fora");
  Arquivo("entrada/sub", "d.txt", "sub");
  const struct {
    std::string Nome;
    bool Recusado;
  } casos[] = {
      {"../fora.txt", true},
      {"sub/d.txt", true},
      {"", true},
      {"..", true},
      {".", true},
      {(raiz / "fora.txt").string(), true},
      {"sub", false},
      {"falta.txt", false},
      {"Pedido Número 5001 Encaminhado para o Distribuidor", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    // The log is cleared each case, so each case must yield exactly its own line.
    loja.Exec("delete from LOGTAREFA");
    lv->MudarSituacaoPedido(1, "OK", c.Nome);
    const std::vector<std::string> log = Log(kTarefa);
    if (!c.Recusado) {
      EXPECT_EQ(log, std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(log.size(), 1u);
    // The refusal names the name as given, the success folder and the input folder, each with a
    // trailing '/'.
    EXPECT_EQ(log[0], "N:Não foi possível mover o arquivo " + c.Nome + " para " +
                          (raiz / "sucessos").string() + "/: não é um arquivo da pasta " +
                          (raiz / "entrada").string() + "/");
  }
  EXPECT_TRUE(fs::exists(raiz / "fora.txt"));
  EXPECT_TRUE(fs::exists(raiz / "entrada" / "sub" / "d.txt"));
  EXPECT_EQ(Nomes(raiz / "sucessos"), std::vector<std::string>{});
}

TEST_F(DraventTest, AMoveThatFailsIsLogged) {
  lv->getPedidos(kTarefa);
  Arquivo("entrada", "p.txt", "x");
  // A folder where the target file should go cannot be replaced by it.
  fs::create_directories(raiz / "sucessos" / "p.txt" / "dentro");
  lv->MudarSituacaoPedido(1, "OK", "p.txt");
  const std::vector<std::string> log = Log(kTarefa);
  ASSERT_EQ(log.size(), 1u);
  // Only the prefix is checked; the reason after it comes from the failed move.
  EXPECT_EQ(log[0].rfind("N:Não foi possível mover o arquivo p.txt para " +
                             (raiz / "sucessos").string() + "/: ",
                         0),
            0u)
      << log[0];
  // After a failed move the file stays where it was.
  EXPECT_TRUE(fs::exists(raiz / "entrada" / "p.txt"));
}

TEST_F(DraventTest, AMissingFolderSettingIsAnErrorNotTheRootFolder) {
  // Without PASTA_ENTRADA the run must stop with an error naming the setting, not read the root
  // folder; a new connector is built because lv was built with the setting.
  loja.Exec("delete from PARAMETROS_LOJAS where PARNAME = 'PASTA_ENTRADA'");
  TLvDravent semEntrada(*lojaConn, *erpConn);
  try {
    semEntrada.getPedidos(kTarefa);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "O parâmetro PASTA_ENTRADA da loja 12 não foi informado");
  }
}

// Without an error folder a refused file stays in the input folder; the run says so once,
// naming the setting, and goes on with the others.
TEST_F(DraventTest, WithoutAnErrorFolderARefusedFileStaysAndTheRunSaysWhyOnce) {
  TarefaDaLoja12();
  loja.Exec("delete from PARAMETROS_LOJAS where PARNAME = 'PASTA_ERROS'");
  TCabecalho bom, ilegivel, recusado;
  ilegivel.Numero = "5002";
  recusado.Numero = "5003";
  Arquivo("entrada", "5001.txt", bom.Linha() + "\n123456;10;1\n");
  // Product 404 does not exist, so this file cannot be read; 5003 reads but has quantity 0, which
  // the importer refuses.
  Arquivo("entrada", "5002.txt", ilegivel.Linha() + "\n404;10;1\n");  // no such product
  Arquivo("entrada", "5003.txt", recusado.Linha() + "\n777;4;0\n");   // no quantity

  const std::vector<std::string> log = Executar();
  SCOPED_TRACE(::testing::PrintToString(log));
  // Only 5001 reaches the ERP; the other two stay in the input folder, and the error folder is
  // never created.
  EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO from PEDRES"), std::vector<std::string>{"5001"});
  EXPECT_EQ(Nomes(raiz / "sucessos"), std::vector<std::string>{"5001.txt"});
  EXPECT_EQ(Nomes(raiz / "entrada"), (std::vector<std::string>{"5002.txt", "5003.txt"}));
  EXPECT_FALSE(fs::exists(raiz / "erros"));
  std::vector<std::string> movimentos;
  for (const std::string& l : log)
    if (l.find("Não foi possível mover") != std::string::npos) movimentos.push_back(l);
  // Two files are refused, but only the first, 5002.txt, brings the explanation; the second is not
  // reported again.
  EXPECT_EQ(movimentos, std::vector<std::string>{
                            "N:Não foi possível mover o arquivo 5002.txt para a pasta de erros: o "
                            "parâmetro PASTA_ERROS da loja 12 não foi informado; os arquivos "
                            "recusados ficam na pasta de entrada"});
  // A line of this kind would mean the operation stopped before the end of the run.
  for (const std::string& l : log)  // the run went on to its end
    EXPECT_EQ(l.rfind("N:Erro ao executar operação", 0), std::string::npos) << l;
}

// Without a success folder every good file is imported in the run, once: the files stay in
// the input folder, the run says why once, and a later run finds each in the ERP.
TEST_F(DraventTest, WithoutASuccessFolderEveryFileIsImportedOnceAndTheRunSaysWhyOnce) {
  TarefaDaLoja12();
  loja.Exec("delete from PARAMETROS_LOJAS where PARNAME = 'PASTA_SUCESSOS'");
  TCabecalho a, b, recusado;
  b.Numero = "5002";
  recusado.Numero = "5003";
  Arquivo("entrada", "5001.txt", a.Linha() + "\n123456;10;1\n");
  Arquivo("entrada", "5002.txt", b.Linha() + "\n777;5;2\n");
  Arquivo("entrada", "5003.txt", recusado.Linha() + "\n777;4;0\n");  // no quantity
  const std::string porque = "N:Não foi possível mover o arquivo 5001.txt para a pasta de "
                             "sucessos: o parâmetro PASTA_SUCESSOS da loja 12 não foi "
                             "informado; os arquivos importados ficam na pasta de entrada";
  // Keeps the log lines that contain the given text.
  auto linhas = [](const std::vector<std::string>& pLog, const std::string& pTrecho) {
    std::vector<std::string> r;
    for (const std::string& l : pLog)
      if (l.find(pTrecho) != std::string::npos) r.push_back(l);
    return r;
  };

  std::vector<std::string> log = Executar();
  SCOPED_TRACE(::testing::PrintToString(log));
  EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO from PEDRES order by PEDNUM"),
            (std::vector<std::string>{"5001", "5002"}));
  EXPECT_EQ(Nomes(raiz / "entrada"), (std::vector<std::string>{"5001.txt", "5002.txt"}));
  // The error folder still works: the refused 5003 is moved there.
  EXPECT_EQ(Nomes(raiz / "erros"), std::vector<std::string>{"5003.txt"});
  EXPECT_EQ(linhas(log, "Não foi possível mover"), std::vector<std::string>{porque});
  EXPECT_EQ(linhas(log, "recebido com sucesso").size(), 2u);
  EXPECT_EQ(linhas(log, "Erro ao executar operação"), std::vector<std::string>{});

  // The second run finds both orders already in the ERP ("ja foi baixado") and imports neither
  // again; the order count stays at 2.
  loja.Exec("delete from LOGTAREFA");
  log = Executar();
  SCOPED_TRACE(::testing::PrintToString(log));
  EXPECT_EQ(Linhas("select count(*) from PEDRES"), std::vector<std::string>{"2"});
  EXPECT_EQ(Nomes(raiz / "entrada"), (std::vector<std::string>{"5001.txt", "5002.txt"}));
  EXPECT_EQ(linhas(log, "Não foi possível mover"), std::vector<std::string>{porque});
  EXPECT_EQ(linhas(log, "ja foi baixado").size(), 2u);
  EXPECT_EQ(linhas(log, "Erro ao executar operação"), std::vector<std::string>{});
}

// The program itself, as the scheduler starts it: two orders imported, their files in the
// success folder, the order the importer refuses in the error folder, nothing left behind.
TEST_F(DraventTest, ATaskRunImportsTheFolder) {
  TarefaDaLoja12();
  // Renaming condition 999 to LIVRE lets the order with instalments get it, while an order paid at
  // once gets condition 1.
  erp.Exec("update CADCND set CNDDESC = 'LIVRE' where CNDCOD = 999");
  TCabecalho a, b, ruim;
  b.Numero = "5002";
  b.Dias[0] = "30";
  b.Dias[1] = "60";
  ruim.Numero = "5003";
  // The 0.1 discount makes the unit price 10 × 0.9 = 9, as PUNI shows.
  Arquivo("entrada", "5001.txt", a.Linha() + "\n123456;10.00;2;0.1;0\n777;5;1\n");
  Arquivo("entrada", "5002.txt", b.Linha() + "\n777;4;3\n");
  Arquivo("entrada", "5003.txt", ruim.Linha() + "\n777;4;0\n");  // no quantity

  TProcessoTeste processo(VARNHOLT_EXE, {"TAREFA", std::to_string(kTarefa)},
                          {"VARNHOLT_HOME=" + home.string()});
  const TProcessoTeste::TFim fim = processo.Aguardar();
  EXPECT_FALSE(fim.PorSinal) << fim.Saida;
  SCOPED_TRACE(::testing::PrintToString(LogPedidos()));

  EXPECT_EQ(Linhas("select r.B5_LOJAVIRTUAL_NUMERO, r.CLICOD, r.CNDCOD, p.PREF, p.PQTD, p.PUNI "
                   "from PEDRES r join PEDPRO p on p.PNUM = r.PEDNUM order by r.PEDNUM, p.PSEQ"),
            (std::vector<std::string>{"5001|31|1|123456|2|9", "5001|31|1|777|1|5",
                                      "5002|31|999|777|3|4"}));
  // 5002's days 30 and 60 give two instalments of 50%.
  EXPECT_EQ(Linhas("select c.PARCELA, c.DIAS, c.PERCENT from CND90 c order by c.PARCELA"),
            (std::vector<std::string>{"1|30|50", "2|60|50"}));
  EXPECT_EQ(Nomes(raiz / "entrada"), std::vector<std::string>{});
  EXPECT_EQ(Nomes(raiz / "sucessos"), (std::vector<std::string>{"5001.txt", "5002.txt"}));
  EXPECT_EQ(Nomes(raiz / "erros"), std::vector<std::string>{"5003.txt"});
  const std::vector<std::string> log = LogPedidos();
  // Only the refused 5003 writes an order failure line.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("N:ERRO NO PEDIDO", 0) == 0; }),
            1)
      << ::testing::PrintToString(log);
}

// An order file that the grouping split makes two ERP orders of is moved once, by the
// outcome of both: to the error folder while a part fails, to the success folder once
// both are in, the part found in the ERP counting as in.
TEST_F(DraventTest, ASplitOrderFileIsMovedOnceByTheOutcomeOfAllItsParts) {
  TarefaDaLoja12();
  // Product 501 goes to group 5 and 502 becomes inactive; with grouping by group 5 and inactive
  // products refused, the file becomes two ERP orders, one of which fails.
  erp.Exec("update CADPRO set PROGRU = 5 where PROCOD = 501");
  erp.Exec("update CADPRO set INATIVO = 'S' where PROCOD = 502");
  Parametro(2, "AGRUPAR_POR_GRUPO", "5");
  Parametro(2, "ACEITA_PRODUTO_INATIVO", "N");
  Arquivo("entrada", "5001.txt", TCabecalho().Linha() + "\n123456;10;1\n777;5;2\n");
  // Each run clears the log and checks that no move failed, as a file moved twice would fail the
  // second time.
  auto executar = [&] {
    loja.Exec("delete from LOGTAREFA");
    TProcessoTeste processo(VARNHOLT_EXE, {"TAREFA", std::to_string(kTarefa)},
                            {"VARNHOLT_HOME=" + home.string()});
    const TProcessoTeste::TFim fim = processo.Aguardar();
    EXPECT_FALSE(fim.PorSinal) << fim.Saida;
    const std::vector<std::string> log = LogPedidos();
    // A second move of the file would find it gone.
    for (const std::string& l : log)
      EXPECT_EQ(l.find("Não foi possível mover"), std::string::npos) << l;
    return log;
  };

  // The group part "Agrupamento -> 5001" (product 501) is imported; the part for the inactive 502
  // fails, so the file goes to the error folder.
  executar();  // the inactive product's part fails
  EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO from PEDRES"),
            std::vector<std::string>{"Agrupamento -> 5001"});
  EXPECT_EQ(Nomes(raiz / "entrada"), std::vector<std::string>{});
  EXPECT_EQ(Nomes(raiz / "sucessos"), std::vector<std::string>{});
  EXPECT_EQ(Nomes(raiz / "erros"), std::vector<std::string>{"5001.txt"});

  // Mended, and the file put back by the operator.
  erp.Exec("update CADPRO set INATIVO = 'N' where PROCOD = 502");
  fs::rename(raiz / "erros" / "5001.txt", raiz / "entrada" / "5001.txt");
  // The group part is found already in the ERP and counts as in; the other part is now imported,
  // so the file goes to the success folder.
  executar();
  EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO from PEDRES order by PEDNUM"),
            (std::vector<std::string>{"Agrupamento -> 5001", "5001"}));
  EXPECT_EQ(Nomes(raiz / "entrada"), std::vector<std::string>{});
  EXPECT_EQ(Nomes(raiz / "sucessos"), std::vector<std::string>{"5001.txt"});
  EXPECT_EQ(Nomes(raiz / "erros"), std::vector<std::string>{});
}

// Two order files of one order number in one run are two orders, whatever the number: each
// file gets its own outcome in that run. The one read second, when the first is in, is its
// duplicate and goes where a duplicate's goes; the folder listing reads a.txt first.
TEST_F(DraventTest, TwoFilesOfOneOrderNumberEachGetTheirOwnOutcome) {
  TarefaDaLoja12();
  Parametro(2, "ACEITA_PRODUTO_INATIVO", "N");
  erp.Exec("update CADPRO set INATIVO = 'S' where PROCOD = 502");
  // No quantity; an inactive product, refused inside the order's transaction.
  const std::string bom = "123456;10;1\n", ruim = "123456;4;0\n", inativo = "777;4;1\n";
  const struct {
    const char* Caso;
    std::string A, B;             // item lines of a.txt and b.txt, both of one order number
    // The folder where the file must end up; nullptr accepts either folder, since that case does
    // not fix which file is read first.
    const char *PastaA, *PastaB;  // nullptr: either, by the reading order
    int Pedidos;
  } casos[] = {
      {"both good: one imported, the other its duplicate", bom, bom, "sucessos", "sucessos", 1},
      {"one fails", bom, ruim, "sucessos", nullptr, 1},
      {"the first refused in its transaction", inativo, bom, "erros", "sucessos", 1},
      {"both fail", ruim, ruim, "erros", "erros", 0},
  };
  for (const auto& c : casos)
    for (const char* numero : {"5001", "PED-A"}) {
      SCOPED_TRACE(std::string(c.Caso) + ", order " + numero);
      fs::remove_all(raiz);
      // Each run starts with no folders and no ERP orders, so the counts below are this run's
      // alone.
      for (const char* tabela : {"PEDPRO", "PEDRES", "PEDRES_FILA", "PEDSTLOG", "CND90"})
        erp.Exec(std::string("delete from ") + tabela);
      loja.Exec("delete from LOGTAREFA");
      TCabecalho cab;
      cab.Numero = numero;
      Arquivo("entrada", "a.txt", cab.Linha() + "\n" + c.A);
      Arquivo("entrada", "b.txt", cab.Linha() + "\n" + c.B);
      const std::vector<std::string> log = Executar();
      SCOPED_TRACE(::testing::PrintToString(log));
      EXPECT_EQ(Nomes(raiz / "entrada"), std::vector<std::string>{});
      for (const auto& [arquivo, pasta] : {std::pair{"a.txt", c.PastaA}, {"b.txt", c.PastaB}}) {
        const bool sucesso = fs::exists(raiz / "sucessos" / arquivo),
                   erro = fs::exists(raiz / "erros" / arquivo);
        // Each file ends up in exactly one of the two folders.
        EXPECT_NE(sucesso, erro) << arquivo;
        if (pasta) {
          EXPECT_TRUE(fs::exists(raiz / pasta / arquivo)) << arquivo;
        }
      }
      EXPECT_EQ(Linhas("select count(*) from PEDRES"),
                std::vector<std::string>{std::to_string(c.Pedidos)});
      // One failure line each for what is not imported; no move refused.
      EXPECT_EQ(
          std::count_if(log.begin(), log.end(),
                        [](const std::string& l) { return l.rfind("N:ERRO NO PEDIDO", 0) == 0; }),
          2 - c.Pedidos);
      for (const std::string& l : log)
        EXPECT_EQ(l.find("Não foi possível mover"), std::string::npos);
    }
}

// Killed (SIGKILL) after the order's commit, before its file is moved: the next run finds
// the order in the ERP, and the file goes where an imported order's goes.
TEST_F(DraventTest, AKillBetweenTheCommitAndTheFileMoveEndsWithTheFileInTheSuccessFolder) {
  TarefaDaLoja12();
  erp.Exec("update CADPRO set PROGRU = 5 where PROCOD = 501");
  const struct {
    const char* Nome;
    std::string Grupos;
    std::vector<std::string> Pedidos;
  } casos[] = {
      {"one order", "", {"5001"}},
      {"an order in two parts", "5", {"5001", "Agrupamento -> 5001"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    fs::remove_all(raiz);
    for (const char* tabela : {"PEDRES", "PEDPRO", "PEDRES_FILA"})
      erp.Exec(std::string("delete from ") + tabela);
    // Clears the settings of the previous case, so that the grouping setting is only the one
    // written next; an empty value means no split.
    loja.Exec("delete from PARAMETROS_OPERACAO");
    Parametro(2, "AGRUPAR_POR_GRUPO", c.Grupos);
    Arquivo("entrada", "5001.txt", TCabecalho().Linha() + "\n123456;10;1\n777;5;2\n");
    // This file under home names MudarSituacaoPedido; the first run below must end by a signal,
    // with the orders committed and the file not yet moved.
    Gravar(home / TLvArquivoPedidos::ArquivoEncerrar, "MudarSituacaoPedido");
    auto executar = [&] {
      // Runs the order worker instead of the program, with VARNHOLT_DRAVENT=1 added to its
      // environment.
      TProcessoTeste processo(VARNHOLT_PEDIDO_WORKER, {"TAREFA", std::to_string(kTarefa)},
                              {"VARNHOLT_HOME=" + home.string(), "VARNHOLT_DRAVENT=1"});
      return processo.Aguardar();
    };

    const TProcessoTeste::TFim morto = executar();
    EXPECT_TRUE(morto.PorSinal) << morto.Saida;
    // Both parts are committed, yet the file is still in the input folder.
    EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO from PEDRES order by 1"), c.Pedidos);
    EXPECT_EQ(Nomes(raiz / "entrada"), std::vector<std::string>{"5001.txt"});

    const TProcessoTeste::TFim fim = executar();
    EXPECT_FALSE(fim.PorSinal) << fim.Saida;
    // The second run imports nothing new, finds the orders already in the ERP, and moves the file
    // to the success folder.
    EXPECT_EQ(Linhas("select B5_LOJAVIRTUAL_NUMERO from PEDRES order by 1"), c.Pedidos);
    EXPECT_EQ(Nomes(raiz / "entrada"), std::vector<std::string>{});
    EXPECT_EQ(Nomes(raiz / "sucessos"), std::vector<std::string>{"5001.txt"});
    EXPECT_EQ(Nomes(raiz / "erros"), std::vector<std::string>{});
  }
}

}  // namespace
