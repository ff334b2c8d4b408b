// Operation 22: the inventories a store sent, written into the ERP one transaction each and
// confirmed to the store once committed; in process with the recording connector, and the
// worker process killed inside a confirmation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "data/uDBCommand.h"
#include "model/uInventario.h"
#include "support/uLvArquivoPedidos.h"
#include "support/uLvGravador.h"
#include "support/uProcessoTeste.h"
#include "tasks/uRegistrosTarefa.h"
#include "tasks/uTarefa.h"
#include "uOperacaoFixture.h"

namespace {

namespace fs = std::filesystem;

// Task id that SetUp registers with operation 22 and store kLoja; Receber loads it and
// LogInventarios reads its log.
constexpr int kTarefa = 4;
constexpr int kLoja = 10;

// Builds an inventory with vendor 7, customer 31, two items and one suggestion. For n = 2 the loop
// gives product 20, reference "REF2", quantity 3 and sequence 2. Each inventory therefore writes
// two INVENTARIO_ITEM rows and one INVENTARIO_SUGESTAO row, the counts the tests multiply.
std::unique_ptr<TInventario> Inventario(const std::string& pLojaId, int pNumero) {
  auto i = std::make_unique<TInventario>();
  i->DT_LOJA_ID = pLojaId;
  i->DT_NUMERO_NO_SMART = pNumero;
  i->DT_VENCOD = 7;
  i->DT_CLICOD = 31;
  // Matches the two items the loop below adds.
  i->DT_QTDDIFERENTEITENS = 2;
  for (int n = 1; n <= 2; ++n) {
    auto item = std::make_unique<TInventarioItem>();
    item->DU_PROCOD = 10 * n;
    item->DU_PROREF = "REF" + std::to_string(n);
    // Yields 1.5 and 3, which the ERP reads back as "1.5" and "3".
    item->DU_QUANTIDADE = n * 1.5;
    item->DU_SEQUENCIA = n;
    i->Itens->Add(std::move(item));
  }
  // The first test makes this suggestion's PROREF too long to make its whole inventory fail.
  auto s = std::make_unique<TInventarioSugestao>();
  s->DX_PROCOD = 10;
  s->DX_PROREF = "REF1";
  s->DX_QUANTIDADE = 4;
  i->Sugestoes->Add(std::move(s));
  return i;
}

// Each test gets its own Roteiro. Receber points the recording connector at it for one task run
// and reads back the calls it recorded.
class RecebeInventarioTest : public TOperacaoFixture {
protected:
  void SetUp() override {
    TOperacaoFixture::SetUp();
    Tarefa(kTarefa, 22, kLoja);
  }

  // Runs the task with pInventarios from the recording connector; the calls it made besides
  // asking for the list.
  std::vector<TChamadaLoja> Receber(std::vector<std::unique_ptr<TInventario>> pInventarios) {
    // The value Substituir returns is held in guarda until Receber returns. Meanwhile store kLoja
    // is served by the TLvGravador built on Roteiro.
    auto guarda =
        RegistroLojasVirtuais().Substituir(kLoja, "TLvGravador", CriaGravador(Roteiro, kLoja));
    // The move-only list sits behind a shared_ptr so the lambda that hands it out can be copied
    // into Roteiro's callable. The lambda moves the list out, so it gives the whole list on its
    // first call.
    auto lista = std::make_shared<TList<TInventario>>(std::move(pInventarios));
    Roteiro->Inventarios = TResultadoLista::Lista;
    Roteiro->ListaInventarios = [lista] { return std::move(*lista); };
    // Cleared so the copy taken after the run holds only this run's calls.
    Roteiro->Chamadas.clear();
    TTarefa tarefa(lojaConn.get(), erpConn.get());
    EXPECT_TRUE(tarefa.Load(kTarefa));
    tarefa.Executar();
    std::vector<TChamadaLoja> chamadas = Roteiro->Copia();
    // The list request is dropped, leaving only the calls made per inventory, in the order made.
    std::erase_if(chamadas, [](const TChamadaLoja& c) { return c.Metodo == "getInventarios"; });
    return chamadas;
  }
  // Takes inventories as separate arguments. The fold pushes them in argument order, which is the
  // order the connector offers them.
  template <class... T>
  std::vector<TChamadaLoja> Receber(std::unique_ptr<T>... pInventarios) {
    std::vector<std::unique_ptr<TInventario>> lista;
    (lista.push_back(std::move(pInventarios)), ...);
    return Receber(std::move(lista));
  }

