// A stop signal that arrives while the product task reads its list, in a test process of
// its own: the stop is process-wide and is never taken back.

#include <signal.h>
#include <unistd.h>

#include <thread>

#include "common/uParada.h"
#include "operations/uLeituraProdutos.h"
#include "tasks/uTarefa.h"
#include "uVORNSmartFixture.h"

namespace {

class VORNSmartParada : public TVORNSmartFixture {};

// Nothing reaches the platform and no list line is logged: the run ends as every stopped
// run does, its queue row kept without an error mark.
TEST_F(VORNSmartParada, AStopAskedWhileTheListIsReadSendsNothing) {
  erp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_LOJA_ID) values (1, 'ACME', 'F-1')");
  erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, B9_LOJA_ID_STRING, NOTVENDA, B9_GRUWEB) values "
           "(1, 'Papelaria', 'G-71', 'N', 1)");
  erp.Exec("insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROUNI, PRODISP, "
           "PROATU, PROTAB1, PROFAB, PROGRU, BLOQVEN, B8_QTD_AGUARDA) values (1, 'Caneta', 'N', "
           "1, 'R1', 'UN', 1, 1, 2.5, 1, 1, 'N', 0)");
  Parametro(1, 9, "TABELA", "1");
  Fila(11, "CADPRO", "1");
  DefinirGanchoEntreLeituras([] {
    kill(getpid(), SIGTERM);
    while (!StopRequested()) std::this_thread::yield();  // taken by the signal thread
  });
  TTarefa tarefa(lojaConn.get(), erpConn.get());
  ASSERT_TRUE(tarefa.Load(50));
  tarefa.Executar();
  DefinirGanchoEntreLeituras({});
  EXPECT_FALSE(tarefa.ULtimaOK);
  EXPECT_TRUE(plataforma.Requisicoes().empty());
  const auto log = Log(50);
  ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[1], "N|0|Erro ao executar operação: \r\rExecução interrompida pelo sinal SIGTERM");
  EXPECT_EQ(FilaRestante(), (std::vector<std::string>{"11:-"}));
}

}  // namespace

int main(int argc, char** argv) {
  ReceberSinaisDeParada();  // before any thread, as the program does
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
