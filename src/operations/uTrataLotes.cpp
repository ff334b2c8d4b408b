/*
 * Assigns each item of an order the stock batches it is billed from. PreencheLotes picks one of
 * two selection texts by the configured option and hands it to Preencher. Preencher appends the
 * sort order (expiry, then the column ColunaDeOrdem resolves once against PROLOTE's own column
 * list) and reads each item's product. It then takes units batch by batch until the item's
 * quantity is covered. A map local to each call records what earlier lines already took, so the
 * order's lines share each batch's quantity instead of each seeing all of it.
 */
#include "operations/uTrataLotes.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/uException.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "model/uPedido.h"

namespace {

// Fallback sort column, used when the configured one is empty, is not a bare identifier, or
// matches no PROLOTE column.
constexpr const char* kColunaPadrao = "QTDE";

// Each selection gives LOTE, H7_INFO_COMPLEMENTAR, DTVALID, DTFABRIC and the usable
// quantity as DISPONIVEL for the product :PROCOD; the order is appended.
std::string Livres() {
  // Free units of a batch, with null counts read as 0: QTDE 10, H7_QLOCALSITE 3, H7_QLOCALPDV 2,
  // H7_QLOCALRESERVA null gives 5.
  const std::string livre =
      "(Coalesce(QTDE, 0) - Coalesce(H7_QLOCALSITE, 0) - Coalesce(H7_QLOCALPDV, 0) - "
      "Coalesce(H7_QLOCALRESERVA, 0))";
  // The expression appears twice, as DISPONIVEL and in the filter, so only batches with free units
  // come back; ">=" keeps batches that expire today. No Order By here: Preencher appends it.
  return "Select LOTE, H7_INFO_COMPLEMENTAR, DTVALID, DTFABRIC, " + livre +
         " as DISPONIVEL From PROLOTE Where PROCOD = :PROCOD and DTVALID >= Current_Date and "
         "Coalesce(LOTEBLOQ, 'N') <> 'S' and " +
         livre + " > 0";
}

// Unlike Livres, "> Current_Date" drops batches expiring today, and DISPONIVEL is the site's share
// alone, while QTDE must also be positive.
constexpr const char* kDoSite =
    "Select LOTE, H7_INFO_COMPLEMENTAR, DTVALID, DTFABRIC, H7_QLOCALSITE as DISPONIVEL "
    "From PROLOTE Where PROCOD = :PROCOD and DTVALID > Current_Date and "
    "Coalesce(LOTEBLOQ, 'N') <> 'S' and QTDE > 0 and H7_QLOCALSITE > 0";

// Compares byte by byte ignoring case once the lengths agree; the unsigned char cast keeps toupper
// defined for bytes above 127.
bool MesmoNome(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// A bare identifier, the only form the sort column may take in the statement.
bool NomeSimples(const std::string& pNome) {
  // Must start with a letter, so "" and "1QTDE" fail; "QTDE desc" fails below on its space and the
  // sort falls back to QTDE.
  if (pNome.empty() || !std::isalpha(static_cast<unsigned char>(pNome[0]))) return false;
  return std::all_of(pNome.begin(), pNome.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  });
}

}  // namespace

TTrataLotes::TTrataLotes(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN,
                         int pOpcaoLote, const std::string& pOrderBy_Lote_Antigo)
    : FConnectionLojaVirtual(pConnectionLojaVirutal),
      FConnectionVORN(pConnectionVORN),
      FOpcaoLote(pOpcaoLote),
      FOrderBy_Lote_Antigo(pOrderBy_Lote_Antigo.empty() ? kColunaPadrao : pOrderBy_Lote_Antigo) {}

void TTrataLotes::PreencheLotes(TPedido& pPedido, int pIDTarefa) {
  // Any option but 2 or 3 returns without touching the items.
  switch (FOpcaoLote) {
    case 2: PreencheLotesMaisAntigos(pPedido, pIDTarefa); break;
    case 3: PreencheLotesMaisAntigosDoSite(pPedido, pIDTarefa); break;
    default: break;
  }
}

