#include "operations/uOpEnviaEstoque.h"

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "model/uFuncoesConsultas.h"
#include "operations/uLeituraProdutos.h"

namespace {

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
      const int tabela = NumeroDaTabela(FTabela);
      std::string sql =
          "Select DISTINCT   a.PROCOD, a.PRONOME, a.PROCOMP, a.inativo, a.B8_PROWEB, a.PROORI, "
          "a.PROREF, a.ProAbrev,   a.ProUni, a.ProDisp, a.ProAtu, a.ProPend, a.ProCusto, "
          "a.ProIpi, a.ProTab" +
          std::to_string(tabela) + " as Preco, " + ColunasDoProduto(false) +
          OrigemDoProduto("ESTOQUE");
      if (!EnviaSemCodigoNaLoja(FIDLoja))
        sql += "and ((e.AQ_LOJAVIRTUAL_CODIGO > 0) or "
               "(Coalesce(e.AQ_LOJAVIRTUAL_CODIGO_STRING, '') <> '')) ";
      sql += "and U.AN_AK_ID = :AN_AK_ID and e.aq_ak_id = :AN_AK_ID Order by U.ID";
      DebugTXT(sql);
      FOrigem_Lote = ResolverOrigemLote(erp, FOrigem_Lote);

      // What completes each product first, so that the products are built as their rows
      // arrive and the main result is never held whole.
      const TFilaProdutos fila{"ESTOQUE", FIDLoja};
      const auto previsoes = PrevisoesDaFila(erp, fila);
      auto lotes = LotesDaFila(erp, fila, FOrigem_Lote, /*pSoQuantidades=*/false);
      const bool comLotes = TabelaDeLotes(FOrigem_Lote) != nullptr;
      EntreLeituras();

      PercorrerFila(erp, sql, FIDLoja, [&](const TSQLRow& row, const TColunas& c) {
        auto p = std::make_unique<TProduto>();
        PreencheProduto(*p, row, c);
        const std::string complemento = SemEspacos(row.AsString(c("PROCOMP")));
        if (FConcatenar_Complemento_Produto && !complemento.empty())
          p->SetProNome(row.AsString(c("PRONOME")) + " - " + complemento);
        p->SetTabelaDePreco(tabela);
        p->Setuploja_id(row.AsInteger(c("UPLOJA_ID")));
        p->SetCodigoLojaVirtual(row.AsInteger(c("AQ_LOJAVIRTUAL_CODIGO")));
        p->SetCodigoLojaVirtualString(row.AsString(c("AQ_LOJAVIRTUAL_CODIGO_STRING")));
        const auto previsao = previsoes.find(p->ProCod);
        p->SetPrevisaoDeEntrega(previsao == previsoes.end() ? ""
                                                            : TextoDaPrevisao(previsao->second));
        if (comLotes) {
          const auto l = lotes.find(p->ProCod);
          if (l == lotes.end()) {
            p->SetTipoControleLote(TControleLote::clNenhum);
          } else {
            p->SetTipoControleLote(ControleDosLotes(l->second));
            // A product queued twice gets its own copy of the batches in each entry.
            for (const auto& lote : l->second) {
              auto copia = std::make_unique<TProLote>();
              copia->SetPROCOD(lote->PROCOD);
              copia->SetLOTE(lote->LOTE);
              copia->SetQTDE(lote->QTDE);
              copia->SetDTFABRIC(lote->DTFABRIC);
              copia->SetDTVALID(lote->DTVALID);
              copia->SetENDERECO(lote->ENDERECO);
              copia->SetQTDVOL(lote->QTDVOL);
              copia->SetLOTEBLOQ(lote->LOTEBLOQ);
              copia->SetH7_QLOCALSITE(lote->H7_QLOCALSITE);
              copia->SetH7_QLOCALPDV(lote->H7_QLOCALPDV);
              copia->SetMOTIVO_BLOQUEIO(lote->MOTIVO_BLOQUEIO);
              p->Lotes->Add(std::move(copia));
            }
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
