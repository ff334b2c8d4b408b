#include <filesystem>
#include <fstream>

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
    folder = fs::temp_directory_path() /
             ("varnholt-dm-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  void WriteIni() {
    const TTestServer& s = TTestServer::Get();
    std::ofstream ini(folder / "Connection.INI");
    ini << "[VORNCorp]\r\nHOST=" << s.Host << "\r\nUSER=" << s.User << "\r\nPASSWORD=" << s.Password
        << "\r\nDATABASE=" << erp.Path() << "\r\n\r\n[LojaVirtual]\r\nhost=" << s.Host
        << "\r\nuser=" << s.User << "\r\npassword=" << s.Password << "\r\ndatabase=" << loja.Path()
        << "\r\n";
  }

  void Param(int pId, const std::string& pName, const std::string& pValue) {
    loja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE) values (" +
              std::to_string(pId) + ", '" + pName + "', '" + pValue + "')");
  }

  fs::path folder;
  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
};

TEST_F(DataModule, MissingIniFailsWithTheDriverMessage) {
  try {
    TDMConexao dm(folder.string());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(
        e.Message().rfind("Erro ao criar Conexao com banco de dados: \rNão foi possível criar "
                          "uma conexão com o Firebird. Abaixo segue erro:\r",
                          0),
        0u)
        << e.Message();
  }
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
  EXPECT_EQ(d.Ativas, 1);
  EXPECT_EQ(d.Inativas, 1);
  EXPECT_EQ(d.Empresa, "Empresa: Comércio Exemplo");
  EXPECT_EQ(d.Tarefas.Value(0, "LOJA").AsString(), "Loja 10");
}

}  // namespace
