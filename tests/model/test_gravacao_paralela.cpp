// A send's log entries and acknowledgements written by the writer thread while the send
// goes on: the same rows, in the order asked, and never missed by a read of the sender.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "data/uDBCommand.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uLogTarefa.h"
#include "support/uTestDatabase.h"

namespace {

namespace fs = std::filesystem;

constexpr int Tarefa = 7;

class GravacaoEmParalelo : public ::testing::Test {
protected:
  void SetUp() override {
    home = fs::temp_directory_path() /
           ("varnholt-gravacao-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(home);
    setenv("VARNHOLT_HOME", home.c_str(), 1);
    lojaConn = loja.Connect();
    erpConn = erp.Connect();
    loja.Exec("insert into TAREFA (IDTAREFA, TIPOLOG) values (" + std::to_string(Tarefa) + ", 2)");
  }
  void TearDown() override { fs::remove_all(home); }

  void Fila(int pId, int pProCod) {
    erp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) values (" +
             std::to_string(pId) + ", 'CADPRO', 'U', '" + std::to_string(pProCod) + "', 5)");
  }

  std::vector<std::string> Linhas(TDBConnection& pConn, const std::string& pSQL) {
    ICommandPtr cmd = pConn.CreateCommand();
    cmd->SetCommandText(pSQL);
    std::vector<std::string> r;
    for (const auto& row : cmd->ExecuteReader().Rows) {
      std::string l;
      for (const auto& v : row) l += (l.empty() ? "" : "|") + (v.IsNull() ? "-" : v.AsString());
      r.push_back(l);
    }
    return r;
  }

  std::vector<std::string> Log() {
    return Linhas(*lojaConn,
                  "select OK, coalesce(UPLOJA_ID, 0), MENSAGEM from LOGTAREFA order by IDLOG");
  }
  std::vector<std::string> FilaRestante() {
    return Linhas(*erpConn, "select ID, coalesce(COM_ERRO, 'N') from UP_LOJA_VIRTUAL order by ID");
  }

  fs::path home;
  TTestDatabase loja{TTestSchema::Integration}, erp{TTestSchema::Erp};
  std::unique_ptr<TDBConnection> lojaConn, erpConn;
};

// Each item's entry and then its acknowledgement, in the order asked; a read of the
// sending thread waits for what was asked before it.
TEST_F(GravacaoEmParalelo, EntriesAndAcknowledgementsLandInOrderBeforeTheSendersNextRead) {
  constexpr int N = 40;
  for (int i = 1; i <= N; ++i) Fila(i, i);
  const TNivelLogDaExecucao nivel{*lojaConn, Tarefa};
  std::vector<std::string> esperado;
  {
    TGravacaoEmParalelo gravacao(*lojaConn, erpConn.get(), Tarefa);
    for (int i = 1; i <= N; ++i) {
      GravaLog(*lojaConn, *erpConn, true, Tarefa, "Produto " + std::to_string(i), nullptr, i);
      CadastroEnviado(i, *erpConn, "", 5, i);
      esperado.push_back("S|" + std::to_string(i) + "|Produto " + std::to_string(i));
      if (i == N / 2) {
        EXPECT_EQ(FilaRestante().size(), static_cast<size_t>(N - N / 2));
        EXPECT_EQ(Log().size(), static_cast<size_t>(N / 2));
      }
    }
    gravacao.Concluir();
  }
  EXPECT_EQ(Log(), esperado);
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
}

// The writer writes at the level the run read: with errors only, the successes are left
// out and a failure is written, its queue row flagged.
TEST_F(GravacaoEmParalelo, TheWriterTakesTheRunsLogLevel) {
  Fila(1, 1);
  Fila(2, 2);
  loja.Exec("update TAREFA set TIPOLOG = 1 where IDTAREFA = " + std::to_string(Tarefa));
  const TNivelLogDaExecucao nivel{*lojaConn, Tarefa};
  // Stored afterwards: only the level read by the run counts.
  loja.Exec("update TAREFA set TIPOLOG = 2 where IDTAREFA = " + std::to_string(Tarefa));
  {
    TGravacaoEmParalelo gravacao(*lojaConn, erpConn.get(), Tarefa);
    GravaLog(*lojaConn, *erpConn, true, Tarefa, "Produto 1", nullptr, 1);
    CadastroEnviado(1, *erpConn, "", 5, 1);
    GravaLog(*lojaConn, *erpConn, false, Tarefa, "Produto 2 recusado", nullptr, 2);
    gravacao.Concluir();
  }
  EXPECT_EQ(Log(), std::vector<std::string>{"N|2|Produto 2 recusado"});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{"2|S"});
}