  // The task log without the run's own first and last lines.
  std::vector<std::string> LogInventarios() {
    std::vector<std::string> linhas = Log(kTarefa);
    // The end line carries the run's duration, so it is matched by prefix: rfind at position 0
    // returns 0 only when the line starts with that text.
    std::erase_if(linhas, [](const std::string& l) {
      return l == "S:Inicio" || l.rfind("S:Fim, Duração de ", 0) == 0;
    });
    return linhas;
  }
  // Flattens each recorded call to "store id|ERP key" and fails the test for any call that is not
  // a confirmation.
  static std::vector<std::string> Confirmacoes(const std::vector<TChamadaLoja>& pChamadas) {
    std::vector<std::string> r;
    for (const TChamadaLoja& c : pChamadas) {
      EXPECT_EQ(c.Metodo, "ConfirmarRecebimento_do_Inventario");
      r.push_back(c.Argumentos.at(0) + "|" + c.Argumentos.at(1));
    }
    return r;
  }
  // Returns the query's first row, or "" when it returns none. Linhas joins a row's columns with
  // '|'.
  std::string Valor(const std::string& pSQL) {
    const std::vector<std::string> l = Linhas(pSQL);
    return l.empty() ? std::string() : l[0];
  }

  std::shared_ptr<TRoteiroLoja> Roteiro = std::make_shared<TRoteiroLoja>();
};

TEST_F(RecebeInventarioTest, AFailingSaveLeavesNothingAndTheNextIsWrittenAndConfirmed) {
  auto ruim = Inventario("SM-1", 11);
  ruim->Sugestoes->Items[0]->DX_PROREF = std::string(40, 'X');  // longer than its column
  // antes and depois bracket the run, so the stored server time can be checked against the test's
  // own clock.
  const TDateTime antes = Now();
  const auto chamadas = Receber(std::move(ruim), Inventario("SM-2", 12));
  const TDateTime depois = Now();

  const std::vector<std::string> log = LogInventarios();
  // One line for the count, one for the failure and one for the success.
  ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[0], "S:2 Inventários");
  // Matched by prefix because the text after " -> " is the database's refusal.
  EXPECT_EQ(log[1].rfind("N:Inventário 11 do Vendedor 7 -> ", 0), 0u) << log[1];
  EXPECT_EQ(log[2], "S:Inventário 12 do vendedor 7");

  // Only SM-2 was kept, so this single row's key is the one its items, suggestion and confirmation
  // must carry.
  const std::string id = Valor("select DT_ID from INVENTARIO");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Linhas("select DT_LOJA_ID, DT_NUMERO_NO_SMART, DT_VENCOD, DT_CLICOD from INVENTARIO"),
            std::vector<std::string>{"SM-2|12|7|31"});
  EXPECT_EQ(Linhas("select DU_DT_ID, DU_PROCOD, DU_PROREF, DU_QUANTIDADE from INVENTARIO_ITEM "
                   "order by DU_SEQUENCIA"),
            (std::vector<std::string>{id + "|10|REF1|1.5", id + "|20|REF2|3"}));
  EXPECT_EQ(Linhas("select DX_DT_ID, DX_PROCOD, DX_QUANTIDADE from INVENTARIO_SUGESTAO"),
            std::vector<std::string>{id + "|10|4"});
  // The refused inventory is never confirmed; SM-2 is confirmed with the key the ERP gave it.
  EXPECT_EQ(Confirmacoes(chamadas), std::vector<std::string>{"SM-2|" + id});

  // The server's date, and that date with the server's time.
  const Variant data = ScalarOf(*erpConn, "select DT_DATA_ERP_BAIXOU from INVENTARIO");
  const Variant hora = ScalarOf(*erpConn, "select DT_HORA_ERP_BAIXOU from INVENTARIO");
  EXPECT_EQ(DateOf(hora.AsDateTime()).Value, data.AsDateTime().Value);
  // TDateTime counts days, so 2.0 / 86400 allows two seconds of slack on either side of the run.
  EXPECT_GE(hora.AsDateTime().Value, antes.Value - 2.0 / 86400);
  EXPECT_LE(hora.AsDateTime().Value, depois.Value + 2.0 / 86400);
}

// With nothing offered, no summary line is logged, no confirmation is sent and INVENTARIO stays
// empty.
TEST_F(RecebeInventarioTest, AnEmptyListWritesNoLineAndCallsNothing) {
  const auto chamadas = Receber(std::vector<std::unique_ptr<TInventario>>{});
  EXPECT_TRUE(chamadas.empty());
  EXPECT_TRUE(LogInventarios().empty()) << ::testing::PrintToString(LogInventarios());
  EXPECT_EQ(Valor("select count(*) from INVENTARIO"), "0");
}

