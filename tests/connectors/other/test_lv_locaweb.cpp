// The LocaWeb FTP connector (store 11) on the real FTP and Firebird test servers: the FTP
// client's folder, list, get and in-memory put; construction; the stock file and the product
// files byte by byte, their acknowledgements and failures, in process and as task runs.
#include <clocale>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uFtpClient.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "model/uUsuario.h"
#include "model/uVORNCliente.h"
#include "model/uVORNFabricante.h"
#include "uLocaWebFixture.h"
#include "uTestHttpServer.h"

namespace {

namespace fs = std::filesystem;

// The byte-order mark that every uploaded stock and product file is expected to start with. A
// stock list with no line to write still yields a file holding just these bytes.
constexpr const char* BOM = "\xEF\xBB\xBF";
// A password other than the configured one. Each construction case checks that neither this one
// nor the real one shows up in a message or a task log.
constexpr const char* SENHA_ERRADA = "Errada#Senha-77";
// The task log's second line must start with this text, followed by the case's own message start,
// when the connector cannot be built.
constexpr const char* FALHA_CRIAR = "N|0|Erro ao criar Loja virtual com a messagem: \r\r";

// Formatting must not follow the process locale: the tests run under Brazilian settings.
class LocaleBrasileiro {
public:
  // setlocale with nullptr only queries the current name. The name is copied into a string because
  // the returned pointer may be overwritten by the next setlocale call.
  LocaleBrasileiro() : FAnterior(std::setlocale(LC_ALL, nullptr)) {
    // A missing locale records a failure, but the test goes on under the previous locale. The
    // point-versus-comma expectations are then not really exercised.
    if (!std::setlocale(LC_ALL, "pt_BR.UTF-8")) ADD_FAILURE() << "no pt_BR.UTF-8 locale";
  }
  // Restores the saved locale, so later tests in the same process do not run under the Brazilian
  // settings.
  ~LocaleBrasileiro() { std::setlocale(LC_ALL, FAnterior.c_str()); }

private:
  std::string FAnterior;
};

// Inputs for the Produto builder. Tests use designated initializers to set only the fields a case
// cares about and keep these defaults for the rest.
struct TDadosProduto {
  int ProCod = 1;
  // Cases expect codes of zero or below to be left out of the stock file, yet such products still
  // get a product file.
  int Codigo = 0;  // store-side code
  std::string Nome = "PRODUTO";
  double Disp = 0;
  bool Disponivel = true;
  double Preco = 0;
  // The queue row id the product carries. Tests queue a Fila row with the same number so that
  // FilaRestante can show whether the connector acknowledged it.
  int UpLoja = 0;
};

// A group with code 4 and a manufacturer named ACME are always attached, since both appear in the
// product file. Tests that need them missing or changed alter the returned object.
std::unique_ptr<TProduto> Produto(const TDadosProduto& d) {
  auto p = std::make_unique<TProduto>();
  p->SetProCod(d.ProCod);
  p->SetCodigoLojaVirtual(d.Codigo);
  p->SetProNome(d.Nome);
  p->SetProDisp(d.Disp);
  p->SetDisponivel(d.Disponivel);
  p->SetPreco(d.Preco);
  p->Setuploja_id(d.UpLoja);
  auto g = std::make_unique<TGrupo>();
  g->SetGruCod(4);
  p->SetGrupo(std::move(g));
  auto f = std::make_unique<TFabricante>();
  f->SetFabNome("ACME");
  p->SetFabricante(std::move(f));
  return p;
}

// Puts CR LF after each line, the last one included, behind the BOM. For example {"a","b"} gives
// BOM + "a\r\nb\r\n", and an empty vector gives the BOM alone.
std::string ComBom(const std::vector<std::string>& pLinhas) {
  std::string s = BOM;
  for (const auto& l : pLinhas) s += l + "\r\n";
  return s;
}

// Uses the connector's own naming for today's stock file, so expectations do not hard-code a date
// format.
std::string Hoje() { return TLvLocaWebFTP::NomeArquivoEstoque(Date()); }

// A product file: lines 1 to 8 as given, then the fixed lines around the manufacturer and
// the reference.
std::string ArquivoProduto(std::vector<std::string> pCabeca, const std::string& pFabricante,
                           const std::string& pRef) {
  std::vector<std::string> l = std::move(pCabeca);
  l.insert(l.end(), 5, "0");
  l.push_back(pFabricante);
  l.insert(l.end(), 4, "0");
  l.push_back("");  // 19
  l.push_back("0");
  l.push_back(pRef);
  // resize pads with empty strings up to 39 lines. A head of any length other than eight would
  // shift the manufacturer and reference lines.
  l.resize(39);
  return ComBom(l);
}

// Sorting matters because the standard leaves directory iteration order unspecified.
std::vector<std::string> Nomes(const fs::path& pPasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pPasta)) nomes.push_back(e.path().filename());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

