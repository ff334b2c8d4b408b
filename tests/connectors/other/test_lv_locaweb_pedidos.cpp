// The LocaWeb order files (store 11): the parser on small Windows-1252 files, its layout and
// conversion errors, and the download of exp_pedidos from the real FTP test server.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uTamanhoArquivo.h"
#include "model/uCliente.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "support/uEscutaFtp.h"
#include "support/uTextoTeste.h"
#include "uLocaWebFixture.h"
#include "uLocaWebPedidos.h"

namespace {

namespace fs = std::filesystem;

// FloatToStrDot writes a dot as decimal mark, and the expected strings show 2.50 printed as "2.5"
// and 0 as "0".
std::string Dia(TDateTime p) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", p); }
std::string N(double p) { return FloatToStrDot(p); }

// Every field the parser sets, header then customer then items.
std::string Resumo(const TPedido& p) {
  // The order header, the customer and one line per item are joined with '|' in the fixed order
  // that CABECALHO and CLIENTE follow, so one string comparison checks every field.
  const TCliente& c = *p.Cliente;
  std::string r = std::to_string(p.NumSite) + "|" + p.NumeroDoPedidoNaLoja + "|" +
                  std::to_string(p.B5_AK_ID) + "|" + Dia(p.Data) + "|" + N(p.ValorImpostos) + "|" +
                  p.FreteEscolhido + "|" + N(p.ValorFrete) + "|" + N(p.ValorTotal) + "|" +
                  Dia(p.DataEnvio) + "|" + p.CodigoEnvio + "|" + p.CupomDesconto + "|" +
                  N(p.ValorDesconto) + "|" + p.FormaPagamento + "\n" + std::to_string(c.ID) + "|" +
                  c.NomeFantasia + "|" + c.CPF + "|" + c.RG + "|" + c.FisJur + "|" + c.CNPJ + "|" +
                  c.IE + "|" + c.Nome + "|" + c.Endereco + "|" + c.Bairro + "|" + c.Complemento +
                  "|" + c.Cidade + "|" + c.UF + "|" + c.Cep + "|" + c.Email + "|" + c.Telefone +
                  "|" + c.NrEnd + "|" + c.EntEndereco + "|" + c.EntCidade + "|" + c.EntUF;
  for (const auto& i : *p.Itens)
    r += "\n" + std::to_string(i->Produto->ProCod) + "|" + i->Produto->ProNome + "|" +
         N(i->ValorUnitario) + "|" + N(i->QTD);
  return r;
}

// Resumo's header line for the default TArquivoPedido: order 5001 in store 11; the empty field
// between BR123 and 0 is the discount coupon.
const std::string CABECALHO =
    "5001|5001|11|2026-05-13 10:42:00|1.5|SEDEX|12.5|42.75|2026-05-15 00:00:00|BR123||0|BOLETO";
// Resumo's customer line for the default file: a person (F) with a CPF, an empty CNPJ, and the
// postal code as digits only.
const std::string CLIENTE = "77|MARIA|12345678909|12.345-X|F||ISENTO|MARIA DA SILVA|RUA DAS "
                            "FLORES, 10|CENTRO|AP 1|SAO JOSE|SC|88101000|MARIA@EXEMPLO.COM|(48) "
                            "3333-4444|@|@||";

class LocaWebPedidos : public TLocaWebFixture {
protected:
  // The connector is made once per test and reused; parsing reads from an in-memory stream, so no
  // FTP is involved.
  std::string Ler(const std::string& pBytes) {
    if (!lv) lv = Conector();
    return Resumo(*LocaWeb(lv).LerArquivoPedido(TStringStream{pBytes}));
  }
  // Returns the Exception message, or "(read)" when parsing succeeds, so a file that should have
  // failed shows up as a plain mismatch.
  std::string Falha(const std::string& pBytes) {
    if (!lv) lv = Conector();
    try {
      LocaWeb(lv).LerArquivoPedido(TStringStream{pBytes});
    } catch (const Exception& e) {
      return e.Message();
    }
    return "(read)";
  }
  void Pedido(const std::string& pNome, const std::string& pBytes) {
    Gravar(remota / "exp_pedidos" / pNome, pBytes);
  }

