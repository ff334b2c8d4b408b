// The Tessaro (store 1) and Quillon (store 2) connectors, which write into the firms' own
// databases: a Firebird database and a MariaDB database of each test, the real ERP and
// integration databases, and real task runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "common/uException.h"
#include "connectors/other/uLvQuillon.h"
#include "connectors/other/uLvTessaro.h"
#include "data/uDBCommand.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "model/uUsuario.h"
#include "model/uVORNCliente.h"
#include "model/uVORNFabricante.h"
#include "support/uTarefaLojaFixture.h"
#include "support/uTestMySQL.h"

namespace {

// The firms' tables, small as the connectors need them.
constexpr const char* CADPRO_FIREBIRD =
    "create table CADPRO (PROCOD integer not null primary key, PRONOME varchar(20), "
    "PRODISP double precision)";
// Both firm databases get the same three tables, each in its own dialect, so a case can swap
// Firebird for MariaDB.
constexpr const char* CADPRO_MYSQL =
    "create table CADPRO (PROCOD int not null primary key, PRONOME varchar(20), "
    "PRODISP double)";
// A collection's id is the ERP group code; ativo holds 1 or 0 in the expected rows.
constexpr const char* COLECAO_FIREBIRD =
    "create table colecao (id integer not null primary key, nome varchar(60), ativo smallint)";
constexpr const char* COLECAO_MYSQL =
    "create table colecao (id int not null primary key, nome varchar(60), ativo tinyint)";
// Quillon's product table: ref, mensagem and colecao_id receive the ERP's PROREF, PROMSGPROMO and
// group code in the expected rows.
constexpr const char* PRODUTO_FIREBIRD =
    "create table produto (id integer not null primary key, nome varchar(120), "
    "estoque double precision, ref varchar(30), previsao varchar(30), mensagem varchar(255), "
    "colecao_id integer, ativo smallint)";
constexpr const char* PRODUTO_MYSQL =
    "create table produto (id int not null primary key, nome varchar(120), estoque double, "
    "ref varchar(30), previsao varchar(30), mensagem varchar(255), colecao_id int, "
    "ativo tinyint)";

// The message expected when the store's kind of database is unknown or not set.
constexpr const char* SEM_TIPO = "Configure o parametro tipo de base de dados";

// Selects which of the two firm databases a case uses.
enum class TBase { Firebird, MySQL };

// The rows of a query, each as its values joined by "|".
std::vector<std::string> LinhasDe(TDBConnection& pConn, const std::string& pSQL) {
  // Joins each row's values with "|", so the row (1, 'Caneta', 4.5) gives "1|Caneta|4.5"; the
  // values come from AsString, so the driver decides how numbers are formatted.
  std::vector<std::string> r;
  TDBCommand cmd(&pConn);
  cmd.SetCommandText(pSQL);
  for (const auto& row : cmd.ExecuteReader().Rows) {
    std::string l;
    for (size_t i = 0; i < row.size(); ++i) l += (i ? "|" : "") + row[i].AsString();
    r.push_back(l);
  }
  return r;
}

// Fixture for store 1, with a Firebird database and a MariaDB database of its own; each test
// points a store at one of them through Conexao.
class Firmas : public TTarefaLojaFixture {
protected:
  Firmas() : TTarefaLojaFixture(1, "varnholt-firmas-") {}

  void SetUp() override {
    TTarefaLojaFixture::SetUp();
    // The tables are created in both databases, so any case can use either one.
    for (const char* t : {CADPRO_FIREBIRD, COLECAO_FIREBIRD, PRODUTO_FIREBIRD}) firebird.Exec(t);
    for (const char* t : {CADPRO_MYSQL, COLECAO_MYSQL, PRODUTO_MYSQL}) mysql.Exec(t);
    // Store 1's operation-9 TABELA parameter is set to 1.
    Parametro(1, 9, "TABELA", "1");
    // Manufacturer 4 is the PROFAB that Produto gives every product.
    erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (4, 'ACME')");
    // Group 6 is open for sale, so its products are written as active.
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (6, 'Canetas "
             "Azuis', 'N', 1)");
    // Sold on the web but closed for sale: its products are written inactive.
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, NOTVENDA, B9_GRUWEB) values (7, 'AÇÃO', "
             "'S', 1)");
  }