bool TemLinha(const std::vector<std::string>& pLog, const std::string& pInicio) {
  // rfind starting at position 0 can only match at the start, so this tests whether any log line
  // begins with pInicio.
  return std::any_of(pLog.begin(), pLog.end(),
                     [&](const std::string& l) { return l.rfind(pInicio, 0) == 0; });
}

class LocaWeb : public TLocaWebFixture {
protected:
  // Returns the exception text from building a connector, or an empty string if building succeeds,
  // so each case can compare messages.
  std::string FalhaAoCriar() {
    try {
      Conector();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  }
  // Where today's stock file lands in the server's local folder.
  fs::path Estoque() { return remota / "imp_estoque" / Hoje(); }

  // --- the ERP side of the task runs ---------------------------------------------------

  void EmpresaERP() {
    // Manufacturer 1 named ACME and web group 4 match the Produto defaults. That lets the task-run
    // files line up with the in-process expectations.
    erp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD) values ('Empresa', 'N', "
             "'12.345.678/0001-90', 1)");
    erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (1, 'ACME')");
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (4, 'Papelaria', "
             "'N', 1)");
    Parametro(9001, 9, "TABELA", "1");
  }
  // A product of group 4 and manufacturer 1, with its PRODUTO_LOJA row of store 11 when
  // pCodigo or pCodigoTexto is given.
  void ProdutoERP(int pProCod, const std::string& pNome, double pDisp, double pPreco,
                  std::optional<int> pCodigo, std::optional<std::string> pCodigoTexto = {}) {
    // PRODISP and PROATU both take :D. Cost 1.25 and weights 0.5 and 0.75 are fixed, and they
    // reappear in the task-run product files as "1.25", "0.5" and "0.75".
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText(
        "insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROUNI, PRODISP, "
        "PROATU, PROTAB1, PROCUSTO, PROPESO, PROPESOBRU, PROFAB, PROGRU, BLOQVEN) values (:P, "
        ":N, 'N', 1, :R, 'UN', :D, :D, :T, 1.25, 0.5, 0.75, 1, 4, 'N')");
    cmd->SetParam("P", pProCod);
    cmd->SetParam("N", pNome);
    cmd->SetParam("R", "REF-" + std::to_string(pProCod));
    cmd->SetParam("D", pDisp);
    cmd->SetParam("T", pPreco);
    cmd->ExecuteCommand();
    // Without either code there is no PRODUTO_LOJA row at all, which is what "FORA DA LOJA" in the
    // task-run test relies on.
    if (!pCodigo && !pCodigoTexto) return;
    ICommandPtr naLoja = erpConn->CreateCommand();
    naLoja->SetCommandText("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO, "
                           "AQ_LOJAVIRTUAL_CODIGO_STRING) values (:P, 11, :C, :T)");
    naLoja->SetParam("P", pProCod);
    // An absent code is bound as a default-constructed Variant. The task-run test later reads
    // product 2's text column back as empty.
    naLoja->SetParam("C", pCodigo ? Variant(*pCodigo) : Variant());
    naLoja->SetParam("T", pCodigoTexto ? Variant(*pCodigoTexto) : Variant());
    naLoja->ExecuteCommand();
  }
};

// --- the FTP client -----------------------------------------------------------------------