// An acknowledgement that fails is that item's failure, logged with its row, which stays
// flagged; the items after it are acknowledged, and the send is not failed for it.
TEST_F(GravacaoEmParalelo, AFailedAcknowledgementIsLoggedAsItsItemsFailure) {
  for (int i = 1; i <= 3; ++i) Fila(i, i);
  erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID) values (2, 5)");
  const std::string longo(500, 'x');  // longer than the store id column
  {
    TGravacaoEmParalelo gravacao(*lojaConn, erpConn.get(), Tarefa);
    for (int i = 1; i <= 3; ++i) {
      GravaLog(*lojaConn, *erpConn, true, Tarefa, "Produto " + std::to_string(i), nullptr, i);
      CadastroEnviado(i, *erpConn, i == 2 ? longo : "", 5, i);
    }
    EXPECT_NO_THROW(gravacao.Concluir());
  }
  // The failure follows its item's entry; the next item's entry may have come between.
  auto log = Log();
  const auto falha = std::find_if(log.begin(), log.end(), [](const std::string& l) {
    return l.rfind("N|2|Erro ao confirmar o envio de CADPRO 2: ", 0) == 0;
  });
  ASSERT_NE(falha, log.end()) << ::testing::PrintToString(log);
  EXPECT_GT(falha - log.begin(), 1);
  log.erase(falha);
  EXPECT_EQ(log, (std::vector<std::string>{"S|1|Produto 1", "S|2|Produto 2", "S|3|Produto 3"}));
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{"2|S"});
}

// With a transaction of its own open on the ERP connection, the sender acknowledges in
// place, after the steps asked before; nothing waits on itself.
TEST_F(GravacaoEmParalelo, AnAcknowledgementInsideTheSendersTransactionRunsInPlace) {
  Fila(1, 1);
  Fila(2, 2);
  {
    TGravacaoEmParalelo gravacao(*lojaConn, erpConn.get(), Tarefa);
    GravaLog(*lojaConn, *erpConn, true, Tarefa, "Produto 1", nullptr, 1);
    CadastroEnviado(1, *erpConn, "", 5, 1);
    TTransacao transacao(*erpConn);
    GravaLog(*lojaConn, *erpConn, true, Tarefa, "Produto 2", nullptr, 2);
    CadastroEnviado(2, *erpConn, "", 5, 2);
    transacao.Commit();
    gravacao.Concluir();
  }
  EXPECT_EQ(Log(), (std::vector<std::string>{"S|1|Produto 1", "S|2|Produto 2"}));
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{});
}

// What GravaLog raises to its caller (a failure's queue row that cannot be flagged, with
// no ERP connection) is raised at the end of the send, after the entry was written.
TEST_F(GravacaoEmParalelo, AnErrorTheCallerWouldHaveSeenEndsTheSend) {
  Fila(1, 1);
  TGravacaoEmParalelo gravacao(*lojaConn, nullptr, Tarefa);
  GravaLog(*lojaConn, false, Tarefa, "Produto 1 recusado", nullptr, 1);
  try {
    gravacao.Concluir();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Conexão com o ERP não disponível para marcar o erro da fila");
  }
  EXPECT_EQ(Log(), std::vector<std::string>{"N|1|Produto 1 recusado"});
}

// For a connector that acknowledges first, every success line of the item waits for its
// acknowledgement, whether the writer writes it or the sender does (a transaction of its
// own open on the log's connection): a failed one leaves its failure line only, and the
// items around it keep theirs.
TEST_F(GravacaoEmParalelo, AFailedAcknowledgementReplacesTheSuccessLinesWaitingForIt) {
  const std::string longo(500, 'x');  // longer than the store id column
  for (const bool emTransacao : {false, true}) {
    SCOPED_TRACE(emTransacao ? "written by the sender" : "written by the writer");
    erp.Exec("delete from UP_LOJA_VIRTUAL");
    erp.Exec("delete from PRODUTO_LOJA");
    loja.Exec("delete from LOGTAREFA");
    for (int i = 1; i <= 3; ++i) Fila(i, i);
    erp.Exec("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID) values (2, 5)");
    {
      TGravacaoEmParalelo gravacao(*lojaConn, erpConn.get(), Tarefa);
      for (int i = 1; i <= 3; ++i) {
        const TSucessoConfirmado confirmado;
        CadastroEnviado(i, *erpConn, i == 2 ? longo : "", 5, i);
        std::optional<TTransacao> transacao;
        if (emTransacao) transacao.emplace(*lojaConn);
        GravaLog(*lojaConn, *erpConn, true, Tarefa, "Produto " + std::to_string(i), nullptr, 0);
        GravaLog(*lojaConn, *erpConn, true, Tarefa, "Categoria " + std::to_string(i), nullptr, 0);
        if (transacao) transacao->Commit();
      }
      gravacao.Concluir();
    }
    const auto log = Log();
    ASSERT_EQ(log.size(), 5u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0], "S|0|Produto 1");
    EXPECT_EQ(log[1], "S|0|Categoria 1");
    EXPECT_EQ(log[2].rfind("N|2|Erro ao confirmar o envio de CADPRO 2: ", 0), 0u) << log[2];
    EXPECT_EQ(log[3], "S|0|Produto 3");
    EXPECT_EQ(log[4], "S|0|Categoria 3");
    EXPECT_EQ(FilaRestante(), std::vector<std::string>{"2|S"});
  }
}