  // The store's connection parameters for the firm's database of pBase.
  void Conexao(int pLoja, TBase pBase, const std::string& pSGBD) {
    // The parameter keys come in mixed case, "sgbd" and "Host", next to upper-case ones.
    const IConnectionParameterPtr p = pBase == TBase::Firebird ? firebird.Params() : mysql.Params();
    ParametroLoja("sgbd", pSGBD, pLoja);
    ParametroLoja("Host", p->GetHost(), pLoja);
    ParametroLoja("USERNAME", p->GetUser(), pLoja);
    ParametroLoja("PASSWORD", p->GetPassword(), pLoja);
    ParametroLoja("DATABASE", p->GetDataBase(), pLoja);
    // Only MariaDB gets a PORT; the Firebird connection goes without one.
    if (pBase == TBase::MySQL) ParametroLoja("PORT", std::to_string(p->getPort()), pLoja);
  }
  // Opens the test's own new connection to the firm database, to read back what the connector
  // wrote.
  std::unique_ptr<TDBConnection> Firma(TBase pBase) {
    return pBase == TBase::Firebird ? firebird.Connect() : mysql.Connect();
  }
  void ExecFirma(TBase pBase, const std::string& pSQL) {
    if (pBase == TBase::Firebird)
      firebird.Exec(pSQL);
    else
      mysql.Exec(pSQL);
  }

  // An ERP product of group pGrupo, queued for pLoja in pTabela as row 100 + code.
  void Produto(int pCodigo, const std::string& pNome, double pDisp, int pGrupo, int pLoja,
               const std::string& pTabela) {
    const std::string n = std::to_string(pCodigo);
    // Uses bound parameters rather than string concatenation, because names carry accents and one
    // case needs a name longer than the firm's column.
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText(
        "insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROUNI, PRODISP, "
        "PROTAB1, PROFAB, PROGRU, PROMSGPROMO) values (:C, :N, 'N', 1, :R, 'UN', :D, 1, 4, :G, "
        "'Leve 5')");
    cmd->SetParam("C", pCodigo);
    cmd->SetParam("N", pNome);
    // PROREF is "R" plus the code, so code 1 gives "R1", which Quillon writes into produto.ref.
    cmd->SetParam("R", "R" + n);
    cmd->SetParam("D", pDisp);
    cmd->SetParam("G", pGrupo);
    cmd->ExecuteCommand();
    // Links the product to store pLoja in PRODUTO_LOJA, using the product's own code as its store
    // code.
    erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO) values (" + n +
             ", " + std::to_string(pLoja) + ", " + n + ")");
    // The queue row id is 100 plus the code, so product 1 waits as row 101.
    Fila(100 + pCodigo, pTabela, n, pLoja);
  }

  // Drops the start and end lines, whose duration varies between runs, so logs compare exactly.
  std::vector<std::string> SemLimites(std::vector<std::string> pLog) {
    std::erase_if(pLog, [](const std::string& l) {
      return l == "S|0|Inicio" || l.rfind("S|0|Fim, Duração de ", 0) == 0;
    });
    return pLog;
  }

  TTestDatabase firebird;
  TTestMySQL mysql;
};

// --- construction ----------------------------------------------------------------------------