  ILojaVirtualPtr lv;
};

// The file ends after pLinhas lines; Curto(5) stops just before the IDCLIENTE line, so the parser
// meets an empty line where the customer id belongs.
TArquivoPedido Curto(size_t pLinhas) {
  TArquivoPedido a;
  a.Linhas.resize(pLinhas);
  return a;
}

// The exact layout error: the field's name, then '\r'-separated parts ending in the offending line
// as it was read.
std::string Layout(const std::string& pCampo, const std::string& pLinha) {
  return "Linha do arquivo de pedido, referente ao campo " + pCampo +
         ", não confêre com layout.\r\rLINHA\r" + pLinha;
}

// --- the parser ---------------------------------------------------------------------------

TEST_F(LocaWebPedidos, EachLineOfTheFileFillsItsField) {
  // The value is taken by position, from the 13th character: "VALORFRETE:12.50" gives "2.50", so
  // 2.5, while "FRETE: 12.50" is only 12 characters long and gives an empty value, so 0. Likewise
  // "xx NOMECLIENTE: Maria" gives "TE: MARIA".
  const struct {
    const char* Caso;
    TArquivoPedido Arquivo;
    std::string Esperado;
  } casos[] = {
      {"every header line and one item", {}, CABECALHO + "\n" + CLIENTE + "\n10|CANETA AZUL|2.5|3"},
      {"LF only", TArquivoPedido{.Fim = "\n"},
       CABECALHO + "\n" + CLIENTE + "\n10|CANETA AZUL|2.5|3"},
      {"CR only", TArquivoPedido{.Fim = "\r"},
       CABECALHO + "\n" + CLIENTE + "\n10|CANETA AZUL|2.5|3"},
      {"header only: no items", TArquivoPedido().SoCabecalho(), CABECALHO + "\n" + CLIENTE},
      {"an empty field is dropped and the rest move up",
       TArquivoPedido().Com(30, "PRODUTOVENDIDO:12||CANETA|2.50|3"),
       CABECALHO + "\n" + CLIENTE + "\n12|CANETA|2.5|3"},
      {"a quoted '|' does not split; blanks before a field are skipped; later fields ignored",
       TArquivoPedido()
           .Com(30, "PRODUTOVENDIDO: 12|  \"CANETA | AZUL\"|2.5|1|extra")
           .Com(31, "produtovendido: 13|'A|B'|0.5|2.25"),
       CABECALHO + "\n" + CLIENTE + "\n12|\"CANETA | AZUL\"|2.5|1\n13|'A|B'|0.5|2.25"},
      {"accents stay as they are: only ASCII letters are upper-cased",
       TArquivoPedido().Com(16, "CIDADECLIENTE: São José").Com(30, "PRODUTOVENDIDO: 5|Lápis ç|1|1"),
       CABECALHO + "\n" + std::string(CLIENTE).replace(CLIENTE.find("SAO JOSE"), 8, "SãO JOSé") +
           "\n5|LáPIS ç|1|1"},
      {"0x80 to 0x9F are Windows-1252 characters",
       TArquivoPedido().Com(30, "PRODUTOVENDIDO: 5|Caneta €5 “ok”|1|1"),
       CABECALHO + "\n" + CLIENTE + "\n5|CANETA €5 “OK”|1|1"},
      {"customer type with no blank after the colon: empty, as the value starts at 14",
       TArquivoPedido().Com(9, "TIPOCLIENTE:1").SoCabecalho(),
       CABECALHO + "\n" + std::string(CLIENTE).replace(CLIENTE.find("|F|"), 3, "||")},
      {"a label anywhere in the line; the value still by position; a company loses its CPF",
       TArquivoPedido()
           .Com(9, "TIPOCLIENTE: 2")
           .Com(10, "CNPJCLIENTE: 12.345.678/0001-90")
           .SoCabecalho(),
       CABECALHO + "\n" +
           std::string(CLIENTE).replace(CLIENTE.find("|12345678909|12.345-X|F||"), 25,
                                        "||12.345-X|J|12345678000190|")},
      {"the value by position wherever the label stands",
       TArquivoPedido().Com(6, "xx NOMECLIENTE: Maria").SoCabecalho(),
       CABECALHO + "\n" + std::string(CLIENTE).replace(CLIENTE.find("|MARIA|"), 7, "|TE: MARIA|")},
      {"a person keeps a CPF and a CNPJ",
       TArquivoPedido().Com(10, "CNPJCLIENTE: 12.345.678/0001-90").SoCabecalho(),
       CABECALHO + "\n" +
           std::string(CLIENTE).replace(CLIENTE.find("|F||"), 4, "|F|12345678000190|")},
      {"freight from character 13: a bare 'FRETE:' label leaves nothing",
       TArquivoPedido().Com(24, "FRETE: 12.50").SoCabecalho(),
       std::string(CABECALHO).replace(CABECALHO.find("|12.5|"), 6, "|0|") + "\n" + CLIENTE},
      {"freight from character 13 with no blank after the label",
       TArquivoPedido().Com(24, "VALORFRETE:12.50").SoCabecalho(),
       std::string(CABECALHO).replace(CABECALHO.find("|12.5|"), 6, "|2.5|") + "\n" + CLIENTE},
      {"empty numbers give 0, an empty customer id 0, the postal code keeps digits only",
       TArquivoPedido()
           .Com(5, "IDCLIENTE:")
           .Com(18, "CEPCLIENTE: CEP 88.101-000 ")
           .Com(22, "VALORIMPOSTOS:")
           .Com(24, "VALORFRETE:")
           .Com(25, "VALORPEDIDO:   ")
           .SoCabecalho(),
       "5001|5001|11|2026-05-13 10:42:00|0|SEDEX|0|0|2026-05-15 00:00:00|BR123||0|BOLETO\n" +
           std::string(CLIENTE).replace(0, 2, "0")},
      {"trailing controls and blanks are trimmed",
       TArquivoPedido().Com(0, "CODIGOPEDIDO: 5001\t \x01").SoCabecalho(),
       CABECALHO + "\n" + CLIENTE},
  };
  // SCOPED_TRACE labels any failure with its case name, since every case runs in this single test.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    EXPECT_EQ(Ler(c.Arquivo.Bytes()), c.Esperado);
  }
}