TEST_F(LocaWeb, TheFtpClientListsGetsAndPutsBytesUnchangedAndClimbsBack) {
  // Uses the connector's host, port and user but drives the client directly, checking folder
  // moves, list, get and put on their own.
  TFtpClient ftp;
  ftp.Host = EnvLocaWeb("VARNHOLT_TEST_FTP_HOST");
  ftp.Port = std::stoi(EnvLocaWeb("VARNHOLT_TEST_FTP_PORT"));
  ftp.Username = EnvLocaWeb("VARNHOLT_TEST_FTP_USER");
  ftp.Password = Senha;
  ftp.Connect();
  ftp.ChangeDir(pasta);
  ftp.ChangeDir("imp_estoque");
  // A BOM, CR LF, a lone LF and CR, a NUL and high bytes: binary transfers keep them all.
  std::string bytes = std::string(BOM) + "a\r\nb\nc\r" + std::string(1, '\0') + "\xFF\x80\r\n";
  // Appends 20000 bytes stepping by 7 modulo 256. Since 7 and 256 share no factor, i from 0 to 255
  // alone yields every byte value.
  for (int i = 0; i < 20000; ++i) bytes += static_cast<char>(i * 7 % 256);
  ftp.PutStream(bytes, "um.txt");
  EXPECT_EQ(Ler(remota / "imp_estoque" / "um.txt"), bytes);
  ftp.PutStream("curto", "um.txt");  // replaces
  EXPECT_EQ(Ler(remota / "imp_estoque" / "um.txt"), "curto");
  // An empty put still creates the file.
  ftp.PutStream("", "vazio.txt");
  EXPECT_EQ(Ler(remota / "imp_estoque" / "vazio.txt"), "");
  Gravar(remota / "imp_estoque" / "dois.txt", bytes);
  EXPECT_EQ(ftp.Get("dois.txt"), bytes);
  std::vector<std::string> nomes = ftp.List();
  std::sort(nomes.begin(), nomes.end());
  EXPECT_EQ(nomes, (std::vector<std::string>{"dois.txt", "um.txt", "vazio.txt"}));
  // A missing file, or a name reaching outside the current folder, throws on get, and on put as
  // well.
  EXPECT_THROW(ftp.Get("falta.txt"), Exception);
  EXPECT_THROW(ftp.Get("../imp_produtos"), Exception);
  EXPECT_THROW(ftp.PutStream("x", "../fora.txt"), Exception);

  // Up one level, then relative folders resolve from there, on the same connection.
  ftp.ChangeDirUp();
  // One level up from imp_estoque, the listing holds exactly the three working folders.
  nomes = ftp.List();
  std::sort(nomes.begin(), nomes.end());
  EXPECT_EQ(nomes, (std::vector<std::string>{"exp_pedidos", "imp_estoque", "imp_produtos"}));
  ftp.ChangeDir("imp_produtos");
  ftp.PutStream("p", "p.txt");
  EXPECT_EQ(Ler(remota / "imp_produtos" / "p.txt"), "p");
  ftp.ChangeDirUp();
  // Two levels up from imp_produtos is the level where the test folder itself is listed.
  ftp.ChangeDirUp();
  nomes = ftp.List();
  EXPECT_NE(std::find(nomes.begin(), nomes.end(), pasta), nomes.end());
  EXPECT_THROW(ftp.ChangeDir("nao_existe"), Exception);
  ftp.ChangeDir(pasta);  // a failed change left the folder as it was
  // Three entries confirm the client is back inside the test folder.
  EXPECT_EQ(ftp.List().size(), 3u);

  // From an absolute folder, up goes to its parent, still absolute.
  ftp.ChangeDir("/" + pasta + "/imp_produtos");
  EXPECT_EQ(ftp.Get("p.txt"), "p");
  ftp.ChangeDirUp();
  ftp.ChangeDir("imp_estoque");
  // Up from the absolute imp_produtos and then down by a relative name reaches its sibling folder.
  EXPECT_EQ(ftp.Get("dois.txt"), bytes);
}

// --- construction -------------------------------------------------------------------------

TEST_F(LocaWeb, EachConstructionFailureGivesItsMessageAndFailsTheTaskRun) {
  const std::string porta = EnvLocaWeb("VARNHOLT_TEST_FTP_PORT");
  const std::string conectar = "Erro ao connectar no FTP com a menssagem: \r";
  const std::string parametros = "Erro ao ler parametros de configuração da Loja LocaWeb Via FTP.";
  const std::string pastaFtp = "erro ao selecionar a pasta no ftp \r";
  // For each case the store parameters are rebuilt from scratch and one is broken. The message is
  // then checked for its start, a piece it contains, an exact text for parameter errors, and the
  // absence of any password.
  const struct {
    const char* Caso;
    std::function<void()> Preparar;
    std::string Inicio;  // the message starts so
    std::string Contem;  // and holds this
  } casos[] = {
      {"PORT missing: port 21", [&] { ApagarParametro("PORT"); }, conectar, ":21)"},
      {"PORT empty: port 21", [&] { TrocarParametro("PORT", ""); }, conectar, ":21)"},
      {"PORT not a whole number", [&] { TrocarParametro("PORT", "21a"); }, parametros, ""},
      {"PORT out of range", [&] { TrocarParametro("PORT", "70000"); }, parametros, ""},
      {"a wrong password", [&] { TrocarParametro("PASSWORD", SENHA_ERRADA); }, conectar,
       "Erro de FTP ao conectar"},
      {"nobody listening", [&] { TrocarParametro("PORT", std::to_string(UnusedLocalPort())); },
       conectar, "Erro de FTP ao conectar"},
      {"PATH not on the server", [&] { TrocarParametro("PATH", pasta + "_falta"); }, pastaFtp,
       "Erro de FTP ao mudar para a pasta"},
      {"PATH missing", [&] { ApagarParametro("PATH"); }, pastaFtp, "PATH"},
  };
  Parametro(9001, 9, "TABELA", "1");  // the stock operation is built before the connector
  // Each case runs its own task, numbered from 61 upwards, so each has a separate log.
  int tarefa = 60;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Clearing all store parameters keeps one case's change out of the next case.
    loja.Exec("delete from PARAMETROS_LOJAS");
    ParametroLoja("HOST", EnvLocaWeb("VARNHOLT_TEST_FTP_HOST"));
    ParametroLoja("USERNAME", EnvLocaWeb("VARNHOLT_TEST_FTP_USER"));
    ParametroLoja("PASSWORD", Senha);
    ParametroLoja("PORT", porta);
    ParametroLoja("PATH", pasta);
    c.Preparar();
    const std::string mensagem = FalhaAoCriar();
    // This is a prefix check. An empty Contem always matches, and those cases instead get the
    // exact comparison below.
    EXPECT_EQ(mensagem.rfind(c.Inicio, 0), 0u) << mensagem;
    EXPECT_NE(mensagem.find(c.Contem), std::string::npos) << mensagem;
    // Parameter-read failures carry no detail, so the whole message must equal the fixed text.
    if (c.Inicio == parametros) {
      EXPECT_EQ(mensagem, parametros);
    }
    EXPECT_EQ(mensagem.find(Senha), std::string::npos) << mensagem;
    EXPECT_EQ(mensagem.find(SENHA_ERRADA), std::string::npos) << mensagem;

    Tarefa(++tarefa, 1);
    const auto [codigo, saida] = Rodar(tarefa);
    // A connector that cannot be built still ends the run with exit code 0. The failure shows only
    // in the log.
    EXPECT_EQ(codigo, 0) << saida;
    const auto log = Log(tarefa);
    ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[1].rfind(FALHA_CRIAR + c.Inicio, 0), 0u) << log[1];
    // Both lookups are concatenated, so the check passes only when neither reports an exposed
    // password.
    EXPECT_EQ(SenhaExposta(tarefa) + SenhaExposta(tarefa, SENHA_ERRADA), "");
  }
}