TEST_F(Firmas, TheSecondConnectionIsOfTheKindTheStoreNamesAndIsClosedWithTheConnector) {
  // One case per store and kind of database, with the kind written in varying case.
  const struct {
    const char* Caso;
    int Loja;
    TBase Base;
    const char* SGBD;
  } casos[] = {
      {"Tessaro, firebird in lower case", 1, TBase::Firebird, "firebird"},
      {"Tessaro on MariaDB", 1, TBase::MySQL, "MySQL"},
      {"Quillon, mysql in lower case", 2, TBase::MySQL, "mysql"},
      {"Quillon on Firebird", 2, TBase::Firebird, "FIREBIRD"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Clears the previous case's parameters before setting this case's.
    loja.Exec("delete from PARAMETROS_LOJAS");
    Conexao(c.Loja, c.Base, c.SGBD);
    auto firma = Firma(c.Base);
    // Counts the sessions on the firm database other than the one doing the counting.
    const std::string sql = c.Base == TBase::Firebird
                                ? "select count(*) from mon$attachments where "
                                  "mon$attachment_id <> current_connection"
                                : "select count(*) from information_schema.processlist where "
                                  "db = '" +
                                      mysql.Name() + "' and id <> connection_id()";
    const auto ligacoes = [&] { return LinhasDe(*firma, sql).at(0); };
    const std::string antes = ligacoes();
    {
      // The connector lives only inside this block, so leaving the block must close its
      // connection.
      std::unique_ptr<ILojaVirtual> conector;
      TDBConnection* segunda = nullptr;
      if (c.Loja == 1) {
        auto t = std::make_unique<TLvTessaro>(*lojaConn, *erpConn);
        // A raw pointer into the connector, valid only while conector is alive.
        segunda = &t->ConnectionTessaro();
        conector = std::move(t);
      } else {
        auto q = std::make_unique<TLvQuillon>(*lojaConn, *erpConn);
        segunda = &q->ConnectionQuillon();
        conector = std::move(q);
      }
      // The second connection's kind follows the store's SGBD, whatever its case.
      EXPECT_EQ(segunda->GetParameter()->GetTypeBase(),
                c.Base == TBase::Firebird ? TTypeBase::tbFirebird : TTypeBase::tbMySQL);
      // Reads the firm's CADPRO, empty here, through the connector's own connection to prove it
      // reached this database.
      EXPECT_EQ(LinhasDe(*segunda, "select count(*) from CADPRO"), (std::vector<std::string>{"0"}));
      // Building the connector opened exactly one more session.
      EXPECT_EQ(std::stoi(ligacoes()), std::stoi(antes) + 1);
    }
    // The server drops a closed session a moment after the client has left.
    std::string depois = ligacoes();
    // Polls up to 50 times at 100 ms intervals, about five seconds, for the count to fall back to
    // antes.
    for (int i = 0; i < 50 && depois != antes; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      depois = ligacoes();
    }
    EXPECT_EQ(depois, antes);
  }
}

// Each case builds TLvTessaro directly and then through a task run, checking each time that the
// reason shows and the password never does.
TEST_F(Firmas, BadParametersFailTheConstructionWithTheirReasonAndNoPassword) {
  const std::string senha = "Senha#Errada-9";
  const struct {
    const char* Caso;
    std::function<void()> Parametros;
    std::string Mensagem;  // held by the error
  } casos[] = {
      {"an unknown kind", [&] { Conexao(1, TBase::Firebird, "xyz"); }, SEM_TIPO},
      {"no kind", [&] {}, SEM_TIPO},
      // Refused before a connection of any kind is tried.
      {"a port that is no number",
       [&] {
         // The kind here is unknown, yet the expected message names the port and not the kind.
         Conexao(1, TBase::Firebird, "xyz");
         ParametroLoja("PORT", "abc", 1);
       },
       "O parâmetro PORT da loja 1 não é um número inteiro: abc"},
      {"a wrong password",
       [&] {
         // A real host and database with a wrong password, so the failure comes from the
         // connection attempt itself.
         ParametroLoja("SGBD", "FIREBIRD", 1);
         ParametroLoja("HOST", firebird.Host(), 1);
         ParametroLoja("USERNAME", "SYSDBA", 1);
         ParametroLoja("PASSWORD", senha, 1);
         ParametroLoja("DATABASE", firebird.Path(), 1);
       },
       "Não foi possível criar uma conexão com o Firebird"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Each case starts with no store parameters, log lines or tasks left from the previous one.
    loja.Exec("delete from PARAMETROS_LOJAS");
    loja.Exec("delete from LOGTAREFA");
    loja.Exec("delete from TAREFA");
    c.Parametros();
    std::string erro;
    try {
      TLvTessaro conector(*lojaConn, *erpConn);
    } catch (const Exception& e) {
      erro = e.Message();
    }
    // The message only needs to contain the reason, since it may carry more text around it.
    EXPECT_NE(erro.find(c.Mensagem), std::string::npos) << erro;
    EXPECT_EQ(erro.find(senha), std::string::npos) << erro;
    // The run logs the connector-creation failure, without the password.
    Tarefa(40, 9);
    Rodar(40);
    const auto log = Log(40);
    const auto linha = std::find_if(log.begin(), log.end(), [](const std::string& l) {
      // The run's failure line carries the construction message after this prefix.
      return l.rfind("N|0|Erro ao criar Loja virtual com a messagem: ", 0) == 0;
    });
    ASSERT_NE(linha, log.end()) << ::testing::PrintToString(log);
    EXPECT_NE(linha->find(c.Mensagem), std::string::npos) << *linha;
    for (const auto& l : log) EXPECT_EQ(l.find(senha), std::string::npos) << l;
    // The error log file written by the run must not hold the password either.
    EXPECT_EQ(Arquivo("erroLog.txt").find(senha), std::string::npos);
  }
}

// --- the writes, through real task runs -------------------------------------------------------

TEST_F(Firmas, EachSendWritesTheFirmsRowsAndAcknowledgesWhatCommitted) {
  // Each case sets up its data, runs one task for its store and operation, then compares the
  // firm's rows and the log without its start and end lines.
  const struct {
    const char* Caso;
    int Loja;
    TBase Base;
    int Operacao;
    std::function<void()> Dados;
    const char* Consulta;  // of the firm's database, after the run
    std::vector<std::string> Linhas;
    std::vector<std::string> Log;
  } casos[] = {
      {"Tessaro products: one updated, one appended",
       1,
       TBase::Firebird,
       9,
       [&] {
         // Row 1 already exists, so the send must update it; row 2 is new and must be appended.
         firebird.Exec("insert into CADPRO values (1, 'Antigo', 3)");
         Produto(1, "Caneta", 4.5, 6, 1, "CADPRO");
         // Tessaro keeps a negative stock as it is.
         Produto(2, "Lápis", -2, 6, 1, "CADPRO");
       },
       "select PROCOD, PRONOME, PRODISP from CADPRO order by PROCOD",
       {"1|Caneta|4.5", "2|Lápis|-2"},
       {"S|0|Produto códgio 1 Enviado com sucesso!", "S|0|Produto códgio 2 Enviado com sucesso!"}},
      {"Tessaro stock: a missing row is left alone",
       1,
       TBase::Firebird,
       1,
       [&] {
         // Stock operation 1 changes PRODISP only: row 1 keeps its old name and takes 7.5, while
         // product 3 has no row and gets neither a row nor a log line.
         firebird.Exec("insert into CADPRO values (1, 'Antigo', 3)");
         Produto(1, "Caneta", 7.5, 6, 1, "ESTOQUE");
         Produto(3, "Borracha", 9, 6, 1, "ESTOQUE");
       },
       "select PROCOD, PRONOME, PRODISP from CADPRO order by PROCOD",
       {"1|Antigo|7.5"},
       {"S|0|Produto códgio 1 com estoque atualizado para 7.5"}},
      {"Tessaro products on MariaDB",
       1,
       TBase::MySQL,
       9,
       [&] { Produto(1, "Caneta", 10, 6, 1, "CADPRO"); },
       "select PROCOD, PRONOME, PRODISP from CADPRO",
       {"1|Caneta|10"},
       {"S|0|Produto códgio 1 Enviado com sucesso!"}},
      {"Quillon collections in lower case",
       2,
       TBase::MySQL,
       5,
       [&] {
         // Collections come from group queue rows: the expected names are the group names in lower
         // case, and group 7, closed for sale, is written with ativo 0.
         Fila(106, "CADGRU", "6", 2);
         Fila(107, "CADGRU", "7", 2);
       },
       "select id, nome, ativo from colecao order by id",
       {"6|canetas azuis|1", "7|ação|0"},
       {}},
      {"Quillon products: an inactive group and negative stock",
       2,
       TBase::MySQL,
       9,
       [&] {
         // An existing product row 1 must be overwritten by the send.
         mysql.Exec("insert into produto (id, nome, ativo) values (1, 'Antigo', 1)");
         // The join in the query shows that each product's collection is written along with it.
         Produto(1, "Caneta", 4.5, 6, 2, "CADPRO");
         // Group 7 makes the product inactive, and its stock of -3 is written as 0.
         Produto(2, "Lápis", -3, 7, 2, "CADPRO");
       },
       "select p.id, p.nome, p.estoque, p.ref, p.mensagem, p.colecao_id, p.ativo, c.nome from "
       "produto p join colecao c on c.id = p.colecao_id order by p.id",
       {"1|Caneta|4.5|R1|Leve 5|6|1|canetas azuis", "2|Lápis|0|R2|Leve 5|7|0|ação"},
       {"S|0|Produto código 1 Enviado com sucesso!", "S|0|Produto código 2 Enviado com sucesso!"}},
      {"Quillon stock writes the product",
       2,
       TBase::MySQL,
       1,
       [&] { Produto(1, "Caneta", 8, 6, 2, "ESTOQUE"); },
       "select id, estoque, ativo from produto",
       {"1|8|1"},
       {"S|0|Produto código 1 Enviado com sucesso!"}},
      {"Quillon on Firebird",
       2,
       TBase::Firebird,
       9,
       [&] { Produto(1, "Caneta", 2, 7, 2, "CADPRO"); },
       "select p.id, p.nome, p.ativo, c.nome from produto p join colecao c on c.id = "
       "p.colecao_id",
       {"1|Caneta|0|ação"},
       {"S|0|Produto código 1 Enviado com sucesso!"}},
  };
  // Task ids count up from 11, so each case's log is read separately.
  int tarefa = 10;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // Clears the firm tables in both databases, since the previous case may have used either one.
    for (const char* t : {"CADPRO", "colecao", "produto"}) {
      firebird.Exec(std::string("delete from ") + t);
      mysql.Exec(std::string("delete from ") + t);
    }
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    erp.Exec("delete from PRODUTO_LOJA");
    erp.Exec("delete from CADPRO");
    loja.Exec("delete from PARAMETROS_LOJAS where IDLOJA in (1, 2)");
    // Upper-case kind names here, against the lower-case ones in the failure cases.
    Conexao(c.Loja, c.Base, c.Base == TBase::Firebird ? "FIREBIRD" : "MYSQL");
    c.Dados();
    Tarefa(++tarefa, c.Operacao, c.Loja);
    const auto [codigo, saida] = Rodar(tarefa);
    EXPECT_EQ(codigo, 0) << saida;
    auto firma = Firma(c.Base);
    EXPECT_EQ(LinhasDe(*firma, c.Consulta), c.Linhas);
    EXPECT_EQ(SemLimites(Log(tarefa)), c.Log);
    // Every queue row was acknowledged, so none remain.
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
  }
}

// A Quillon product whose acknowledgement fails (the ERP refuses the queue row's delete)
// has that failure as its one line, in the product and in the stock send: each waits for
// its own acknowledgement only.
TEST_F(Firmas, AQuillonProductWhoseAcknowledgementFailsHasItsFailureLineOnly) {
  // Product row 101 and stock row 201 both wait for store 2, and the ERP refuses to delete any
  // queue row.
  Conexao(2, TBase::MySQL, "MYSQL");
  Produto(1, "Caneta", 4.5, 6, 2, "CADPRO");
  Fila(201, "ESTOQUE", "1", 2);
  RecusarExclusaoDaFila();
  Tarefa(21, 9, 2);
  Tarefa(22, 1, 2);
  // Each task's log must hold only its own row's acknowledgement failure: run 21 with row 101, run
  // 22 with row 201.
  for (const auto& [tarefa, falha] :
       {std::pair{21, "N|101|CADPRO 1"}, std::pair{22, "N|201|ESTOQUE 1"}}) {
    SCOPED_TRACE(tarefa);
    const auto [codigo, saida] = Rodar(tarefa);
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_EQ(SoFalhasDeConfirmacao(SemLimites(Log(tarefa)), {falha}), "");
  }
  // Both rows are still in the queue afterwards.
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"101:S", "201:S"}));
}

