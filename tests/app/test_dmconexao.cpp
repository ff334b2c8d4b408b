/*
 * Tests TDMConexao's startup from a Connection.INI in a fresh temporary folder. They cover the
 * messages and erroLog.txt written when the settings are incomplete, the embedded engine used when
 * HOST is absent, the optional fiscal (Tarvo) connection driven by PARAMETROS_OPERACAO rows, and
 * the main-screen data load. Each test gets its own ERP and integration databases from the
 * fixture. WriteIni points both sections at those databases on the shared test server.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "app/uDadosPrincipal.h"
#include "common/uException.h"
#include "data/uDBCommand.h"
#include "data/uDMConexao.h"
#include "support/uTestDatabase.h"

namespace {

namespace fs = std::filesystem;

class DataModule : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and test name keep folders apart between concurrent runs and between tests.
    // TearDown deletes the whole folder afterwards.
    folder = fs::temp_directory_path() /
             ("varnholt-dm-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  void WriteIni() {
    const TTestServer& s = TTestServer::Get();
    std::ofstream ini(folder / "Connection.INI");
    // The integration section is written with lower-case keys, so the tests that call WriteIni
    // only open if the reader accepts keys in either case.
    ini << "[VORNCorp]\r\nHOST=" << s.Host << "\r\nUSER=" << s.User << "\r\nPASSWORD=" << s.Password
        << "\r\nDATABASE=" << erp.Path() << "\r\n\r\n[LojaVirtual]\r\nhost=" << s.Host
        << "\r\nuser=" << s.User << "\r\npassword=" << s.Password << "\r\ndatabase=" << loja.Path()
        << "\r\n";
  }

  void Param(int pId, const std::string& pName, const std::string& pValue) {
    // Adds one parameter row per call; the fiscal test empties the table before each case, so rows
    // never pile up between cases.
    loja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE) values (" +
              std::to_string(pId) + ", '" + pName + "', '" + pValue + "')");
  }

  fs::path folder;
  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
};

// Returns the file's raw bytes. If the file does not exist, the stream never opens and the result
// is an empty string.
std::string Conteudo(const fs::path& pFile) {
  std::ifstream in(pFile, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What is missing from the settings is named, and the reason stays in erroLog.txt.
TEST_F(DataModule, StartUpNamesWhatTheSettingsLack) {
  const TTestServer& s = TTestServer::Get();
  const std::string file = (folder / "Connection.INI").string();
  // Writes all four keys except the one named pSkip. For example, section("VORNCorp", "DATABASE",
  // "") yields only HOST, USER and PASSWORD; an empty pSkip keeps all four.
  const auto section = [&](const std::string& pName, const std::string& pSkip,
                           const std::string& pDatabase) {
    std::string text = "[" + pName + "]\r\n";
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"HOST", s.Host},
                                     {"USER", s.User},
                                     {"PASSWORD", s.Password},
                                     {"DATABASE", pDatabase}})
      if (key != pSkip) text += key + "=" + value + "\r\n";
    return text;
  };
  const std::string erpOk = section("VORNCorp", "", erp.Path());
  const std::string lojaOk = section("LojaVirtual", "", loja.Path());
  // Only this prefix is compared, because the driver's own text follows the "\r".
  const std::string driver =
      "Não foi possível criar uma conexão com o Firebird. Abaixo segue erro:\r";
  struct TCase {
    const char* Name;
    std::optional<std::string> Ini;  // none: no file
    std::string Expected;            // the start of the message after the prefix
  } cases[] = {
      {"no file", std::nullopt, "Arquivo de configuração não encontrado: " + file},
      {"no ERP section", lojaOk, "Seção [VORNCorp] não encontrada em " + file},
      {"no integration section", erpOk, "Seção [LojaVirtual] não encontrada em " + file},
      {"section of other keys", erpOk + "[LojaVirtual]\r\nX=1\r\n",
       "Seção [LojaVirtual] não encontrada em " + file},
      {"no DATABASE", section("VORNCorp", "DATABASE", "") + lojaOk,
       "Chave DATABASE não encontrada na seção [VORNCorp] de " + file},
      {"empty DATABASE", erpOk + section("LojaVirtual", "", ""),
       "Chave DATABASE vazia na seção [LojaVirtual] de " + file},
      {"database file missing", erpOk + section("LojaVirtual", "", "/nope/integ.fdb"), driver},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both files are cleared first, so an INI or log left by the previous case cannot make this
    // case pass.
    fs::remove(folder / "Connection.INI");
    fs::remove(folder / "erroLog.txt");
    if (c.Ini) std::ofstream(folder / "Connection.INI") << *c.Ini;
    try {
      TDMConexao dm(folder.string());
      ADD_FAILURE() << "opened";
      // If the constructor succeeds, the case is already a failure and there is nothing more to
      // check.
      continue;
    } catch (const Exception& e) {
      const std::string expected = "Erro ao criar Conexao com banco de dados: \r" + c.Expected;
      // rfind with position 0 only matches at the start, so this is a prefix test on the message.
      EXPECT_EQ(e.Message().rfind(expected, 0), 0u) << e.Message();
      const std::string erroLog = Conteudo(folder / "erroLog.txt");
      EXPECT_NE(erroLog.find(e.Message()), std::string::npos) << erroLog;
      // The log must hold the full message but never the server password.
      EXPECT_EQ(erroLog.find(s.Password), std::string::npos) << erroLog;
    }
  }
}

// A section without HOST reads it as empty, as every missing key: the embedded engine.
TEST_F(DataModule, SectionsWithoutHostOpenTheEmbeddedDatabases) {
  // Neither section has HOST, and only the ERP section has USER. Both files are embedded databases
  // built from the same schema scripts.
  TTestDatabase erpLocal("UTF8", /*pEmbedded=*/true), lojaLocal("UTF8", /*pEmbedded=*/true);
  erpLocal.ExecScript(ScriptOf(TTestSchema::Erp));
  lojaLocal.ExecScript(ScriptOf(TTestSchema::Integration));
  lojaLocal.Exec("insert into TAREFA (IDTAREFA) values (3)");
  {
    std::ofstream ini(folder / "Connection.INI");
    ini << "[VORNCorp]\r\nUSER=SYSDBA\r\nDATABASE=" << erpLocal.Path()
        << "\r\n\r\n[LojaVirtual]\r\nDATABASE=" << lojaLocal.Path() << "\r\n";
  }
  TDMConexao dm(folder.string());
  // A missing HOST is read as an empty string rather than failing.
  EXPECT_EQ(dm.ConnectionLojaVirtual().GetParameter()->GetHost(), "");
  EXPECT_EQ(ScalarOf(dm.ConnectionLojaVirtual(), "select count(*) from TAREFA").AsInteger(), 1);
  EXPECT_EQ(ScalarOf(dm.ConnectionVORN(), "select count(*) from UP_LOJA_VIRTUAL").AsInteger(), 0);
  // A successful start leaves no error log behind.
  EXPECT_FALSE(fs::exists(folder / "erroLog.txt"));
}

