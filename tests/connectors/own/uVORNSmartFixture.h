#pragma once

#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/uDBCommand.h"
#include "data/uJsonUtil.h"
#include "support/uProcessoTeste.h"
#include "support/uTestDatabase.h"
#include "uPlataformaSimulada.h"

inline constexpr const char* CHAVE_API = "chave-Secreta/9+Z";
inline constexpr const char* ID_EMPRESA = "77";

// The platform's standard answer.
inline std::string Envelope(bool pValido, const std::string& pMensagem,
                            const TJSONValue& pRetorno = nullptr) {
  return TJsonUtil::ToText(
      TJSONValue{{"isValid", pValido}, {"Mensagem", pMensagem}, {"Retorno", pRetorno}});
}

// A small ERP and integration database for store 10, a program folder of the test's own and
// the platform stand-in answering as VORNSmart does: ids made from the ERP codes it received.
class TVORNSmartFixture : public ::testing::Test {
protected:
  void SetUp() override {
    home = std::filesystem::temp_directory_path() /
           ("varnholt-vorn-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv("VARNHOLT_HOME", home.c_str(), 1);
    erpConn = erp.Connect();
    lojaConn = loja.Connect();

    plataforma.Segredo(CHAVE_API);
    // The address without its final "/": the connector adds it.
    std::string url = plataforma.Endereco();
    url.pop_back();
    ParametroLoja("URL", url);
    ParametroLoja("APIKEY", CHAVE_API);
    ParametroLoja("ID_EMPRESA", ID_EMPRESA);
    erp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD) values "
             "('Comércio Várnholt', 'S', '12.345.678/0001-90', 415)");
    erp.Exec("insert into CADUND (UNDCOD, UNDNOME, CASADEC, D1_ID) values ('UN', 'Unidade', 0, 1)");
    erp.Exec("insert into CADUND (UNDCOD, UNDNOME, CASADEC, D1_ID) values ('CX', 'Caixa', 2, 2)");
    erp.Exec("insert into CADUND (UNDCOD, UNDNOME, CASADEC, D1_ID) values ('KG', 'Quilo', 3, 3)");
    Tarefa(50, 9);
    RotasPadrao();
  }
  void TearDown() override { std::filesystem::remove_all(home); }

  void RotasPadrao() {
    plataforma.Rota("POST", "/api/v2/unidade/createorupdatelist", [](const TRequisicaoRecebida& r) {
      TJSONValue retorno = TJSONValue::array();
      for (const auto& u : TJSONValue::parse(r.Corpo))
        retorno.push_back(
            {{"Id", "U-" + u["ERPCodigo"].get<std::string>()}, {"ERPCodigo", u["ERPCodigo"]}});
      return TRespostaPlataforma::Json(Envelope(true, "Unidades atualizadas", retorno));
    });
    plataforma.Rota("POST", "/api/v2/produto/createorupdate", [](const TRequisicaoRecebida& r) {
      const TJSONValue p = TJSONValue::parse(r.Corpo);
      return TRespostaPlataforma::Json(Envelope(true, "ok",
                                                {{"Id", "P-" + p["erpCodigo"].get<std::string>()},
                                                 {"Referencia", p["referencia"]},
                                                 {"Descricao", p["descricao"]}}));
    });
    plataforma.Rota("POST", "/api/v2/produto/atualizarestoque2", [](const TRequisicaoRecebida&) {
      return TRespostaPlataforma::Json(Envelope(true, "ok"));
    });
    plataforma.Rota("POST", "/api/v2/grupoproduto/createorupdate",
                    [](const TRequisicaoRecebida& r) {
                      const TJSONValue g = TJSONValue::parse(r.Corpo);
                      return TRespostaPlataforma::Json(
                          Envelope(true, "ok", {{"Id", "G-" + g["ERPCodigo"].get<std::string>()}}));
                    });
    plataforma.Rota(
        "POST", "/api/v2/fabricante/createorupdatelist", [](const TRequisicaoRecebida& r) {
          TJSONValue retorno = TJSONValue::array();
          for (const auto& f : TJSONValue::parse(r.Corpo))
            retorno.push_back({{"Id", "F-" + f["ERPCodigo"].get<std::string>()},
                               {"ERPCodigo", f["ERPCodigo"]},
                               {"NomeFantasia", f["NomeFantasia"]},
                               {"UpLoja_Id", 0}});
          return TRespostaPlataforma::Json(Envelope(true, "Fabricantes atualizados", retorno));
        });
  }

  // The issuing company is 415, whose orders follow rules of their own; this makes it
  // another one.
  void Empresa(int pEmpCod) { erp.Exec("update CADEMP set EMPCOD = " + std::to_string(pEmpCod)); }

  void ParametroLoja(const std::string& pNome, const std::string& pValor, int pLoja = 10) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values "
                        "((select coalesce(max(PARID), 0) + 1 from PARAMETROS_LOJAS), :L, :N, :V)");
    cmd->SetParam("L", pLoja);
    cmd->SetParam("N", pNome);
    cmd->SetParam("V", pValor);
    cmd->ExecuteCommand();
  }
  void Parametro(int pParId, int pIDOperacao, const std::string& pNome, const std::string& pValor) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText(
        "update or insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) "
        "values (:ID, :N, :V, :OP) matching (PARID)");
    cmd->SetParam("ID", pParId);
    cmd->SetParam("N", pNome);
    cmd->SetParam("V", pValor);
    cmd->SetParam("OP", pIDOperacao);
    cmd->ExecuteCommand();
  }
  void Tarefa(int pId, int pOperacao, int pLoja = 10) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG) "
                        "values (:ID, :OP, :L, 'S', 2)");
    cmd->SetParam("L", pLoja);
    cmd->SetParam("ID", pId);
    cmd->SetParam("OP", pOperacao);
    cmd->ExecuteCommand();
  }
  void Fila(int pId, const std::string& pTabela, const std::string& pChave, int pLoja = 10) {
    erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values (" +
             std::to_string(pId) + ", '" + pTabela + "', 'A', '" + pChave + "', " +
             std::to_string(pLoja) + ")");
  }

  // The ERP rows of pSQL, each as its values joined by "|".
  std::vector<std::string> Linhas(const std::string& pSQL) {
    std::vector<std::string> r;
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText(pSQL);
    for (const auto& row : cmd->ExecuteReader().Rows) {
      std::string l;
      for (size_t i = 0; i < row.size(); ++i) l += (i ? "|" : "") + row[i].AsString();
      r.push_back(l);
    }
    return r;
  }

  // The queue rows left, as "ID:COM_ERRO" in id order ("-" for no flag).
  std::vector<std::string> FilaRestante() {
    std::vector<std::string> ids;
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("select ID, coalesce(COM_ERRO, '-') from UP_LOJA_VIRTUAL order by ID");
    for (const auto& row : cmd->ExecuteReader().Rows)
      ids.push_back(row[0].AsString() + ":" + row[1].AsString());
    return ids;
  }

  // The task's log lines as "OK|UPLOJA_ID|MENSAGEM", in order.
  std::vector<std::string> Log(int pId) {
    std::vector<std::string> linhas;
    for (const auto& row : LogCompleto(pId)) linhas.push_back(row[0] + "|" + row[1] + "|" + row[2]);
    return linhas;
  }
  // OK, UPLOJA_ID, MENSAGEM and ARQUIVO of every log line of the task.
  std::vector<std::vector<std::string>> LogCompleto(int pId) {
    auto c = loja.Connect();
    ICommandPtr cmd = c->CreateCommand();
    cmd->SetCommandText("select OK, coalesce(UPLOJA_ID, 0), MENSAGEM, ARQUIVO from LOGTAREFA "
                        "where IDTAREFA = :ID order by IDLOG");
    cmd->SetParam("ID", pId);
    std::vector<std::vector<std::string>> linhas;
    for (const auto& row : cmd->ExecuteReader().Rows) {
      std::string arquivo;
      if (!row[3].IsNull()) {
        const auto bytes = row[3].AsBytes();
        arquivo.assign(bytes.begin(), bytes.end());
      }
      linhas.push_back({row[0].AsString(), row[1].AsString(), row[2].AsString(), arquivo});
    }
    return linhas;
  }

  // Every place a secret could leak to: log messages and attachments, the debug trace.
  std::string SegredosNoLogENoTrace(int pId) {
    std::string achados;
    for (const auto& l : LogCompleto(pId))
      achados += plataforma.SegredosExpostos("log", l[2]) +
                 plataforma.SegredosExpostos("anexo do log", l[3]);
    return achados + plataforma.SegredosExpostos("trace", Trace());
  }

  // The debug trace so far (written only when Debug.txt exists in the program folder).
  std::string Trace() {
    std::ifstream in(home / "Debug.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static TJSONValue Json(const std::string& pTexto) { return TJSONValue::parse(pTexto); }

  // `varnholt TAREFA id` as a process of its own, with the test's databases in its
  // Connection.INI and no display: its exit code and output.
  std::pair<int, std::string> Rodar(int pTarefa) {
    {
      std::ofstream ini(home / "Connection.INI");
      WriteConnectionSections(ini, erp, loja);
      ini << IniExtra;
    }
    TProcessoTeste processo(VARNHOLT_EXE, {"TAREFA", std::to_string(pTarefa)},
                            {"VARNHOLT_HOME=" + home.string()});
    const TProcessoTeste::TFim fim = processo.Aguardar();
    return {fim.Codigo, fim.Saida};
  }

  std::filesystem::path home;
  std::string IniExtra;  // more sections of the run's Connection.INI
  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
  std::unique_ptr<TDBConnection> erpConn, lojaConn;
  TPlataformaSimulada plataforma;
};