TEST_F(LocaWeb, AConnectorStaysInPathAndTheFixedAnswersAreGiven) {
  ILojaVirtualPtr lv = Conector();
  TList<TUsuario> usuarios;
  TList<TGrupo> grupos;
  TList<TSubGrupo> subgrupos;
  TList<TVORNFabricante> fabricantes;
  TList<TVORNCliente> clientes;
  TList<TProduto> produtos;
  TList<TPedido> pedidos;
  // Each unsupported update must throw its own fixed text. A call that returns normally fails the
  // test.
  const struct {
    std::function<void()> Chamar;
    const char* Mensagem;
  } casos[] = {
      {[&] { lv->AtualizarClientes(clientes, TAREFA); }, "Não Implementado"},
      {[&] { lv->AtualizarFabricantes(fabricantes, TAREFA); },
       "Função não implementada para esta loja"},
      {[&] { lv->AtualizarSubGrupos(subgrupos, TAREFA); },
       "Função não implementada para esta loja"},
      {[&] { lv->AtualizarGrupos(grupos, TAREFA); },
       "Função de Atualização de Grupos não implementada para esta loja"},
      {[&] { lv->AtualizarUsuario(usuarios, TAREFA); },
       "Função ainda não implementada para esta loja"},
  };
  for (const auto& c : casos) {
    try {
      c.Chamar();
      ADD_FAILURE() << "no error: " << c.Mensagem;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Mensagem);
    }
  }
  produtos.push_back(Produto({.ProCod = 1, .Codigo = 5}));
  // Images and orders are accepted without writing any log line.
  lv->AtualziarImagens(produtos, TAREFA);
  lv->AtualizarPedidos(pedidos, TAREFA);
  EXPECT_TRUE(Log(TAREFA).empty());

  // Each send goes down into its folder and back: two sends in a row land where they should.
  lv->AtualizarProdutos(produtos, TAREFA);
  // A stock send between two product sends checks that each send returns to PATH. Otherwise the
  // second product send would look for imp_produtos in the wrong folder.
  lv->AtualizarEstoque(produtos, TAREFA);
  lv->AtualizarProdutos(produtos, TAREFA);
  // The product file is named after ProCod padded to six digits, so product 1 gives 000001.txt.
  EXPECT_TRUE(fs::exists(remota / "imp_produtos" / "000001.txt"));
  EXPECT_TRUE(fs::exists(Estoque()));
  EXPECT_EQ(Log(TAREFA), (std::vector<std::string>{"S|0|Operação realizada com sucesso!",
                                                   "S|0|Estoque enviado com Sucesso!",
                                                   "S|0|Operação realizada com sucesso!"}));
}

// --- the stock file -----------------------------------------------------------------------