// Whatever part of it the database refuses, only that inventory fails, whole.
TEST_F(RecebeInventarioTest, AnInventoryTheDatabaseRefusesFailsAloneAndWhole) {
  // The customer is required here, whether a 0 is written as 0 or as nothing.
  erp.Exec("alter table INVENTARIO add constraint CK_INV_CLIENTE check (DT_CLICOD is not null)");
  erp.Exec("alter table INVENTARIO add constraint CK_INV_CLIENTE_0 check (DT_CLICOD <> 0)");
  // Captureless lambdas convert to the plain function pointer Estragar.
  struct TCaso {
    const char* Nome;
    void (*Estragar)(TInventario&);
  } casos[] = {
      {"store id longer than its column", [](TInventario& i) { i.DT_LOJA_ID.assign(250, 'L'); }},
      {"required value missing", [](TInventario& i) { i.DT_CLICOD = 0; }},
      {"item row refused",
       [](TInventario& i) { i.Itens->Items[1]->DU_PRONOME = std::string(200, 'N'); }},
  };
  // Pre-incremented per case, so the refused inventories are 101, 102 and 103, and log[2] names
  // each one's number.
  int numero = 100;
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    // Emptied per case so the counts and the log cover only this case's run.
    loja.Exec("delete from LOGTAREFA");
    erp.Exec("delete from INVENTARIO");
    erp.Exec("delete from INVENTARIO_ITEM");
    erp.Exec("delete from INVENTARIO_SUGESTAO");
    auto ruim = Inventario("SM-R", ++numero);
    c.Estragar(*ruim);
    // The refused one sits between two good ones, showing it harms neither the inventory before it
    // nor the one after.
    const auto chamadas = Receber(Inventario("SM-A", 1), std::move(ruim), Inventario("SM-B", 2));

    const std::vector<std::string> log = LogInventarios();
    // The count, SM-A's success, the refusal and SM-B's success.
    ASSERT_EQ(log.size(), 4u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[2].rfind("N:Inventário " + std::to_string(numero) + " do Vendedor 7 -> ", 0), 0u)
        << log[2];
    EXPECT_EQ(Linhas("select DT_LOJA_ID from INVENTARIO order by DT_ID"),
              (std::vector<std::string>{"SM-A", "SM-B"}));
    // Two good inventories give 2 x 2 items and 2 x 1 suggestions. Nothing of the refused one
    // remains, even when only one of its item rows was refused.
    EXPECT_EQ(Valor("select count(*) from INVENTARIO_ITEM"), "4");
    EXPECT_EQ(Valor("select count(*) from INVENTARIO_SUGESTAO"), "2");
    EXPECT_EQ(Valor("select count(*) from INVENTARIO_ITEM where DU_DT_ID not in "
                    "(select DT_ID from INVENTARIO)"),
              "0");
    ASSERT_EQ(chamadas.size(), 2u);
    EXPECT_EQ(chamadas[0].Argumentos[0], "SM-A");
    EXPECT_EQ(chamadas[1].Argumentos[0], "SM-B");
  }
}

// A confirmation that fails after the commit keeps the inventory; offered again, it is
// recognised by its store id and only confirmed, with the key it has.
TEST_F(RecebeInventarioTest, AFailedConfirmationIsRepeatedWithoutASecondCopy) {
  // Every confirmation call fails with this message after its inventory is committed.
  Roteiro->Falhas["ConfirmarRecebimento_do_Inventario"] = "loja fora do ar";
  Receber(Inventario("SM-7", 70));
  const std::string id = Valor("select DT_ID from INVENTARIO");
  ASSERT_FALSE(id.empty());
  // Kept to show the second run does not rewrite SM-7's stored time.
  const std::string baixou = Valor("select DT_HORA_ERP_BAIXOU from INVENTARIO");
  EXPECT_EQ(LogInventarios(), (std::vector<std::string>{
                                  "S:1 Inventários",
                                  "N:Inventário 70 do Vendedor 7 -> loja fora do ar",
                              }));

  Roteiro->Falhas.clear();
  loja.Exec("delete from LOGTAREFA");
  // SM-7 is offered again with the same number, alongside a new SM-8.
  const auto chamadas = Receber(Inventario("SM-7", 70), Inventario("SM-8", 80));
  EXPECT_EQ(Linhas("select DT_LOJA_ID from INVENTARIO order by DT_ID"),
            (std::vector<std::string>{"SM-7", "SM-8"}));
  // There are still two items under the first key, so SM-7's items were not written again.
  EXPECT_EQ(Valor("select count(*) from INVENTARIO_ITEM where DU_DT_ID = " + id), "2");
  EXPECT_EQ(Valor("select DT_HORA_ERP_BAIXOU from INVENTARIO where DT_ID = " + id), baixou);
  const std::string outro = Valor("select DT_ID from INVENTARIO where DT_LOJA_ID = 'SM-8'");
  EXPECT_EQ(Confirmacoes(chamadas), (std::vector<std::string>{"SM-7|" + id, "SM-8|" + outro}));
  // The repeated SM-7 logs as an ordinary success.
  EXPECT_EQ(LogInventarios(),
            (std::vector<std::string>{"S:2 Inventários", "S:Inventário 70 do vendedor 7",
                                      "S:Inventário 80 do vendedor 7"}));
}