// A step that raises (the ERP gone: a failure's row cannot be flagged) stops the send at
// the sender's next step, as a failed flag did without writers; what was asked is written.
TEST_F(GravacaoEmParalelo, AStepThatRaisesStopsTheSendAtItsNextStep) {
  Fila(1, 1);
  TGravacaoEmParalelo gravacao(*lojaConn, nullptr, Tarefa);
  GravaLog(*lojaConn, false, Tarefa, "Produto 1 recusado", nullptr, 1);
  ScalarOf(*lojaConn, "select 1 from rdb$database");  // waits for the steps asked
  EXPECT_THROW(GravaLog(*lojaConn, true, Tarefa, "Produto 2"), Exception);
  EXPECT_THROW(CadastroEnviado(1, *erpConn, "", 5, 1), Exception);
  EXPECT_THROW(gravacao.Concluir(), Exception);
  EXPECT_EQ(Log(), std::vector<std::string>{"N|1|Produto 1 recusado"});
  EXPECT_EQ(FilaRestante(), std::vector<std::string>{"1|N"});
}

// An entry is dated when GravaLog is called, not when the writer reaches it: here the
// writer is held two seconds inside its insert (a trigger waits on a row the test locks).
TEST_F(GravacaoEmParalelo, AnEntryIsDatedWhenItWasAsked) {
  loja.Exec("create table PORTAO (ID integer not null primary key)");
  loja.Exec("create trigger TR_PORTAO for LOGTAREFA before insert as begin "
            "insert into PORTAO values (1); end");
  auto portao = loja.Connect();
  const int t = portao->StarTransaction();
  {
    TDBCommand fecha(portao.get());
    fecha.SetCommandText("insert into PORTAO values (1)");
    fecha.ExecuteCommand();
  }
  const TNivelLogDaExecucao nivel{*lojaConn, Tarefa};
  TDateTime liberado;
  {
    TGravacaoEmParalelo gravacao(*lojaConn, erpConn.get(), Tarefa);
    GravaLog(*lojaConn, *erpConn, true, Tarefa, "Produto 1", nullptr, 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    liberado = Now();
    portao->Rollback(t);
    gravacao.Concluir();
  }
  const TDataPacket linha = [&] {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("select DATA, HORA from LOGTAREFA");
    return cmd->ExecuteReader();
  }();
  ASSERT_EQ(linha.Rows.size(), 1u);
  const TDateTime escrito(linha.Rows[0][0].AsDateTime().Value +
                          linha.Rows[0][1].AsDateTime().Value);
  EXPECT_LT(escrito.Value, liberado.Value) << "dated when the writer wrote it";
}

// A writer thread that cannot start fails the send with the reason, and the one already
// started ends: no terminate.
TEST_F(GravacaoEmParalelo, AWriterThatCannotStartFailsTheSendWithTheReason) {
  TGravacaoEmParalelo::AntesDeIniciarEscritor = [](TGravacaoEmParalelo::TVia pVia) {
    if (pVia == TGravacaoEmParalelo::TVia::ERP)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  try {
    TGravacaoEmParalelo gravacao(*lojaConn, erpConn.get(), Tarefa);
    ADD_FAILURE() << "started";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Não foi possível iniciar a gravação do envio: ", 0), 0u)
        << e.what();
  }
  TGravacaoEmParalelo::AntesDeIniciarEscritor = nullptr;
  EXPECT_EQ(TGravacaoEmParalelo::DestaThread(), nullptr);
}

}  // namespace