TEST_F(LocaWeb, TheStockFileIsByteExactAndEveryProductIsAcknowledged) {
  LocaleBrasileiro locale;
  // Line layout is code, name, stock, empty, 1 or 0 for availability, empty, price, with numbers
  // using a point even under this locale. Stock keeps up to four decimals (1.23456 gives 1.2346,
  // 15 stays 15). Price keeps two (2.675 gives 2.68). Each CR or LF in a name becomes a space.
  const struct {
    TDadosProduto Produto;
    const char* Linha;  // nullptr: left out of the file
  } casos[] = {
      {{.ProCod = 1, .Codigo = 812, .Nome = "CANETA AZUL", .Disp = 15, .Preco = 2.5},
       "Produto:812|CANETA AZUL|15||1||2.50|"},
      {{.ProCod = 2, .Codigo = 9, .Nome = "LÁPIS", .Disp = 15.25, .Preco = 10},
       "Produto:9|LÁPIS|15.25||1||10.00|"},
      {{.ProCod = 3, .Codigo = 10, .Nome = "BORRACHA", .Disp = 1.23456, .Preco = 0.5},
       "Produto:10|BORRACHA|1.2346||1||0.50|"},
      {{.ProCod = 4,
        .Codigo = 11,
        .Nome = "CLIPE",
        .Disp = 0,
        .Disponivel = false,
        .Preco = 1234.5},
       "Produto:11|CLIPE|0||0||1234.50|"},
      {{.ProCod = 5, .Codigo = 0, .Nome = "SEM CODIGO", .Disp = 3}, nullptr},
      {{.ProCod = 6, .Codigo = -1, .Nome = "NEGATIVO", .Disp = 3}, nullptr},
      // A line break in a value would shift the layout.
      {{.ProCod = 7, .Codigo = 12, .Nome = "DUAS\r\nLINHAS", .Disp = 2.675, .Preco = 2.675},
       "Produto:12|DUAS  LINHAS|2.675||1||2.68|"},
      // Listed twice (two queue rows): two lines.
      {{.ProCod = 1, .Codigo = 812, .Nome = "CANETA AZUL", .Disp = 14, .Preco = 2.5},
       "Produto:812|CANETA AZUL|14||1||2.50|"},
  };
  TList<TProduto> lista;
  std::vector<std::string> esperadas;
  // Queue rows start at 101. Each case gets its own row, and its product carries that id, so
  // product 1, listed twice, has rows 101 and 108.
  int fila = 100;
  for (const auto& c : casos) {
    TDadosProduto d = c.Produto;
    d.UpLoja = ++fila;
    Fila(fila, "ESTOQUE", std::to_string(d.ProCod));
    lista.push_back(Produto(d));
    // Products without a positive code add no expected line. They are still queued, and the final
    // check shows their rows acknowledged too.
    if (c.Linha) esperadas.push_back(c.Linha);
  }
  Fila(200, "ESTOQUE", "1");      // queued after the read: stays
  Fila(201, "ESTOQUE", "3", 12);  // another store's row
  // Lines follow the list order, duplicates included.
  Conector()->AtualizarEstoque(lista, TAREFA);

  const std::string arquivo = Ler(Estoque());
  EXPECT_EQ(arquivo, ComBom(esperadas));
  EXPECT_EQ(Nomes(remota / "imp_estoque"), std::vector<std::string>{Hoje()});
  const auto log = LogCompleto(TAREFA);
  ASSERT_EQ(log.size(), 1u);
  // Log rows come split into fields: 0 is the status, 2 the message and 3 the uploaded file text.
  EXPECT_EQ(log[0][0] + "|" + log[0][2], "S|Estoque enviado com Sucesso!");
  EXPECT_EQ(log[0][3], arquivo);
  // Row 200 was never in the list and row 201 is for store 12, so only those two remain.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"200:-", "201:-"}));
}

TEST_F(LocaWeb, AListWithNoStoreCodesUploadsAByteOrderMarkOnlyAndAcknowledgesAll) {
  TList<TProduto> lista;
  lista.push_back(Produto({.ProCod = 1, .Codigo = 0, .UpLoja = 101}));
  lista.push_back(Produto({.ProCod = 2, .Codigo = 0, .UpLoja = 102}));
  Fila(101, "ESTOQUE", "1");
  Fila(102, "ESTOQUE", "2");
  Conector()->AtualizarEstoque(lista, TAREFA);
  // With no line to write, the upload still happens and holds the BOM alone, and both rows are
  // acknowledged.
  EXPECT_EQ(Ler(Estoque()), BOM);
  EXPECT_EQ(Log(TAREFA), (std::vector<std::string>{"S|0|Estoque enviado com Sucesso!"}));
  EXPECT_TRUE(FilaRestante().empty());

  TList<TProduto> vazia;
  // An empty list logs its own success text instead of the sent text.
  Conector()->AtualizarEstoque(vazia, TAREFA);
  EXPECT_EQ(Log(TAREFA).back(), "S|0|Não houve mudança de estoque");
}

