#pragma once

#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/uFuncoesUteis.h"
#include "data/uBaseData.h"
#include "data/uDBCommand.h"
#include "model/uFuncoesERP.h"
#include "support/uPlataformaSimulada.h"
#include "support/uProcessoTeste.h"
#include "support/uTestDatabase.h"

// The pieces of a store's task tests: a program folder of the test's own, a small ERP and
// integration database, the store's parameters, tasks and queue rows (for the store given,
// unless another is named), what the run left (queue, log, trace) and the run itself as
// `varnholt TAREFA id` in a process of its own. VARNHOLT_EXE names the program.
class TTarefaLojaFixture : public ::testing::Test {
protected:
  TTarefaLojaFixture(int pLoja, std::string pPrefixo)
      : Loja(pLoja), FPrefixo(std::move(pPrefixo)) {}

  void SetUp() override {
    std::string nome = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(nome.begin(), nome.end(), '/', '_');  // a parameterised test's index
    home =
        std::filesystem::temp_directory_path() / (FPrefixo + std::to_string(getpid()) + "-" + nome);
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv("VARNHOLT_HOME", home.c_str(), 1);
    erpConn = erp.Connect();
    lojaConn = loja.Connect();
  }
  void TearDown() override { std::filesystem::remove_all(home); }

  void ParametroLoja(const std::string& pNome, const std::string& pValor) {
    ParametroLoja(pNome, pValor, Loja);
  }
  void ParametroLoja(const std::string& pNome, const std::string& pValor, int pLoja) {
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
  void Tarefa(int pId, int pOperacao) { Tarefa(pId, pOperacao, Loja); }
  void Tarefa(int pId, int pOperacao, int pLoja) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG) "
                        "values (:ID, :OP, :L, 'S', 2)");
    cmd->SetParam("L", pLoja);
    cmd->SetParam("ID", pId);
    cmd->SetParam("OP", pOperacao);
    cmd->ExecuteCommand();
  }
  void Fila(int pId, const std::string& pTabela, const std::string& pChave) {
    Fila(pId, pTabela, pChave, Loja);
  }
  void Fila(int pId, const std::string& pTabela, const std::string& pChave, int pLoja) {
    erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values (" +
             std::to_string(pId) + ", '" + pTabela + "', 'A', '" + pChave + "', " +
             std::to_string(pLoja) + ")");
  }

  // The ERP refuses every delete of a queue row (a trigger of its own): each acknowledgement
  // fails, and rolls back whatever else it wrote.
  void RecusarExclusaoDaFila() {
    erp.Exec("create exception E_FILA_RECUSADA 'A fila nao pode ser apagada'");
    erp.Exec("create trigger TR_FILA_RECUSADA for UP_LOJA_VIRTUAL before delete as begin "
             "exception E_FILA_RECUSADA; end");
  }
  // The task's log lines without the run's first and last ("Inicio", "Fim, Duração de ").
  std::vector<std::string> LogSemInicioEFim(int pId) {
    std::vector<std::string> log = Log(pId);
    std::erase_if(log, [](const std::string& l) {
      return l == "S|0|Inicio" || l.rfind("S|0|Fim, Duração de ", 0) == 0;
    });
    return log;
  }
  // Whether every line of pLinhas is the failure of an acknowledgement ("Erro ao confirmar
  // o envio de ...") and they are exactly pEsperadas ("N|<row>|<table> <key>"), in order.
  static std::string SoFalhasDeConfirmacao(const std::vector<std::string>& pLinhas,
                                           const std::vector<std::string>& pEsperadas) {
    std::vector<std::string> achadas;
    for (const std::string& l : pLinhas) {
      const size_t a = l.find("|Erro ao confirmar o envio de ");
      const size_t b = l.find(": ", a == std::string::npos ? 0 : a);
      if (l.rfind("N|", 0) != 0 || a == std::string::npos || b == std::string::npos)
        return "not an acknowledgement's failure: " + l;
      achadas.push_back(l.substr(0, a + 1) + l.substr(a + 30, b - a - 30));
    }
    if (achadas == pEsperadas) return "";
    std::string r = "lines:";
    for (const std::string& l : pLinhas) r += "\n  " + l;
    return r;
  }
  // pQuantos queue rows of one item, ids from pPrimeiro on, in one statement (the ids drawn
  // by the queue's own trigger).
  void FilaEmLote(int pPrimeiro, int pQuantos, const std::string& pTabela,
                  const std::string& pChave) {
    FilaEmLote(pPrimeiro, pQuantos, pTabela, pChave, Loja);
  }
  void FilaEmLote(int pPrimeiro, int pQuantos, const std::string& pTabela,
                  const std::string& pChave, int pLoja) {
    erp.Exec("alter sequence GEN_UP_LOJA_VIRTUAL_ID restart with " + std::to_string(pPrimeiro - 1));
    erp.Exec(
        "execute block as declare i integer = 0; begin while (i < " + std::to_string(pQuantos) +
        ") do begin insert into UP_LOJA_VIRTUAL (TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values ('" +
        pTabela + "', 'A', '" + pChave + "', " + std::to_string(pLoja) + "); i = i + 1; end end");
  }

  struct TLinhaFila {
    int Id;
    std::string Tabela, Chave;
  };
  // A stand-in's handler that answers as pResposta does and, the first time pQuando holds
  // for a request, first queues pLinhas for the store over a connection of its own: changes
  // the ERP commits while the send is in flight. *pFeito says whether it did.
  TGeradorResposta EnfileirarDurante(std::vector<TLinhaFila> pLinhas,
                                     std::function<bool(const TRequisicaoRecebida&)> pQuando,
                                     TGeradorResposta pResposta,
                                     std::shared_ptr<std::atomic<bool>> pFeito) {
    return [this, pLinhas = std::move(pLinhas), pQuando = std::move(pQuando),
            pResposta = std::move(pResposta),
            pFeito = std::move(pFeito)](const TRequisicaoRecebida& r) {
      if (pQuando(r) && !pFeito->exchange(true))
        for (const TLinhaFila& l : pLinhas) Fila(l.Id, l.Tabela, l.Chave);
      return pResposta(r);
    };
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

  // The hub's records of creations, as "TIPO:CODIGO:ID_NA_LOJA" in key order ("-": asked,
  // never answered); none while the table was never made.
  std::vector<std::string> Criacoes() {
    std::vector<std::string> r;
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("select TIPO, CODIGO, coalesce(ID_NA_LOJA, '-') from CRIACAO_NA_LOJA "
                        "order by TIPO, CODIGO");
    try {
      for (const auto& row : cmd->ExecuteReader().Rows)
        r.push_back(row[0].AsString() + ":" + row[1].AsString() + ":" + row[2].AsString());
    } catch (const std::exception&) {
      // no such table yet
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

  // Per log line of the task, as the database stores it: the characters of MENSAGEM and the
  // bytes of ARQUIVO (0 for none).
  std::vector<std::pair<int64_t, int64_t>> TamanhosNoLog(int pId) {
    auto c = loja.Connect();
    ICommandPtr cmd = c->CreateCommand();
    cmd->SetCommandText("select char_length(MENSAGEM), coalesce(octet_length(ARQUIVO), 0) from "
                        "LOGTAREFA where IDTAREFA = :ID order by IDLOG");
    cmd->SetParam("ID", pId);
    std::vector<std::pair<int64_t, int64_t>> r;
    for (const auto& row : cmd->ExecuteReader().Rows)
      r.emplace_back(row[0].IsNull() ? 0 : row[0].AsInt64(), row[1].AsInt64());
    return r;
  }

  // What pExpostos (a stand-in's secret check: where, text) finds in every place a secret
  // could leak to: log messages and attachments, the debug trace and erroLog.txt.
  std::string SegredosNoLogENoTrace(
      int pId,
      const std::function<std::string(const std::string&, const std::string&)>& pExpostos) {
    std::string achados;
    for (const auto& l : LogCompleto(pId))
      achados += pExpostos("log", l[2]) + pExpostos("anexo do log", l[3]);
    return achados + pExpostos("trace", Trace()) + pExpostos("erroLog.txt", Arquivo("erroLog.txt"));
  }

  // A platform's refusal echoing each secret in every spelling a platform may use
  // (FormasDoSegredo), written as a connector writes a failure: a task log line with the
  // answer attached, and a trace line. The log lines, each expected to read
  // "Recusado: [***] credencial inválida".
  size_t EcoarSegredos(int pTarefa, const std::vector<std::string>& pSegredos) {
    size_t linhas = 0;
    for (const auto& segredo : pSegredos)
      for (const auto& forma : FormasDoSegredo(segredo)) {
        const std::string recusa = "Recusado: [" + forma + "] credencial inválida";
        const TStringStream anexo{R"({"erro":")" + forma + R"("})"};
        GravaLog(*lojaConn, false, pTarefa, recusa, &anexo);
        DebugTXT(recusa);
        ++linhas;
      }
    return linhas;
  }

  // A file of the program folder, "" when there is none.
  std::string Arquivo(const std::string& pNome) {
    std::ifstream in(home / pNome, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The debug trace so far (written only when Debug.txt exists in the program folder).
  std::string Trace() { return Arquivo("Debug.txt"); }

  // Rodar, expecting the run to end well: the log lines it added.
  std::vector<std::string> RodarComSucesso(int pTarefa) {
    const size_t antes = Log(pTarefa).size();
    const auto [codigo, saida] = Rodar(pTarefa);
    EXPECT_EQ(codigo, 0) << saida;
    std::vector<std::string> log = Log(pTarefa);
    log.erase(log.begin(), log.begin() + std::ptrdiff_t(antes));
    return log;
  }

  // An ERP session of its own on product pProCod while pDurante runs (a run, say), as the
  // ERP's own programs hold products: read committed, it updates the row first and commits
  // after (a bulk price update); snapshot, it reads the row first, then updates it and
  // commits (a product screen). What its save or commit raised; "" when nothing.
  std::string SessaoERPNoProduto(int pProCod, TIsolation pIsolamento,
                                 const std::function<void()>& pDurante) {
    auto sessao = erp.Connect();
    const int t = sessao->StarTransaction(pIsolamento);
    const std::string produto = " from CADPRO where PROCOD = " + std::to_string(pProCod);
    const auto salva = [&] {
      ICommandPtr cmd = sessao->CreateCommand();
      cmd->SetCommandText("update CADPRO set PRONOME = PRONOME where PROCOD = :P");
      cmd->SetParam("P", pProCod);
      cmd->ExecuteCommand();
    };
    try {
      if (pIsolamento == TIsolation::Snapshot)
        ScalarOf(*sessao, "select PRONOME" + produto);
      else
        salva();
    } catch (const std::exception& e) {
      return std::string("antes: ") + e.what();
    }
    pDurante();
    try {
      if (pIsolamento == TIsolation::Snapshot) salva();
      sessao->Commit(t);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  // Task pTarefa run while such a session holds product pProCod, expected to end well; what
  // the session's save or commit raised.
  std::string RodarComSessaoERP(int pTarefa, int pProCod, TIsolation pIsolamento) {
    return SessaoERPNoProduto(pProCod, pIsolamento, [&] {
      const auto [codigo, saida] = Rodar(pTarefa);
      EXPECT_EQ(codigo, 0) << saida;
    });
  }

  // `varnholt TAREFA id` as a process of its own, with the test's databases in its
  // Connection.INI and no display: its exit code and output.
  std::pair<int, std::string> Rodar(int pTarefa) {
    const TProcessoTeste::TFim fim = Iniciar(pTarefa)->Aguardar();
    return {fim.Codigo, fim.Saida};
  }
  // The same run, started and left to the caller (to be killed, say).
  std::unique_ptr<TProcessoTeste> Iniciar(int pTarefa) {
    {
      std::ofstream ini(home / "Connection.INI");
      WriteConnectionSections(ini, erp, loja);
      ini << IniExtra;
      // The importer's postal-code lookup is a web service: unless a test plays it, it goes
      // to a closed local port, so no run reaches outside this machine.
      if (IniExtra.find("[CEP]") == std::string::npos)
        ini << "\n[CEP]\nENDERECO_HTTP=http://127.0.0.1:9/\nENDERECO_HTTPS=https://127.0.0.1:9/\n";
    }
    return std::make_unique<TProcessoTeste>(
        VARNHOLT_EXE, std::vector<std::string>{"TAREFA", std::to_string(pTarefa)},
        std::vector<std::string>{"VARNHOLT_HOME=" + home.string()});
  }

  const int Loja;  // the store of the parameters, tasks and queue rows unless one is named
  std::filesystem::path home;
  std::string IniExtra;  // more sections of the run's Connection.INI
  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
  std::unique_ptr<TDBConnection> erpConn, lojaConn;

private:
  std::string FPrefixo;
};