// 2026-02-30 is not a calendar date, an empty value and a word are not dates either; each one must
// give a DataEnvio between the clock readings taken before and after the parse.
TEST_F(LocaWebPedidos, AnInvalidDispatchDateGivesTheCurrentDateAndTime) {
  for (const char* envio : {"DATA ENVIO: 2026-02-30", "DATA ENVIO:", "DATA ENVIO: amanhã"}) {
    SCOPED_TRACE(envio);
    const TDateTime antes = Now();
    // Reuses the fixture's connector, creating it on the first pass through the loop.
    auto p = LocaWeb(lv ? lv : (lv = Conector()))
                 .LerArquivoPedido(TStringStream{TArquivoPedido().Com(26, envio).Bytes()});
    const TDateTime depois = Now();
    EXPECT_GE(p->DataEnvio.Value, antes.Value);
    EXPECT_LE(p->DataEnvio.Value, depois.Value);
  }
}

// The conversion messages show the value upper-cased ("x1" becomes 'X1', "inf" becomes 'INF'), so
// conversion happens after upper-casing; a date with no time fails on its empty time part as an
// integer.
TEST_F(LocaWebPedidos, AFileOffTheLayoutOrWithABadValueRaisesItsMessage) {
  const struct {
    const char* Caso;
    std::string Bytes;
    std::string Mensagem;
  } casos[] = {
      {"a blank line after line 29", TArquivoPedido().Com(31, "").Bytes(),
       Layout("Produto Vendido", "")},
      {"a header-only file ending in an empty line",
       TArquivoPedido().SoCabecalho().Bytes() + "\r\n", Layout("Produto Vendido", "")},
      {"line 0 without CODIGOPEDIDO", TArquivoPedido().Com(0, "PEDIDO: 5001").Bytes(),
       Layout("código", "PEDIDO: 5001")},
      {"a dispatch-date line without its label",
       TArquivoPedido().Com(26, "ENVIO: 2026-05-15").Bytes(),
       Layout("Data do Pedido", "ENVIO: 2026-05-15")},
      {"the line as read, accents included", TArquivoPedido().Com(13, "ENDEREÇO: Rua").Bytes(),
       Layout("Endereço", "ENDEREÇO: Rua")},
      {"a file of 0 bytes", "", Layout("código", "")},
      {"a file that ends before line 5", Curto(5).Bytes(), Layout("ID Cliente", "")},
      {"code 12A", TArquivoPedido().Com(0, "CODIGOPEDIDO: 12A").Bytes(),
       "o código do pedido (12A) não é um número inteiro válido"},
      {"an empty code", TArquivoPedido().Com(0, "CODIGOPEDIDO:").Bytes(),
       "o código do pedido () não é um número inteiro válido"},
      {"order date 2026-13-05 10:00",
       TArquivoPedido().Com(1, "DATAPEDIDO: 2026-13-05 10:00").Bytes(),
       "Data inválida: 2026-13-05"},
      {"order date without a time", TArquivoPedido().Com(1, "DATAPEDIDO: 2026-05-13").Bytes(),
       "'' não é um valor inteiro válido"},
      {"order time 25:00", TArquivoPedido().Com(1, "DATAPEDIDO: 2026-05-13 25:00").Bytes(),
       "Hora inválida: 25:00:00.000"},
      {"customer id x1", TArquivoPedido().Com(5, "IDCLIENTE: x1").Bytes(),
       "'X1' não é um valor inteiro válido"},
      {"an item with three fields",
       TArquivoPedido().Com(30, "PRODUTOVENDIDO: 10|Caneta|2.50").Bytes(),
       "O item da linha 30 tem 3 campos, e são precisos 4"},
      {"price 2,50", TArquivoPedido().Com(30, "PRODUTOVENDIDO: 10|Caneta|2,50|3").Bytes(),
       "'2,50' não é um valor numérico válido"},
      {"quantity inf", TArquivoPedido().Com(30, "PRODUTOVENDIDO: 10|Caneta|2.50|inf").Bytes(),
       "'INF' não é um valor numérico válido"},
      {"product code A10", TArquivoPedido().Com(30, "PRODUTOVENDIDO: A10|Caneta|2.50|3").Bytes(),
       "'A10' não é um valor inteiro válido"},
      {"taxes 1,5", TArquivoPedido().Com(22, "VALORIMPOSTOS: 1,5").Bytes(),
       "'1,5' não é um valor numérico válido"},
  };
  // Each case must raise an Exception whose message matches exactly; a file that parses instead
  // yields "(read)" and fails.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    EXPECT_EQ(Falha(c.Bytes), c.Mensagem);
  }
}