TEST_F(LocaWeb, ASecondRunOnOneDayKeepsTheLinesOfProductsItDoesNotCarry) {
  ILojaVirtualPtr lv = Conector();
  TList<TProduto> primeira;
  primeira.push_back(Produto({.ProCod = 1, .Codigo = 1, .Nome = "A", .Disp = 1}));
  primeira.push_back(Produto({.ProCod = 2, .Codigo = 2, .Nome = "B", .Disp = 2}));
  lv->AtualizarEstoque(primeira, TAREFA);
  TList<TProduto> segunda;
  segunda.push_back(Produto({.ProCod = 2, .Codigo = 2, .Nome = "B", .Disp = 7}));
  segunda.push_back(Produto({.ProCod = 3, .Codigo = 3, .Nome = "C", .Disp = 3}));
  // A fresh connector on the same day reads today's file back. B's line takes the new stock of 7,
  // A's line is kept, and C is appended, giving A, B, C.
  Conector()->AtualizarEstoque(segunda, TAREFA);
  const std::string esperado =
      ComBom({"Produto:1|A|1||1||0.00|", "Produto:2|B|7||1||0.00|", "Produto:3|C|3||1||0.00|"});
  EXPECT_EQ(Ler(Estoque()), esperado);
  EXPECT_EQ(LogCompleto(TAREFA).back()[3], esperado);

  // Another day's file is not today's: it is left alone, and today's starts afresh.
  fs::remove(Estoque());
  // An older-dated file is neither read nor changed, so A does not return to today's file.
  Gravar(remota / "imp_estoque" / "01-01-2020.txt", ComBom({"Produto:1|A|1||1||0.00|"}));
  lv->AtualizarEstoque(segunda, TAREFA);
  EXPECT_EQ(Ler(Estoque()), ComBom({"Produto:2|B|7||1||0.00|", "Produto:3|C|3||1||0.00|"}));
  EXPECT_EQ(Ler(remota / "imp_estoque" / "01-01-2020.txt"), ComBom({"Produto:1|A|1||1||0.00|"}));
}

TEST_F(LocaWeb, AFailedStockSendIsLoggedAndAcknowledgesNothing) {
  TList<TProduto> lista;
  lista.push_back(Produto({.ProCod = 1, .Codigo = 5, .Nome = "A", .UpLoja = 101}));
  Fila(101, "ESTOQUE", "1");

  // No imp_estoque: the failure comes before the file.
  fs::remove_all(remota / "imp_estoque");
  ILojaVirtualPtr lv = Conector();
  lv->AtualizarEstoque(lista, TAREFA);
  auto log = LogCompleto(TAREFA);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0][0], "N");
  EXPECT_NE(log[0][2].find("Erro de FTP ao mudar para a pasta"), std::string::npos) << log[0][2];
  // Nothing was generated, so field 3 is empty and row 101 is not acknowledged.
  EXPECT_EQ(log[0][3], "");
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-"}));

  // Today's file unreadable (a folder of that name): nothing is replaced, and the connector
  // is back in PATH for the next send.
  fs::create_directories(Estoque());
  lv->AtualizarEstoque(lista, TAREFA);
  log = LogCompleto(TAREFA);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1][0], "N");
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-"}));
  // After two failed stock sends, a product send still writes into imp_produtos.
  lv->AtualizarProdutos(lista, TAREFA);
  EXPECT_TRUE(fs::exists(remota / "imp_produtos" / "000001.txt"));
}

// --- the product files --------------------------------------------------------------------

TEST_F(LocaWeb, EachProductFileHasItsThirtyNineLinesByteExact) {
  LocaleBrasileiro locale;
  auto caneta = Produto({.ProCod = 812,
                         .Codigo = 77,
                         .Nome = "CANETA AZUL",
                         .Disp = 15.25,
                         .Preco = 2.5,
                         .UpLoja = 101});
  caneta->SetProCusto(1.005);
  caneta->SetPeso(0.1234);
  caneta->SetPesoBruto(2);
  // Each CR or LF in the reference or manufacturer becomes a space: "REF 9" and "ACME S.A.".
  caneta->SetProRef("REF\n9");
  caneta->Fabricante->SetFabNome("ACME\rS.A.");
  auto zero = Produto({.ProCod = 7, .Codigo = 0, .Nome = "", .Disponivel = false, .UpLoja = 102});
  zero->Grupo->SetGruCod(0);
  zero->Fabricante->SetFabNome("");
  // A seven-digit ProCod is not cut: the file is 1234567.txt. This product has no queue row.
  auto longo = Produto({.ProCod = 1234567, .Codigo = 3, .Disp = 1.23456, .Preco = 0.5});
  TList<TProduto> lista;
  lista.push_back(std::move(caneta));
  lista.push_back(std::move(zero));
  lista.push_back(std::move(longo));
  Fila(101, "CADPRO", "812");
  Fila(102, "CADPRO", "7");
  Conector()->AtualizarProdutos(lista, TAREFA);

  const struct {
    const char* Nome;
    std::string Conteudo;
  } casos[] = {
      {"000812.txt",
       ArquivoProduto({"77", "4", "CANETA AZUL", "2.50|1.01", "0.123", "2", "15.25", "1"},
                      "ACME S.A.", "REF 9")},
      {"000007.txt", ArquivoProduto({"0", "0", "", "0.00|0.00", "0", "0", "0", "0"}, "", "")},
      {"1234567.txt",
       ArquivoProduto({"3", "4", "PRODUTO", "0.50|0.00", "0", "0", "1.235", "1"}, "ACME", "")},
  };
  const auto log = LogCompleto(TAREFA);
  // There is one log row per product in list order, which the loop relies on when it indexes the
  // log by case.
  ASSERT_EQ(log.size(), 3u);
  for (size_t i = 0; i < std::size(casos); ++i) {
    SCOPED_TRACE(casos[i].Nome);
    const std::string lido = Ler(remota / "imp_produtos" / casos[i].Nome);
    EXPECT_EQ(lido, casos[i].Conteudo);
    // 39 lines, each with CR LF, the last included, and no other line break.
    EXPECT_EQ(lido.rfind(BOM, 0), 0u);
    // 39 LF and 39 CR, matched with the ending check, mean exactly one CR LF per line.
    EXPECT_EQ(std::count(lido.begin(), lido.end(), '\n'), 39);
    EXPECT_EQ(std::count(lido.begin(), lido.end(), '\r'), 39);
    EXPECT_EQ(lido.substr(lido.size() - 2), "\r\n");
    EXPECT_EQ(log[i][0] + "|" + log[i][2], "S|Operação realizada com sucesso!");
    EXPECT_EQ(log[i][3], lido);
  }
  EXPECT_TRUE(FilaRestante().empty());

  TList<TProduto> vazia;
  Conector()->AtualizarProdutos(vazia, TAREFA);
  // An empty list logs its own text for "no changes".
  EXPECT_EQ(Log(TAREFA).back(), "S|0|Não houve alterações no Cadastro");
}

