/*
 * Tests the task record (TTarefa) against an ERP database and an integration database. It checks
 * saving and loading every column, how Save treats a row that another run changed or deleted after
 * Load, the interval-minute range, the next-run time, deletion together with the task's log, and
 * the ERP process markers. Each fixture test opens one connection to each database in SetUp. Count
 * reads a single-integer query through them.
 */
#include <gtest/gtest.h>

#include "common/uException.h"
#include "data/uDBCommand.h"
#include "support/uTestDatabase.h"
#include "tasks/uFunTarefa.h"
#include "tasks/uTarefa.h"

namespace {

class Tarefa : public ::testing::Test {
protected:
  void SetUp() override {
    erpConn = erp.Connect();
    lojaConn = loja.Connect();
  }
  // Returns the first column of the first row, so the query must yield exactly one row, such as a
  // count.
  static int Count(TDBConnection& pConn, const std::string& pSQL) {
    ICommandPtr cmd = pConn.CreateCommand();
    cmd->SetCommandText(pSQL);
    return cmd->ExecuteReader().Rows[0][0].AsInteger();
  }
  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
  std::unique_ptr<TDBConnection> erpConn, lojaConn;
};

TEST_F(Tarefa, SaveAndLoadEveryColumn) {
  // A task that was never loaded saves as a new row, which the database numbers 1 here.
  TTarefa t(lojaConn.get(), erpConn.get());
  EXPECT_EQ(t.TipoLog, TLog::tlTudo);
  t.SetHora(EncodeTime(14, 30, 0));
  t.SetSegunda(true);
  t.SetSabado(true);
  t.SetIDOperacao(9);
  t.SetAtiva(true);
  t.SetIDLoja(10);
  t.SetIntervaloHH(1);
  t.SetIntervaloMM(30);
  t.SetTipoLog(TLog::tlErros);
  t.SetUltimaExecucao(EncodeDateTime({2026, 12, 15, 8, 0, 0, 0}));
  t.Save();
  EXPECT_EQ(t.ID, 0);  // a new task keeps its id; the row gets a fresh one
  // The days that were never set are stored as 'N', and a task that never ran has a null
  // UTLEXECUCAO_OK.
  EXPECT_EQ(Count(*lojaConn, "select count(*) from TAREFA where IDTAREFA = 1 and "
                             "UTLEXECUCAO_OK is null and TERCA = 'N' and SEGUNDA = 'S'"),
            1);

  TTarefa loaded(lojaConn.get(), erpConn.get());
  ASSERT_TRUE(loaded.Load(1));
  EXPECT_EQ(loaded.ID, 1);
  EXPECT_NEAR(loaded.Hora.Value, EncodeTime(14, 30, 0).Value, 1e-9);
  EXPECT_TRUE(loaded.Segunda && loaded.Sabado && loaded.Ativa);
  EXPECT_FALSE(loaded.Terca || loaded.Domingo || loaded.ULtimaOK);
  EXPECT_EQ(loaded.IDOperacao, 9);
  EXPECT_EQ(loaded.IDLoja, 10);
  EXPECT_EQ(loaded.IntervaloHH, 1);
  EXPECT_EQ(loaded.IntervaloMM, 30);
  EXPECT_EQ(loaded.TipoLog, TLog::tlErros);
  EXPECT_EQ(loaded.UltimaExecucao, EncodeDateTime({2026, 12, 15, 8, 0, 0, 0}));
  EXPECT_TRUE(loaded.UTLEXECUCAO_OK.IsEmpty());

  // A missing id returns false and keeps the fields of the earlier load.
  EXPECT_FALSE(loaded.Load(99));  // no row: unchanged
  EXPECT_EQ(loaded.ID, 1);
}

// Saving a loaded task writes its settings; what a run recorded meanwhile (last run,
// outcome, next run time) stays, unless the next run time itself was set.
TEST_F(Tarefa, SavingALoadedTaskLeavesTheRunsColumns) {
  // The task as Load sees it, with a last run, its outcome and the last successful run already
  // recorded.
  loja.Exec("insert into TAREFA (IDTAREFA, HORA, ATIVA, IDLOJA, IDOPERACAO, INTERVALOMM, "
            "UTLEXECUCAO, UTLOK, UTLEXECUCAO_OK) values (1, '14:09:00', 'S', 0, 30, 15, "
            "'2026-12-15 13:54:00', 'N', '2026-12-14 13:54:00')");
  TTarefa t(lojaConn.get(), erpConn.get());
  ASSERT_TRUE(t.Load(1));
  // This update plays a run that happens after Load and moves the next run time and all three run
  // columns.
  loja.Exec("update TAREFA set HORA = '14:25:00', UTLEXECUCAO = '2026-12-15 14:10:00', "
            "UTLOK = 'S', UTLEXECUCAO_OK = '2026-12-15 14:10:00'");
  const char* ultimaExecucao = "select count(*) from TAREFA where UTLEXECUCAO = '2026-12-15 "
                               "14:10:00' and UTLOK = 'S' and UTLEXECUCAO_OK = UTLEXECUCAO";
  // These setters touch the run's own columns, yet the save must not write them, and HORA was
  // never set, so the run's 14:25 stays.
  t.SetAtiva(false);
  t.SetULtimaOK(false);
  t.SetUltimaExecucao(EncodeDateTime({2026, 1, 1, 0, 0, 0, 0}));
  t.Save();
  EXPECT_EQ(Count(*lojaConn, ultimaExecucao), 1);
  EXPECT_EQ(Count(*lojaConn, "select count(*) from TAREFA where ATIVA = 'N' and "
                             "HORA = '14:25:00'"),
            1);

  // Setting the time by hand makes the save write it over the run's value.
  t.SetHora(EncodeTime(9, 30, 0));
  t.Save();
  EXPECT_EQ(Count(*lojaConn, "select count(*) from TAREFA where HORA = '09:30:00'"), 1);
  loja.Exec("update TAREFA set HORA = '10:00:00'");
  t.Save();  // its own time was written already
  EXPECT_EQ(Count(*lojaConn, "select count(*) from TAREFA where HORA = '10:00:00'"), 1);
  EXPECT_EQ(Count(*lojaConn, ultimaExecucao), 1);
  EXPECT_EQ(Count(*lojaConn, "select count(*) from TAREFA"), 1);
}

// A task deleted after it was loaded is not brought back under a new id.
TEST_F(Tarefa, SavingATaskDeletedMeanwhileWritesNothing) {
  // Task 9 is a bystander and shows that the failed save neither updates another row nor inserts
  // one.
  loja.Exec("insert into TAREFA (IDTAREFA, ATIVA, IDLOJA, IDOPERACAO) values (4, 'S', 12, 2)");
  loja.Exec("insert into TAREFA (IDTAREFA, ATIVA, IDLOJA, IDOPERACAO) values (9, 'S', 1, 30)");
  TTarefa t(lojaConn.get(), erpConn.get());
  ASSERT_TRUE(t.Load(4));
  loja.Exec("delete from TAREFA where IDTAREFA = 4");
  t.SetAtiva(false);
  try {
    t.Save();
    FAIL() << "saved";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "A tarefa 4 não existe mais (foi excluída depois de aberta): nada foi gravado");
  }
  EXPECT_EQ(Count(*lojaConn, "select count(*) from TAREFA"), 1);
  EXPECT_EQ(Count(*lojaConn, "select count(*) from TAREFA where IDTAREFA = 9 and IDLOJA = 1"), 1);
}