void TTrataLotes::PreencheLotesMaisAntigos(TPedido& pPedido, int /*pIDTarefa*/) {
  Preencher(pPedido, Livres());
}

void TTrataLotes::PreencheLotesMaisAntigosDoSite(TPedido& pPedido, int /*pIDTarefa*/) {
  Preencher(pPedido, kDoSite);
}

const std::string& TTrataLotes::ColunaDeOrdem() {
  // Set to QTDE before the lookup, so if the query throws the fallback stays cached and the lookup
  // is not tried again.
  if (!FColunaDeOrdem) {
    FColunaDeOrdem = kColunaPadrao;
    if (NomeSimples(FOrderBy_Lote_Antigo)) {
      ICommandPtr cmd = FConnectionVORN.CreateCommand();
      // A query that returns no rows, run only to read PROLOTE's field definitions; the matching
      // field's name as the database gives it is what goes into the SQL.
      cmd->SetCommandText("Select * From PROLOTE Where 1 = 0");
      for (const TFieldDef& campo : cmd->ExecuteReader().Fields)
        if (MesmoNome(campo.Name, FOrderBy_Lote_Antigo)) FColunaDeOrdem = campo.Name;
    }
  }
  return *FColunaDeOrdem;
}

void TTrataLotes::Preencher(TPedido& pPedido, const std::string& pSelecao) {
  ICommandPtr cmd = FConnectionVORN.CreateCommand();
  // DTVALID first, so the batch that expires soonest is used first; the configured column only
  // breaks ties. One command serves every item, only :PROCOD changing.
  cmd->SetCommandText(pSelecao + " Order By DTVALID, " + ColunaDeOrdem());
  // What earlier lines of this order took from each batch: two lines of one product must
  // not both be given the same units.
  std::map<std::pair<int32_t, std::string>, double> tomado;
  int numero = 0;
  for (const auto& item : pPedido.Itens->Items) {
    ++numero;
    // An item without a product stops the call; the items before it keep the lists already
    // assigned to them.
    if (!item->Produto)
      throw Exception("O item " + std::to_string(numero) + " do pedido não tem produto");
    const int32_t proCod = item->Produto->ProCod;
    cmd->SetParam("PROCOD", proCod);
    const TDataPacket lotes = cmd->ExecuteReader();

    auto lista = std::make_shared<std::vector<TLote>>();
    // A quantity of 0 or less skips the loop, and the item gets an empty list.
    double restante = item->QTD;
    for (size_t i = 0; i < lotes.RecordCount() && restante > 0; ++i) {
      const std::string numeroLote = lotes.Value(i, "LOTE").AsString();
      // operator[] starts an unseen batch at 0 taken.
      double& jaTomado = tomado[{proCod, numeroLote}];
      // Batch with DISPONIVEL 5 from which an earlier line took 3 leaves 2 for this one.
      const double disponivel = lotes.Value(i, "DISPONIVEL").AsFloat() - jaTomado;
      if (!(disponivel > 0)) continue;
      TLote lote;
      lote.ProCod = proCod;
      lote.Lote = numeroLote;
      lote.Info_Complementar = lotes.Value(i, "H7_INFO_COMPLEMENTAR").AsString();
      lote.Validade = lotes.Value(i, "DTVALID").AsDateTime();
      lote.Fabricacao = lotes.Value(i, "DTFABRIC").AsDateTime();
      // Takes the smaller of what is left and what the batch has: need 7 with batches of 5 and 4
      // gives 5, then 2, and the loop stops at 0.
      lote.QTDE = disponivel >= restante ? restante : disponivel;
      lista->push_back(lote);
      jaTomado += lote.QTDE;
      restante -= lote.QTDE;
    }
    item->Lotes = std::move(lista);
  }
}