TEST_F(LocaWeb, AFailedProductKeepsItsRowsAndTheNextProductIsStillSent) {
  auto semGrupo = Produto({.ProCod = 9, .Codigo = 1, .UpLoja = 101});
  // Without a group, generating product 9's file fails before any upload.
  semGrupo->SetGrupo(nullptr);
  TList<TProduto> lista;
  lista.push_back(std::move(semGrupo));
  lista.push_back(Produto({.ProCod = 10, .Codigo = 2, .UpLoja = 102}));
  lista.push_back(Produto({.ProCod = 11, .Codigo = 3, .UpLoja = 103}));
  Fila(101, "CADPRO", "9");
  Fila(102, "CADPRO", "10");
  Fila(103, "CADPRO", "11");
  // The server cannot store a file where a folder of its name stands.
  fs::create_directories(remota / "imp_produtos" / "000010.txt");
  // Product 10's upload fails on the folder of the same name, but product 11 is still sent.
  Conector()->AtualizarProdutos(lista, TAREFA);

  const auto log = LogCompleto(TAREFA);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0][0] + "|" + log[0][2],
            "N|Erro ao gerar Binário do arquivo 000009.txt\rProduto sem grupo");
  EXPECT_EQ(log[1][0], "N");
  EXPECT_EQ(
      log[1][2].rfind("Erro ao enviar para FTP arquivo 000010.txt para ftp: \rErro de FTP", 0), 0u)
      << log[1][2];
  // The failed upload still logs the generated content, which begins with store code 2 and group
  // 4.
  EXPECT_EQ(log[1][3].rfind(BOM + std::string("2\r\n4\r\n"), 0), 0u);
  EXPECT_EQ(log[2][0] + "|" + log[2][2], "S|Operação realizada com sucesso!");
  EXPECT_FALSE(fs::exists(remota / "imp_produtos" / "000009.txt"));
  EXPECT_TRUE(fs::exists(remota / "imp_produtos" / "000011.txt"));
  // Rows 101 and 102 stay; only 103 was acknowledged.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-", "102:-"}));
}

TEST_F(LocaWeb, AMissingProductFolderReachesTheCaller) {
  fs::remove_all(remota / "imp_produtos");
  TList<TProduto> lista;
  lista.push_back(Produto({.ProCod = 1, .Codigo = 1}));
  ILojaVirtualPtr lv = Conector();
  // Unlike the stock send, a missing product folder throws out of the call and logs nothing.
  EXPECT_THROW(lv->AtualizarProdutos(lista, TAREFA), Exception);
  EXPECT_TRUE(Log(TAREFA).empty());
  lv->AtualizarEstoque(lista, TAREFA);  // still in PATH
  EXPECT_TRUE(fs::exists(Estoque()));
}

// --- task runs ----------------------------------------------------------------------------