TEST_F(Firmas, AWriteTheFirmRefusesIsLoggedKeepsItsRowsAndTheNextOneIsWritten) {
  // Each case makes the firm refuse one write; the run still exits with 0, logs exactly one
  // failure line, and leaves only that row in the queue.
  const struct {
    const char* Caso;
    int Loja;
    TBase Base;
    int Operacao;
    std::function<void()> Dados;
    const char* Consulta;
    std::vector<std::string> Linhas;
    std::string Falha;  // the start of the one failure line
    std::vector<std::string> Fila;
  } casos[] = {
      {"Tessaro: a name too long for its column",
       1,
       TBase::Firebird,
       9,
       [&] {
         // The name is longer than varchar(20), so product 1 fails while product 2 is still
         // written.
         Produto(1, "Um nome longo demais para a coluna", 1, 6, 1, "CADPRO");
         Produto(2, "Caneta", 2, 6, 1, "CADPRO");
       },
       "select PROCOD, PRONOME from CADPRO",
       {"2|Caneta"},
       "N|0|Erro ao enviar produto código 1 MSG: ",
       {"101:-"}},
      {"Tessaro stock on MariaDB: the table dropped",
       1,
       TBase::MySQL,
       1,
       [&] {
         // With CADPRO gone, the stock write fails and there is nothing left to query, so the case
         // has no query.
         mysql.Exec("drop table CADPRO");
         Produto(1, "Caneta", 1, 6, 1, "ESTOQUE");
       },
       nullptr,
       {},
       "N|0|Erro ao enviar produto código 1 MSG: ",
       {"101:-"}},
      {"Quillon: the product table dropped",
       2,
       TBase::MySQL,
       9,
       [&] {
         // Only produto is dropped, so the collection write on its own could still succeed.
         mysql.Exec("drop table produto");
         Produto(1, "Caneta", 1, 6, 2, "CADPRO");
       },
       // The collection written with it was rolled back.
       "select id from colecao",
       {},
       "N|0|Erro ao enviar produto código 1 MSG: ",
       {"101:-"}},
      {"Quillon: a collection name too long",
       2,
       TBase::Firebird,
       5,
       [&] {
         // Room for "ação", not for "canetas azuis".
         firebird.Exec("drop table colecao");
         // nome becomes varchar(10).
         firebird.Exec("create table colecao (id integer not null primary key, nome varchar(10), "
                       "ativo smallint)");
         // Queue rows 107 and 108 carry groups 6 and 7; row 107 fails and stays in the queue,
         // while row 108 is written and acknowledged.
         Fila(107, "CADGRU", "6", 2);
         Fila(108, "CADGRU", "7", 2);
       },
       "select id, nome from colecao",
       {"7|ação"},
       "N|0|Erro ao enviar coleção código 6 MSG: ",
       {"107:-"}},
  };
  // Task ids count up from 21.
  int tarefa = 20;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    erp.Exec("delete from PRODUTO_LOJA");
    erp.Exec("delete from CADPRO");
    loja.Exec("delete from PARAMETROS_LOJAS where IDLOJA in (1, 2)");
    Conexao(c.Loja, c.Base, c.Base == TBase::Firebird ? "firebird" : "mysql");
    c.Dados();
    Tarefa(++tarefa, c.Operacao, c.Loja);
    const auto [codigo, saida] = Rodar(tarefa);
    EXPECT_EQ(codigo, 0) << saida;
    // A null Consulta skips the row check for the case whose table no longer exists.
    if (c.Consulta) {
      auto firma = Firma(c.Base);
      EXPECT_EQ(LinhasDe(*firma, c.Consulta), c.Linhas);
    }
    const auto log = SemLimites(Log(tarefa));
    const auto falhas = std::count_if(log.begin(), log.end(),
                                      [](const std::string& l) { return l.rfind("N|", 0) == 0; });
    EXPECT_EQ(falhas, 1) << ::testing::PrintToString(log);
    const auto falha = std::find_if(log.begin(), log.end(), [&](const std::string& l) {
      // The line must have text after the prefix, which is the firm's error message.
      return l.rfind(c.Falha, 0) == 0 && l.size() > c.Falha.size();
    });
    EXPECT_NE(falha, log.end()) << ::testing::PrintToString(log);
    EXPECT_EQ(FilaRestante(), c.Fila);
  }
}