TEST_F(LocaWebPedidos, ATenMegabyteFileIsReadLineByLine) {
  TArquivoPedido a;
  a.SoCabecalho();
  std::string bytes = a.Bytes();
  const std::string item = "PRODUTOVENDIDO: 10|Caneta azul de metal com tampa|2.50|3\r\n";
  size_t itens = 0;
  // Appends the same 57-byte item until the file reaches 10 MiB (10485760 bytes), counting the
  // items so the parsed list can be checked against the count.
  while (bytes.size() < 10u * 1024 * 1024) {
    bytes += item;
    ++itens;
  }
  if (!lv) lv = Conector();
  const auto p = LocaWeb(lv).LerArquivoPedido(TStringStream{bytes});
  EXPECT_EQ(p->Itens->Count(), itens);
  // The last item being present and upper-cased shows that no line was lost near the end of the
  // large stream.
  EXPECT_EQ((*p->Itens)[itens - 1]->Produto->ProNome, "CANETA AZUL DE METAL COM TAMPA");
}

// --- the download -------------------------------------------------------------------------

TEST_F(LocaWebPedidos, EveryFileIsReadAndABadOneCostsOnlyItself) {
  // The names start with a to e, so the sorted log messages come out in file order.
  Pedido("a-5001.txt", TArquivoPedido().Bytes());
  Pedido("b-ruim.txt", TArquivoPedido().Com(0, "PEDIDO: 5002 Conceição").Bytes());
  Pedido("c-5003.txt", TArquivoPedido().Com(0, "CODIGOPEDIDO: 5003").Bytes());
  // A backslash or a control character in a name is refused as an invalid file name before any
  // parsing.
  Pedido("d\\fora.txt", TArquivoPedido().Com(0, "CODIGOPEDIDO: 5004").Bytes());
  Pedido("e\x01.txt", TArquivoPedido().Com(0, "CODIGOPEDIDO: 5005").Bytes());
  ILojaVirtualPtr conector = Conector();
  // getPedidos returns only the parsed orders; the three bad files appear only in the task log.
  const auto pedidos = conector->getPedidos(TAREFA);
  ASSERT_TRUE(pedidos);
  std::vector<int64_t> numeros;
  for (const auto& p : *pedidos) numeros.push_back(p->NumSite);
  std::sort(numeros.begin(), numeros.end());
  EXPECT_EQ(numeros, (std::vector<int64_t>{5001, 5003}));

  auto log = LogCompleto(TAREFA);
  // Columns 0 and 2 are compared as status and message; the messages share the prefix "Erro ao ler
  // arquivo ", so sorting on them orders the rows b, d, e.
  std::sort(log.begin(), log.end(), [](const auto& a, const auto& b) { return a[2] < b[2]; });
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0][0] + "|" + log[0][2],
            "N|Erro ao ler arquivo b-ruim.txt\r" + Layout("código", "PEDIDO: 5002 Conceição"));
  // Column 3 of a parse failure holds the file's text, so the bad file can be seen in the log.
  EXPECT_EQ(log[0][3], ComoTexto(TArquivoPedido().Com(0, "PEDIDO: 5002 Conceição")));
  EXPECT_EQ(log[1][0] + "|" + log[1][2],
            "N|Erro ao ler arquivo d\\fora.txt\rnome de arquivo inválido");
  EXPECT_EQ(log[2][0] + "|" + log[2][2],
            "N|Erro ao ler arquivo e\x01.txt\rnome de arquivo inválido");

  // The files stay; the connector is back in PATH; a second read gives the same orders.
  EXPECT_EQ(std::distance(fs::directory_iterator(remota / "exp_pedidos"), fs::directory_iterator()),
            5);
  // A second call on the same connector lists the folder again and gets the same two orders.
  EXPECT_EQ(conector->getPedidos(TAREFA)->size(), 2u);
  TList<TProduto> produtos;
  produtos.push_back(std::make_unique<TProduto>());
  produtos.back()->SetCodigoLojaVirtual(1);
  // Sending stock logs a success line, status S with code 0.
  conector->AtualizarEstoque(produtos, TAREFA);
  EXPECT_EQ(Log(TAREFA).back(), "S|0|Estoque enviado com Sucesso!");
  // Passes only if no exception escapes the call.
  conector->MudarSituacaoPedido(5001, "FATURADO", "a-5001.txt");  // nowhere to report it
}