TEST_F(LocaWeb, StockAndProductTasksWriteTheFilesAndClearTheirQueue) {
  EmpresaERP();
  // Product 1 has both codes, product 2 only a numeric code, product 3 only a text code, and
  // product 4 no store row.
  ProdutoERP(1, "CANETA AZUL", 15, 2.5, 812, "LW-812");
  ProdutoERP(2, "LÁPIS", 1.23456, 0.5, 813);
  ProdutoERP(3, "SÓ TEXTO", 4, 1, std::nullopt, "T-3");  // no numeric store code
  ProdutoERP(4, "FORA DA LOJA", 4, 1, std::nullopt);     // not in the store
  Fila(101, "ESTOQUE", "1");
  Fila(102, "ESTOQUE", "2");
  Fila(103, "ESTOQUE", "3");
  Fila(104, "ESTOQUE", "4");
  Fila(201, "CADPRO", "1");
  Fila(202, "CADPRO", "2");
  Parametro(9002, 9, "ENVIAR_PRECO_DE_CUSTO", "S");
  Tarefa(61, 1);
  Tarefa(62, 9);

  // Task 61 sends stock and task 62 sends products. Rodar returns the exit code and the output.
  auto [codigo, saida] = Rodar(61);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Ler(Estoque()),
            ComBom({"Produto:812|CANETA AZUL|15||1||2.50|", "Produto:813|LÁPIS|1.2346||1||0.50|"}));
  // The product with only a text code was listed and acknowledged though left out.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"104:-", "201:-", "202:-"}));
  const auto log = Log(61);
  EXPECT_NE(std::find(log.begin(), log.end(), "S|0|Estoque enviado com Sucesso!"), log.end())
      << ::testing::PrintToString(log);

  std::tie(codigo, saida) = Rodar(62);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_EQ(Ler(remota / "imp_produtos" / "000001.txt"),
            ArquivoProduto({"812", "4", "CANETA AZUL", "2.50|1.25", "0.5", "0.75", "15", "1"},
                           "ACME", "REF-1"));
  EXPECT_EQ(Ler(remota / "imp_produtos" / "000002.txt"),
            ArquivoProduto({"813", "4", "LÁPIS", "0.50|1.25", "0.5", "0.75", "1.235", "1"}, "ACME",
                           "REF-2"));
  // The product run acknowledged rows 201 and 202; row 104 stays, since product 4 has no store
  // row.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"104:-"}));
  // The empty store code leaves the stored text code alone.
  EXPECT_EQ(Linhas("select AQ_PROCOD, AQ_LOJAVIRTUAL_CODIGO_STRING from PRODUTO_LOJA where "
                   "AQ_AK_ID = 11 order by AQ_PROCOD"),
            (std::vector<std::string>{"1|LW-812", "2|", "3|T-3"}));
  EXPECT_EQ(SenhaExposta(61) + SenhaExposta(62), "");
}

// A product whose acknowledgement fails (the ERP refuses the queue row's delete) has that
// failure as its one line, though its file went up.
TEST_F(LocaWeb, AProductWhoseAcknowledgementFailsHasItsFailureLineOnly) {
  EmpresaERP();
  ProdutoERP(1, "CANETA", 1, 1, 812);
  Fila(201, "CADPRO", "1");
  Tarefa(62, 9);
  RecusarExclusaoDaFila();
  const auto [codigo, saida] = Rodar(62);
  EXPECT_EQ(codigo, 0) << saida;
  EXPECT_TRUE(fs::exists(remota / "imp_produtos" / "000001.txt"));
  // The log, without its first and last lines, must hold only the acknowledgement failure for row
  // 201. The row remains, now shown as 201:S.
  EXPECT_EQ(SoFalhasDeConfirmacao(LogSemInicioEFim(62), {"N|201|CADPRO 1"}), "");
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"201:S"}));
}

TEST_F(LocaWeb, TaskRunFailuresKeepTheQueueAndEndWithExitCodeZero) {
  EmpresaERP();
  ProdutoERP(1, "CANETA", 1, 1, 812);
  Fila(101, "ESTOQUE", "1");
  Fila(201, "CADPRO", "1");
  Tarefa(61, 1);
  Tarefa(62, 9);

  // With imp_estoque unwritable, the folder change succeeds but the upload fails, and no file
  // appears.
  SemEscrita(remota / "imp_estoque");
  auto [codigo, saida] = Rodar(61);
  EXPECT_EQ(codigo, 0) << saida;
  auto log = Log(61);
  EXPECT_TRUE(
      TemLinha(log, "N|0|Erro ao enviar arquivo de estoque para FTP Da Loja: \rErro de FTP"))
      << ::testing::PrintToString(log);
  EXPECT_FALSE(TemLinha(log, "S|0|Estoque enviado"));
  EXPECT_FALSE(fs::exists(Estoque()));

  // Without imp_produtos, the product task fails at the folder change and logs it under the
  // general operation prefix.
  fs::remove_all(remota / "imp_produtos");
  std::tie(codigo, saida) = Rodar(62);
  EXPECT_EQ(codigo, 0) << saida;
  log = Log(62);
  EXPECT_TRUE(TemLinha(log, "N|0|Erro ao executar operação: \r\rErro de FTP ao mudar para a pasta"))
      << ::testing::PrintToString(log);
  // Neither failed run acknowledged its row.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:-", "201:-"}));
  EXPECT_EQ(SenhaExposta(61) + SenhaExposta(62), "");
}

}  // namespace