// --- the fixed answers ------------------------------------------------------------------------

TEST_F(Firmas, TheOperationsTheFirmsLackAnswerAsBefore) {
  // Both stores point at Firebird, so both connectors can be built.
  Conexao(1, TBase::Firebird, "FIREBIRD");
  Conexao(2, TBase::Firebird, "FIREBIRD");
  TLvTessaro tessaro(*lojaConn, *erpConn);
  TLvQuillon quillon(*lojaConn, *erpConn);
  TList<TPedido> pedidos;
  TList<TVORNCliente> clientes;
  TList<TVORNFabricante> fabricantes;
  TList<TGrupo> grupos;
  TList<TSubGrupo> subgrupos;
  TList<TUsuario> usuarios;
  TList<TProduto> produtos;
  // Each call's Exception message, or "" when it returns normally; Tessaro's getPedidos must also
  // return null.
  const struct {
    const char* Caso;
    std::function<void()> Chamada;
    std::string Mensagem;  // "" when it does nothing
  } casos[] = {
      {"Tessaro MudarSituacaoPedido", [&] { tessaro.MudarSituacaoPedido(1, "OK", ""); },
       "Função não implementada para esta Loja"},
      {"Tessaro AtualizarPedidos", [&] { tessaro.AtualizarPedidos(pedidos, 1); }, ""},
      {"Tessaro getPedidos", [&] { EXPECT_EQ(tessaro.getPedidos(1), nullptr); }, ""},
      {"Tessaro AtualizarClientes", [&] { tessaro.AtualizarClientes(clientes, 1); },
       "Não implementado"},
      {"Tessaro AtualizarFabricantes", [&] { tessaro.AtualizarFabricantes(fabricantes, 1); },
       "Função não implementada nesta loja"},
      {"Tessaro AtualizarGrupos", [&] { tessaro.AtualizarGrupos(grupos, 1); },
       "Função de atualização de Grupos não impelentada para esta loja"},
      {"Tessaro AtualizarSubGrupos", [&] { tessaro.AtualizarSubGrupos(subgrupos, 1); },
       "Função não implementada para esta loja"},
      {"Tessaro AtualizarUsuario", [&] { tessaro.AtualizarUsuario(usuarios, 1); },
       "Função ainda não implementada para esta loja"},
      {"Tessaro AtualziarImagens", [&] { tessaro.AtualziarImagens(produtos, 1); }, ""},
      {"Quillon MudarSituacaoPedido", [&] { quillon.MudarSituacaoPedido(1, "OK", ""); },
       "Função não implementada para esta Loja"},
      {"Quillon AtualizarPedidos", [&] { quillon.AtualizarPedidos(pedidos, 1); }, ""},
      {"Quillon getPedidos", [&] { quillon.getPedidos(1); },
       "Função ainda não implementada no servidor!"},
      {"Quillon AtualizarClientes", [&] { quillon.AtualizarClientes(clientes, 1); },
       "não implementado"},
      {"Quillon AtualizarFabricantes", [&] { quillon.AtualizarFabricantes(fabricantes, 1); },
       "Função não implementada para esta loja"},
      {"Quillon AtualizarSubGrupos", [&] { quillon.AtualizarSubGrupos(subgrupos, 1); },
       "Função não implementada para esta loja"},
  };
  // The calls run in order, on the same two connectors and the same empty lists.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    std::string erro;
    try {
      c.Chamada();
    } catch (const Exception& e) {
      erro = e.Message();
    }
    EXPECT_EQ(erro, c.Mensagem);
  }
}

}  // namespace
