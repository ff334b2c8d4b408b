#pragma once

#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data/uDBCommand.h"
#include "support/uLvGravador.h"
#include "support/uTestDatabase.h"
#include "tasks/uTarefa.h"

// An ERP and an integration database, a program folder and a scratch folder of the test's
// own, and helpers for operation parameters and the task log. The two databases are
// separate so that a table read or written through the wrong connection fails.
class TOperacaoFixture : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string nome = std::to_string(getpid()) + "-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    home = std::filesystem::temp_directory_path() / ("varnholt-op-" + nome);
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "dados");
    setenv("VARNHOLT_HOME", home.c_str(), 1);
    erpConn = erp.Connect();
    lojaConn = loja.Connect();
  }
  void TearDown() override { std::filesystem::remove_all(home); }

  void Parametro(int pIDOperacao, const std::string& pNome, const std::string& pValor) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText(
        "insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
        "((select coalesce(max(PARID), 0) + 1 from PARAMETROS_OPERACAO), :N, :V, :OP)");
    cmd->SetParam("N", pNome);
    cmd->SetParam("V", pValor);
    cmd->SetParam("OP", pIDOperacao);
    cmd->ExecuteCommand();
  }

  void Tarefa(int pId, int pOperacao, int pLoja) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG) "
                        "values (:ID, :OP, :LOJA, 'S', 2)");
    cmd->SetParam("ID", pId);
    cmd->SetParam("OP", pOperacao);
    cmd->SetParam("LOJA", pLoja);
    cmd->ExecuteCommand();
  }

  // Creates task pId (operation pOperacao on store pLoja), runs it into the recording
  // connector of pRoteiro and gives the calls it made; pOK, when given, gets the outcome.
  std::vector<TChamadaLoja> Executar(int pId, int pOperacao, int pLoja,
                                     const std::shared_ptr<TRoteiroLoja>& pRoteiro,
                                     bool* pOK = nullptr) {
    Tarefa(pId, pOperacao, pLoja);
    pRoteiro->Chamadas.clear();
    TTarefa tarefa(lojaConn.get(), erpConn.get());
    EXPECT_TRUE(tarefa.Load(pId));
    tarefa.Executar();
    if (pOK) *pOK = tarefa.ULtimaOK;
    return pRoteiro->Copia();
  }

  std::vector<std::string> Log(int pId) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("select OK, MENSAGEM from LOGTAREFA where IDTAREFA = :ID order by IDLOG");
    cmd->SetParam("ID", pId);
    std::vector<std::string> linhas;
    for (const auto& row : cmd->ExecuteReader().Rows)
      linhas.push_back(row[0].AsString() + ":" + row[1].AsString());
    return linhas;
  }

  // Columns of the rows an ERP query gives, as text ("" for NULL), a row a line, "|" between.
  std::vector<std::string> Linhas(const std::string& pSQL) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText(pSQL);
    std::vector<std::string> linhas;
    for (const auto& row : cmd->ExecuteReader().Rows) {
      std::string linha;
      for (size_t i = 0; i < row.size(); ++i)
        linha += (i ? "|" : "") + (row[i].IsNull() ? std::string() : row[i].AsString());
      linhas.push_back(linha);
    }
    return linhas;
  }
  static void Gravar(const std::filesystem::path& pArquivo, const std::string& pConteudo) {
    std::filesystem::create_directories(pArquivo.parent_path());
    std::ofstream(pArquivo, std::ios::binary) << pConteudo;
  }
  static std::string Ler(const std::filesystem::path& pArquivo) {
    std::ifstream in(pArquivo, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path home;
  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
  std::unique_ptr<TDBConnection> erpConn, lojaConn;
};