TEST_F(Tarefa, IntervalMinutesAreChecked) {
  TTarefa t(lojaConn.get(), erpConn.get());
  try {
    t.SetIntervaloMM(60);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Intervalo em minutos valores só entra 00 e 59");
  }
  EXPECT_THROW(t.SetIntervaloMM(-1), Exception);
  // INTERVALOMM 60 lies outside the 0 to 59 range that SetIntervaloMM enforces. TIPOLOG 9 is
  // tested once the load succeeds.
  loja.Exec("insert into TAREFA (IDTAREFA, INTERVALOMM, IDLOJA, TIPOLOG) values (5, 60, 3, 9)");
  EXPECT_THROW(t.Load(5), Exception);
  EXPECT_EQ(t.IDLoja, 0);  // nothing half-loaded
  loja.Exec("update TAREFA set INTERVALOMM = 0");
  ASSERT_TRUE(t.Load(5));
  EXPECT_EQ(t.TipoLog, TLog::tlTudo);  // an unknown level leaves it unchanged
}

// Worked cases: 14:37:52 plus 1:30 gives 16:07 with the seconds dropped, and 23:30 plus 0:45 wraps
// to 00:15. A 25-hour interval from 22:00 gives 23:00, because only the time of day is kept.
TEST(TarefaNextRun, TimeOfDayPlusTheIntervalSecondsDropped) {
  struct TCase {
    int h, n, s, hh, mm;
    int expectH, expectN;
  } cases[] = {{14, 37, 52, 1, 30, 16, 7},
               {23, 30, 10, 0, 45, 0, 15},
               {8, 0, 59, 0, 1, 8, 1},
               {22, 0, 0, 25, 0, 23, 0}};
  for (const TCase& c : cases) {
    TTarefa t(nullptr, nullptr);
    t.SetIntervaloHH(c.hh);
    t.SetIntervaloMM(c.mm);
    const TTime next = t.ProximaHora(EncodeDateTime({2026, 12, 15, c.h, c.n, c.s, 0}));
    EXPECT_NEAR(next.Value, EncodeTime(c.expectH, c.expectN, 0).Value, 1e-9) << c.h << ":" << c.n;
  }
  // With no interval the next run is the set time of day, seconds included.
  TTarefa none(nullptr, nullptr);
  none.SetHora(EncodeTime(6, 5, 4));
  EXPECT_EQ(none.ProximaHora(EncodeDateTime({2026, 12, 15, 14, 0, 0, 0})), EncodeTime(6, 5, 4));
}

