/*
 * Writes each inventory a store sent into the ERP, or finds the one already written under its
 * store id. It then confirms the inventory to the store and logs the outcome of each one on the
 * store-side connection.
 */
#include "operations/uOpRecebeInventario.h"

#include "common/uDateTime.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uFactorySQL.h"
#include "model/uFuncoesERP.h"

int TOpRecebeInventario::JaGravado(const std::string& pLojaId) {
  // An empty store id never matches, so such an inventory is always written anew.
  if (pLojaId.empty()) return 0;
  TDBCommand cmd(FConnectionVORN);
  // When several ERP rows share one store id, the lowest DT_ID is returned.
  cmd.SetCommandText("select first 1 DT_ID from INVENTARIO where DT_LOJA_ID = :ID order by DT_ID");
  cmd.SetParam("ID", pLojaId);
  const TDataPacket r = cmd.ExecuteReader();
  return r.Rows.empty() ? 0 : r.Rows[0][0].AsInteger();
}

void TOpRecebeInventario::Receber(TList<TInventario>& pInventarios, int pIDTarefa,
                                  ILojaVirtual& pLoja) {
  if (pInventarios.empty()) return;
  TDBConnection& erp = *FConnectionVORN;
  GravaLog(*FConnecitonLoja, true, pIDTarefa, std::to_string(pInventarios.size()) + " Inventários");
  for (const auto& inventario : pInventarios) {
    TInventario& i = *inventario;
    // Built before the try so the failure log can still name the inventory.
    const std::string numero = std::to_string(i.DT_NUMERO_NO_SMART);
    const std::string vendedor = std::to_string(i.DT_VENCOD);
    try {
      {
        TTransacao transacao(erp);
        // Checked inside the transaction. When the inventory is found, nothing is written and no
        // commit is made.
        if (const int id = JaGravado(i.DT_LOJA_ID)) {
          i.DT_ID = id;
        } else {
          // Stamped from the ERP connection's clock, not the local one: the date part alone, and
          // the full time.
          const TDateTime agora = erp.GetCurrentDateTime();
          i.DT_DATA_ERP_BAIXOU = DateOf(agora);
          i.DT_HORA_ERP_BAIXOU = agora;
          TFactorySQL::Save(&i, erp);
          transacao.Commit();
        }
      }
      // Only what the ERP holds is confirmed: the store forgets an inventory it was told of.
      pLoja.ConfirmarRecebimento_do_Inventario(i.DT_LOJA_ID, i.DT_ID);
      GravaLog(*FConnecitonLoja, true, pIDTarefa,
               "Inventário " + numero + " do vendedor " + vendedor);
    } catch (const std::exception& e) {
      GravaLog(*FConnecitonLoja, false, pIDTarefa,
               "Inventário " + numero + " do Vendedor " + vendedor + " -> " + e.what());
    }
  }
}
