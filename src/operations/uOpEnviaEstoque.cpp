/*
 * Turns the store's pending 'ESTOQUE' queue rows into products inside one snapshot transaction.
 * The constructor reads the product parameters from the store connection. GetEstoqueMovimentado
 * resolves the batch origin and loads forecasts and batches keyed by product, then walks the main
 * query row by row and completes each product from those maps. A product queued more than once has
 * its batches moved into its first entry and copied into the later ones. A std::exception raised
 * while reading leaves as this program's Exception with the same message.
 */
#include "operations/uOpEnviaEstoque.h"

#include <map>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "model/uFuncoesConsultas.h"
#include "operations/uLeituraProdutos.h"

namespace {

// A batch of its own for another entry of the same product.
std::unique_ptr<TProLote> CopiaDoLote(const TProLote& pLote) {
  // Every field is copied into a new object, so each entry owns batches of its own and none shares
  // the first entry's objects.
  auto copia = std::make_unique<TProLote>();
  copia->SetPROCOD(pLote.PROCOD);
  copia->SetLOTE(pLote.LOTE);
  copia->SetQTDE(pLote.QTDE);
  copia->SetDTFABRIC(pLote.DTFABRIC);
  copia->SetDTVALID(pLote.DTVALID);
  copia->SetENDERECO(pLote.ENDERECO);
  copia->SetQTDVOL(pLote.QTDVOL);
  copia->SetLOTEBLOQ(pLote.LOTEBLOQ);
  copia->SetH7_QLOCALSITE(pLote.H7_QLOCALSITE);
  copia->SetH7_QLOCALPDV(pLote.H7_QLOCALPDV);
  copia->SetMOTIVO_BLOQUEIO(pLote.MOTIVO_BLOQUEIO);
  return copia;
}

// Stores that get stock also for products they do not know yet.
bool EnviaSemCodigoNaLoja(int pIDLoja) {
  return pIDLoja == 2 || pIDLoja == 10 || pIDLoja == 16 || pIDLoja == 17 || pIDLoja == 18;
}

}  // namespace

TOpEnviaEstoque::TOpEnviaEstoque(TDBConnection& pConnectionVORN, TDBConnection& pConnectionLoja)
    : TOperacao(&pConnectionVORN, &pConnectionLoja) {
  const TParametrosProduto p = LerParametrosProduto(pConnectionLoja);
  FTabela = p.Tabela;
  FConcatenar_Complemento_Produto = p.Concatenar_Complemento_Produto;
  FOrigem_Lote = p.Origem_Lote;
}