// An existing but empty folder gives a non-null empty list; a missing folder raises, and neither
// case writes a log line.
TEST_F(LocaWebPedidos, AnEmptyFolderGivesAnEmptyListAndAMissingOneRaises) {
  ILojaVirtualPtr conector = Conector();
  const auto vazia = conector->getPedidos(TAREFA);
  ASSERT_TRUE(vazia);
  EXPECT_TRUE(vazia->empty());
  fs::remove_all(remota / "exp_pedidos");
  EXPECT_THROW(conector->getPedidos(TAREFA), Exception);
  EXPECT_TRUE(Log(TAREFA).empty());
}

// Names the server lists but cannot send, or sends past the size limit, each cost only
// themselves: the files around them are read, and so is every file of the next read.
TEST_F(LocaWebPedidos, AFileThatCannotBeFetchedCostsOnlyItself) {
  const fs::path pedidos = remota / "exp_pedidos";
  Pedido("a-5001.txt", TArquivoPedido().Bytes());
  // A directory listed under an order file's name, which cannot be retrieved.
  fs::create_directories(pedidos / "b-pasta.txt");
  {
    // Seeking to the limit and writing one byte makes a file exactly one byte over the limit
    // without writing its contents.
    std::ofstream grande(pedidos / "c-grande.txt", std::ios::binary);  // sparse: no disk used
    grande.seekp(static_cast<std::streamoff>(ARQUIVO_TAMANHO_MAXIMO_PADRAO));
    grande.put('x');
  }
  Pedido("d-5004.txt", TArquivoPedido().Com(0, "CODIGOPEDIDO: 5004").Bytes());
  // A dangling symbolic link: the name is listed, but its target does not exist.
  fs::create_symlink(pedidos / "nao-existe.txt", pedidos / "e-sumiu.txt");  // listed, gone
  // Blanks, accents, '%' and '#' in a name do not stop the download; 5006 is read.
  Pedido("f pedido ção %41#.txt", TArquivoPedido().Com(0, "CODIGOPEDIDO: 5006").Bytes());
  Pedido("g\nquebra.txt", TArquivoPedido().Com(0, "CODIGOPEDIDO: 5007").Bytes());
  Pedido("h-5008.txt", TArquivoPedido().Com(0, "CODIGOPEDIDO: 5008").Bytes());

  ILojaVirtualPtr conector = Conector();
  // Two reads on one connector must give the same four orders, so a failed file leaves nothing
  // behind that harms the next read.
  for (int leitura = 0; leitura < 2; ++leitura) {
    const auto lidos = conector->getPedidos(TAREFA);
    ASSERT_TRUE(lidos);
    std::vector<int64_t> numeros;
    for (const auto& p : *lidos) numeros.push_back(p->NumSite);
    std::sort(numeros.begin(), numeros.end());
    EXPECT_EQ(numeros, (std::vector<int64_t>{5001, 5004, 5006, 5008})) << "read " << leitura;
  }
  std::vector<std::string> falhas;
  for (const auto& linha : LogCompleto(TAREFA)) {
    EXPECT_EQ(linha[0], "N");
    // A file that was never downloaded gets no attachment beyond a short text.
    EXPECT_LT(linha[3].size(), 1000u) << "nothing of a file that was not read is attached";
    // Keeps only the heading before '\r', which names the file that failed.
    falhas.push_back(linha[2].substr(0, linha[2].find('\r')));
  }
  std::sort(falhas.begin(), falhas.end());
  // The name list ends its lines with a line feed, so a name holding one reads as two names
  // that neither exist.
  const std::vector<std::string> umaLeitura{
      "Erro ao baixar o arquivo b-pasta.txt", "Erro ao baixar o arquivo c-grande.txt",
      "Erro ao baixar o arquivo e-sumiu.txt", "Erro ao baixar o arquivo g",
      "Erro ao baixar o arquivo quebra.txt"};
  std::vector<std::string> duas;
  // Each of the five failures is logged once per read, so the sorted list holds every heading
  // twice.
  for (const std::string& f : umaLeitura) duas.insert(duas.end(), 2, f);
  EXPECT_EQ(falhas, duas);
  const auto log = LogCompleto(TAREFA);
  const auto grande = std::find_if(log.begin(), log.end(), [](const auto& l) {
    return l[2].rfind("Erro ao baixar o arquivo c-grande.txt", 0) == 0;
  });
  ASSERT_NE(grande, log.end());
  // The size file is limit plus one, so the message reports one byte over.
  EXPECT_EQ(grande->at(2), "Erro ao baixar o arquivo c-grande.txt\rO arquivo c-grande.txt tem " +
                               std::to_string(ARQUIVO_TAMANHO_MAXIMO_PADRAO + 1) +
                               " bytes, mais que o limite de " +
                               std::to_string(ARQUIVO_TAMANHO_MAXIMO_PADRAO) +
                               " bytes (TAMANHO_MAXIMO_ARQUIVO): não foi baixado");
  // All eight names, including the directory and the dangling link, remain after both reads.
  EXPECT_EQ(std::distance(fs::directory_iterator(pedidos), fs::directory_iterator()), 8)
      << "the files stay on the server";
}