TEST_F(DataModule, OpensBothDatabasesAndNoFiscalOneByDefault) {
  WriteIni();
  TDMConexao dm(folder.string());
  EXPECT_FALSE(dm.UsuarioRest());
  EXPECT_EQ(dm.ConnectionTarvo(), nullptr);
  EXPECT_EQ(dm.TarvoError(), "");
  ICommandPtr cmd = dm.ConnectionLojaVirtual().CreateCommand();
  cmd->SetCommandText("select count(*) from TAREFA");
  EXPECT_EQ(cmd->ExecuteReader().Rows[0][0].AsInteger(), 0);
  // The ERP server's current date must equal the local date.
  EXPECT_EQ(dm.ConnectionVORN().getCurrentDate(), Date());
}

TEST_F(DataModule, FiscalDatabaseNeedsBothParametersWithValues) {
  WriteIni();
  TTestDatabase tarvo;
  const TTestServer& s = TTestServer::Get();
  struct TCase {
    std::string name;
    std::vector<std::tuple<int, std::string, std::string>> rows;
    bool opened;
    // host only and empty path: no connection and no error. both: opened. missing file: no
    // connection, but TarvoError carries the reason.
    bool error;
  } cases[] = {
      {"host only", {{51, "TARVO_HOST", s.Host}}, false, false},
      {"empty path", {{51, "TARVO_HOST", s.Host}, {52, "TARVO_PATH", ""}}, false, false},
      {"both", {{51, "TARVO_HOST", s.Host}, {52, "TARVO_PATH", tarvo.Path()}}, true, false},
      {"missing file",
       {{51, "TARVO_HOST", s.Host}, {52, "TARVO_PATH", "/nope/x.fdb"}},
       false,
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    loja.Exec("delete from PARAMETROS_OPERACAO");
    for (const auto& [id, name, value] : c.rows) Param(id, name, value);
    TDMConexao dm(folder.string());
    // Each case builds a new module, so the Tarvo decision is made again at every construction.
    EXPECT_EQ(dm.ConnectionTarvo() != nullptr, c.opened);
    EXPECT_EQ(!dm.TarvoError().empty(), c.error) << dm.TarvoError();
    EXPECT_EQ(dm.TarvoError().find(s.Password), std::string::npos);
  }
}

TEST_F(DataModule, MainDataListsTasksCountsThemAndNamesTheCompany) {
  WriteIni();
  erp.Exec("insert into CADEMP (EMPNOME) values ('Comércio Exemplo')");
  loja.Exec("insert into LOJA values (10, 'Loja 10')");
  loja.Exec("insert into OPERACAO values (9, 'Produtos')");
  loja.Exec("insert into TAREFA (IDTAREFA, IDLOJA, IDOPERACAO, ATIVA) values (1, 10, 9, 'S')");
  loja.Exec("insert into TAREFA (IDTAREFA, IDLOJA, IDOPERACAO, ATIVA) values (2, 10, 9, 'N')");
  loja.Exec("insert into TAREFA (IDTAREFA, IDLOJA, IDOPERACAO, ATIVA) values (3, 99, 9, 'S')");
  TDMConexao dm(folder.string());
  const TDadosPrincipal d = CarregarDadosPrincipal(dm);
  EXPECT_EQ(d.Tarefas.RecordCount(), 2u);  // store 99 has no row: not listed
  // Task 3 is active but its store 99 has no LOJA row. Ativas is 1, not 2, so the counts come only
  // from the listed rows.
  EXPECT_EQ(d.Ativas, 1);
  EXPECT_EQ(d.Inativas, 1);
  // The company name comes from CADEMP with an "Empresa: " prefix.
  EXPECT_EQ(d.Empresa, "Empresa: Comércio Exemplo");
  EXPECT_EQ(d.Tarefas.Value(0, "LOJA").AsString(), "Loja 10");
}

}  // namespace