TList<TProduto> TOpEnviaEstoque::GetEstoqueMovimentado() {
  DebugTXT("Inicio GetEstoqueMovimentado");
  TList<TProduto> lista;
  TDBConnection& erp = *FConnectionVORN;
  try {
    // One snapshot for the queue and what completes its rows: a row queued meanwhile is
    // left whole for the next run.
    RunInTransaction(erp, TIsolation::Snapshot, [&] {
      // The price table number picks the price column, so table 3 reads a.ProTab3 as Preco.
      const int tabela = NumeroDaTabela(FTabela);
      std::string sql =
          "Select a.PROCOD, a.PRONOME, a.PROCOMP, a.inativo, a.B8_PROWEB, a.PROORI, "
          "a.PROREF, a.ProAbrev,   a.ProUni, a.ProDisp, a.ProAtu, a.ProPend, a.ProCusto, "
          "a.ProIpi, a.ProTab" +
          std::to_string(tabela) + " as Preco, " + ColunasDoProduto(false) +
          OrigemDoProduto("ESTOQUE");
      // For stores outside EnviaSemCodigoNaLoja, only rows with a positive numeric store code or a
      // non-empty text store code are kept.
      if (!EnviaSemCodigoNaLoja(FIDLoja))
        sql += "and ((e.AQ_LOJAVIRTUAL_CODIGO > 0) or "
               "(Coalesce(e.AQ_LOJAVIRTUAL_CODIGO_STRING, '') <> '')) ";
      sql += "and U.AN_AK_ID = :AN_AK_ID and e.aq_ak_id = :AN_AK_ID Order by U.ID";
      DebugTXT(sql);
      // LotesDaFila and TabelaDeLotes below both take this resolved origin, so it must be resolved
      // before they run; it is also written back to the member.
      FOrigem_Lote = ResolverOrigemLote(erp, FOrigem_Lote);

      // What completes each product first, so that the products are built as their rows
      // arrive and the main result is never held whole.
      const TFilaProdutos fila{"ESTOQUE", FIDLoja};
      const auto entregas = EntregasDaFila(erp, fila);
      auto lotes = LotesDaFila(erp, fila, FOrigem_Lote);
      // Without a batch table for the origin, no batch control is set on any product.
      const bool comLotes = TabelaDeLotes(FOrigem_Lote) != nullptr;
      EntreLeituras();

      TPartesDaLeitura partes;
      // The batches of a product queued twice, in its first entry; the later ones copy them.
      std::map<int, const TObjectList<TProLote>*> lotesDados;
      PercorrerFila(erp, sql, FIDLoja, [&](const TSQLRow& row, const TColunas& c) {
        auto p = std::make_unique<TProduto>(partes.Partes(row, c));
        PreencheProduto(*p, row, c);
        const std::string complemento = SemEspacos(row.AsString(c("PROCOMP")));
        if (FConcatenar_Complemento_Produto && !complemento.empty())
          p->SetProNome(row.AsString(c("PRONOME")) + " - " + complemento);
        p->SetTabelaDePreco(tabela);
        p->Setuploja_id(row.AsInteger(c("UPLOJA_ID")));
        p->SetCodigoLojaVirtual(row.AsInteger(c("AQ_LOJAVIRTUAL_CODIGO")));
        p->SetCodigoLojaVirtualString(row.AsString(c("AQ_LOJAVIRTUAL_CODIGO_STRING")));
        // Only the entry added just before is compared, so the Order by U.ID decides which repeats
        // are dropped. The forecast and batches are never attached to a dropped row.
        if (!lista.empty() && MesmaEntrada(*lista.back(), *p)) return;
        p->SetPrevisaoDeEntrega(
            PrevisaoDaLinha(entregas, p->ProCod, row.AsFloat(c("B8_QTD_AGUARDA"))));
        if (comLotes) {
          // A later entry copies from the first entry's list, because that entry already took the
          // batches out of lotes.
          if (const auto dados = lotesDados.find(p->ProCod); dados != lotesDados.end()) {
            p->SetTipoControleLote(ControleDosLotes(dados->second->Items));
            for (const auto& lote : *dados->second) p->Lotes->Add(CopiaDoLote(*lote));
          } else if (const auto l = lotes.find(p->ProCod); l != lotes.end()) {
            p->SetTipoControleLote(ControleDosLotes(l->second));
            // The batches are moved and their map entry is erased. The pointer kept in lotesDados
            // points at the product's own list, which stays where it is when the product's
            // unique_ptr is moved into lista.
            for (auto& lote : l->second) p->Lotes->Add(std::move(lote));
            lotes.erase(l);
            lotesDados.emplace(p->ProCod, p->Lotes.get());
          } else {
            // A product queued for a store with batch control, but with no batches, is marked as
            // having none.
            p->SetTipoControleLote(TControleLote::clNenhum);
          }
        }
        lista.push_back(std::move(p));
      });
    });
  } catch (const std::exception& e) {
    throw Exception(e.what());
  }
  DebugTXT("Fim GetEstoqueMovimentado");
  return lista;
}

std::optional<TReleituraProduto> TOpEnviaEstoque::Releitura() const {
  // Without a price table parameter there is nothing to re-read. Otherwise the table number is
  // passed with true and no batch table.
  if (FTabela.empty()) return std::nullopt;
  return TReleituraProduto{NumeroDaTabela(FTabela), true, nullptr};
}