// An order file the shop is still writing (it grows between the size the connector asks and
// the transfer) is not read in that run: one line says so and the file stays on the server;
// the next run reads it whole.
TEST_F(LocaWebPedidos, AFileThatGrowsWhileItIsFetchedIsReadInTheNextRun) {
  const std::string inteiro = TArquivoPedido().Com(0, "CODIGOPEDIDO: 5101").Bytes();
  // The server holds only half the file when the connector asks for its size; the listener below
  // rewrites it whole on RETR.
  const std::string metade = inteiro.substr(0, inteiro.size() / 2);
  Pedido("a-5101.txt", metade);
  Pedido("b-5102.txt", TArquivoPedido().Com(0, "CODIGOPEDIDO: 5102").Bytes());
  std::atomic<bool> crescer{true};
  // The callback receives each command text; while crescer is set, a RETR of a-5101.txt rewrites
  // the file whole, so the bytes transferred differ from the size asked before.
  TEscutaFtp escuta(std::stoi(EnvLocaWeb("VARNHOLT_TEST_FTP_PORT")), [&](const std::string& c) {
    if (crescer && c == "RETR a-5101.txt") Pedido("a-5101.txt", inteiro);
  });
  // Pointing the PORT parameter at the listener makes the connector's FTP commands pass through
  // it.
  TrocarParametro("PORT", std::to_string(escuta.Porta));
  // A new connector on each call, as in a separate task run.
  const auto numeros = [&] {
    const auto lidos = Conector()->getPedidos(TAREFA);
    std::vector<int64_t> n;
    for (const auto& p : *lidos) n.push_back(p->NumSite);
    std::sort(n.begin(), n.end());
    return n;
  };

  // The first run refuses the grown file and reads only 5102, leaving one log line.
  EXPECT_EQ(numeros(), std::vector<int64_t>{5102});
  const auto log = LogCompleto(TAREFA);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0][0], "N");
  EXPECT_EQ(log[0][2], "Erro ao baixar o arquivo a-5101.txt\rO arquivo a-5101.txt mudou de "
                       "tamanho durante o download (" +
                           std::to_string(metade.size()) + " bytes no início, " +
                           std::to_string(inteiro.size()) +
                           " recebidos): o download foi descartado e o arquivo será baixado de "
                           "novo na próxima execução");
  // The discarded download does not remove the file, which now holds the whole order.
  EXPECT_EQ(TLocaWebFixture::Ler(remota / "exp_pedidos" / "a-5101.txt"), inteiro)
      << "the file stays";

  // Stopping the growth lets the next run read 5101 whole; the log stays at its one line.
  crescer = false;
  EXPECT_EQ(numeros(), (std::vector<int64_t>{5101, 5102}));
  EXPECT_EQ(LogCompleto(TAREFA).size(), 1u);
  // The file's size is asked once per run, two runs in all.
  EXPECT_EQ(VezesNoTexto(escuta.Enviados(), "SIZE a-5101.txt\r\n"), 2u) << "one per run";
}