// Task 4 and its log row must survive, so Delete removes only the loaded task's LOGTAREFA rows.
TEST_F(Tarefa, DeleteRemovesTheTaskAndItsLog) {
  loja.Exec("insert into TAREFA (IDTAREFA) values (3)");
  loja.Exec("insert into TAREFA (IDTAREFA) values (4)");
  loja.Exec("insert into LOGTAREFA (IDLOG, IDTAREFA) values (1, 3)");
  loja.Exec("insert into LOGTAREFA (IDLOG, IDTAREFA) values (2, 3)");
  loja.Exec("insert into LOGTAREFA (IDLOG, IDTAREFA) values (3, 4)");
  TTarefa t(lojaConn.get(), erpConn.get());
  ASSERT_TRUE(t.Load(3));
  t.Delete();
  EXPECT_EQ(Count(*lojaConn, "select count(*) from TAREFA"), 1);
  EXPECT_EQ(Count(*lojaConn, "select count(*) from LOGTAREFA"), 1);
  // Valida(true) reports an invalid task as false, while Valida(false) throws. An IDLoja of -1 is
  // invalid and the deleted task's IDLoja of 0 is not.
  EXPECT_TRUE(t.Valida(true));
  t.SetIDLoja(-1);
  EXPECT_FALSE(t.Valida(true));
  EXPECT_THROW(t.Valida(false), Exception);
}

TEST_F(Tarefa, ProcessMarkers) {
  // Markers are rows in UP_LOJA_VIRTUAL_PROCESSO keyed by TABELA, so blocking twice leaves one
  // row, and unblocking removes only that table's row.
  BloquearProcesso("ESTOQUE", *erpConn);
  BloquearProcesso("ESTOQUE", *erpConn);  // there exactly once
  BloquearProcesso("DUPREC_CLICOD", *erpConn);
  EXPECT_EQ(
      Count(*erpConn, "select count(*) from UP_LOJA_VIRTUAL_PROCESSO where TABELA = 'ESTOQUE'"), 1);
  DesbloquearProcesso("ESTOQUE", *erpConn);
  EXPECT_EQ(Count(*erpConn, "select count(*) from UP_LOJA_VIRTUAL_PROCESSO"), 1);
  try {
    // An action name the function does not know throws, and the message names that action.
    ExecutarProcesso("ESTOQUE", "Outra", *erpConn);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Ação não definida [Outra]");
  }
}

}  // namespace