// The worker process, killed inside the confirmation of the first inventory (after its
// commit), then run again: each inventory is in the ERP once and confirmed once.
TEST_F(RecebeInventarioTest, AKillInsideAConfirmationLeavesOneCopyConfirmedOnce) {
  {
    // Scoped so the stream is closed and the file is complete before the worker reads it. The
    // worker reaches the same two databases through this file.
    std::ofstream ini(home / "Connection.INI");
    WriteConnectionSections(ini, erp, loja);
  }
  // Two inventories for the file-fed store: SM-1 with one item and one suggestion, and SM-2 with
  // one item and none. Together they give the totals of 2 items and 1 suggestion checked below.
  Gravar(home / TLvArquivoPedidos::ArquivoInventarios,
         R"([{"DT_LOJA_ID": "SM-1", "DT_NUMERO_NO_SMART": 1, "DT_VENCOD": 7, "DT_CLICOD": 31,
              "Itens": [{"DU_PROCOD": 10, "DU_PROREF": "REF1", "DU_QUANTIDADE": 2,
                         "DU_SEQUENCIA": 1}],
              "Sugestoes": [{"DX_PROCOD": 10, "DX_QUANTIDADE": 5}]},
             {"DT_LOJA_ID": "SM-2", "DT_NUMERO_NO_SMART": 2, "DT_VENCOD": 7, "DT_CLICOD": 32,
              "Itens": [{"DU_PROCOD": 20, "DU_PROREF": "REF2", "DU_QUANTIDADE": 3,
                         "DU_SEQUENCIA": 1}]}])");
  // Names the method inside which the worker is ended.
  Gravar(home / TLvArquivoPedidos::ArquivoEncerrar, "ConfirmarRecebimento_do_Inventario\n");
  // Each call starts the worker for kTarefa with VARNHOLT_HOME pointing at this test's directory,
  // then waits for it to end.
  auto rodar = [&] {
    TProcessoTeste processo(VARNHOLT_PEDIDO_WORKER, {"TAREFA", std::to_string(kTarefa)},
                            {"VARNHOLT_HOME=" + home.string()});
    return processo.Aguardar();
  };

  const TProcessoTeste::TFim primeira = rodar();
  // The first run does not end with 0.
  EXPECT_EQ(primeira.Codigo, 137) << primeira.Saida;
  // SM-1 was committed before the kill, yet its confirmation never reached the diary, and SM-2 was
  // not written.
  EXPECT_EQ(Linhas("select DT_LOJA_ID from INVENTARIO"), std::vector<std::string>{"SM-1"});
  EXPECT_TRUE(TLvArquivoPedidos::LerDiario(home.string()).empty());

  // The second run finds SM-1 by its store id and only confirms it, then writes and confirms SM-2.
  const TProcessoTeste::TFim segunda = rodar();
  EXPECT_EQ(segunda.Codigo, 0) << segunda.Saida;
  const std::vector<std::string> gravados =
      Linhas("select DT_LOJA_ID, DT_ID from INVENTARIO order by DT_ID");
  ASSERT_EQ(gravados.size(), 2u);
  std::vector<std::string> confirmados;
  for (const TLinhaDiario& l : TLvArquivoPedidos::LerDiario(home.string())) {
    EXPECT_EQ(l.Metodo, "ConfirmarRecebimento_do_Inventario");
    confirmados.push_back(l.Argumentos.at(0) + "|" + l.Argumentos.at(1));
  }
  // Each diary line is "store id|DT_ID". Equality with the rows in key order shows one
  // confirmation per inventory, with its own key, in the order written.
  EXPECT_EQ(confirmados, gravados);
  EXPECT_EQ(Valor("select count(*) from INVENTARIO_ITEM"), "2");
  EXPECT_EQ(Valor("select count(*) from INVENTARIO_SUGESTAO"), "1");

  // Confirmed, neither is offered again.
  const TProcessoTeste::TFim terceira = rodar();
  EXPECT_EQ(terceira.Codigo, 0) << terceira.Saida;
  // Still two diary lines: the third run sends no confirmation and writes no row.
  EXPECT_EQ(TLvArquivoPedidos::LerDiario(home.string()).size(), 2u);
  EXPECT_EQ(Valor("select count(*) from INVENTARIO"), "2");
}

}  // namespace