// The download limit is the store parameter TAMANHO_MAXIMO_ARQUIVO (bytes), for each file:
// set just above the order files, below a larger one and below the folder's listing, the
// listing is read, the larger file is named with its size and the parameter once per run and
// never read, the others are imported. A value that is not a positive whole number stops the
// connector with a message naming the parameter.
TEST_F(LocaWebPedidos, TheDownloadLimitIsAStoreParameter) {
  const std::string pequeno = TArquivoPedido().Bytes();
  // The long name tails push the folder listing past the limit; files are added until their tails
  // total 2 times pequeno, so with a 1000-byte pequeno the loop stops after 10 files.
  const std::string cauda(200, 'n');  // long names: the listing passes the limit
  std::vector<int64_t> esperados;
  // Odd order numbers keep 5002 free for the larger file.
  for (int n = 5001; esperados.size() * cauda.size() < 2 * pequeno.size(); n += 2) {
    Pedido(std::to_string(n) + "-" + cauda + ".txt",
           TArquivoPedido().Com(0, "CODIGOPEDIDO: " + std::to_string(n)).Bytes());
    esperados.push_back(n);
  }
  // About twice the small file's size, and so over the limit set below.
  const std::string grande =
      TArquivoPedido().Com(0, "CODIGOPEDIDO: 5002").Bytes() + std::string(pequeno.size(), ' ');
  Pedido("5002-grande.txt", grande);
  const fs::path caminhoGrande = remota / "exp_pedidos" / "5002-grande.txt";
  // Sets only the access time, to a fixed past value; the stat below finds it unchanged when the
  // server never read the file.
  const timespec antigo[2] = {{978307200, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, caminhoGrande.c_str(), antigo, 0), 0);
  // The blanks around the value show that padding is accepted.
  ParametroLoja("TAMANHO_MAXIMO_ARQUIVO", " " + std::to_string(pequeno.size() + 1) + " ");
  for (int leitura = 0; leitura < 2; ++leitura) {
    const auto lidos = Conector()->getPedidos(TAREFA);
    ASSERT_TRUE(lidos);
    std::vector<int64_t> numeros;
    for (const auto& p : *lidos) numeros.push_back(p->NumSite);
    std::sort(numeros.begin(), numeros.end());
    EXPECT_EQ(numeros, esperados) << "read " << leitura;
  }
  const std::string linha = "N|0|Erro ao baixar o arquivo 5002-grande.txt\rO arquivo "
                            "5002-grande.txt tem " +
                            std::to_string(grande.size()) + " bytes, mais que o limite de " +
                            std::to_string(pequeno.size() + 1) +
                            " bytes (TAMANHO_MAXIMO_ARQUIVO): não foi baixado";
  // The larger file is named exactly once per run, two lines for two runs, and no other line is
  // logged.
  EXPECT_EQ(Log(TAREFA), (std::vector<std::string>{linha, linha}));
  struct stat st {};
  ASSERT_EQ(stat(caminhoGrande.c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, antigo[0].tv_sec) << "the server read the larger file";

  // Zero, a negative number, letters, a fraction and a value too large for the limit each make
  // Conector() raise; ADD_FAILURE catches a value that is accepted.
  for (const std::string valor : {"0", "-5", "abc", "1.5", "99999999999999999999999"}) {
    TrocarParametro("TAMANHO_MAXIMO_ARQUIVO", valor);
    try {
      Conector();
      ADD_FAILURE() << valor;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "O parâmetro TAMANHO_MAXIMO_ARQUIVO da loja vale '" + valor +
                                 "': informe um número inteiro positivo de bytes (33554432 "
                                 "quando vazio)");
    }
  }
  // Empty: the default limit, which every file is under.
  TrocarParametro("TAMANHO_MAXIMO_ARQUIVO", "");
  Conector()->getPedidos(TAREFA);
  const std::vector<std::string> log = Log(TAREFA);
  // Only the two lines from the earlier runs mention the parameter: with the default limit, the
  // larger file is read.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) {
                            return l.find("TAMANHO_MAXIMO_ARQUIVO") != std::string::npos;
                          }),
            2)
      << ::testing::PrintToString(log);
}

}  // namespace
