#include "operations/uOpEnviaEstoque.h"

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "data/uClientDataSet.h"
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
    RunInTransaction(erp, [&] {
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

      auto cds = erp.CreateCommand()->GetClientDataSet(TUpdateMode::upWhereAll);
      cds->SetCommandText(sql);
      cds->SetParam("AN_AK_ID", FIDLoja);
      cds->Open();

      const TFilaProdutos fila{"ESTOQUE", FIDLoja};
      const auto previsoes = PrevisoesDaFila(erp, fila);
      auto lotes = LotesDaFila(erp, fila, FOrigem_Lote);
      const bool comLotes = TabelaDeLotes(FOrigem_Lote) != nullptr;

      for (cds->First(); !cds->Eof(); cds->Next()) {
        auto p = std::make_unique<TProduto>();
        PreencheProduto(*p, *cds);
        const std::string complemento = SemEspacos(cds->FieldByName("PROCOMP").AsString());
        if (FConcatenar_Complemento_Produto && !complemento.empty())
          p->SetProNome(cds->FieldByName("PRONOME").AsString() + " - " + complemento);
        p->SetTabelaDePreco(tabela);
        p->Setuploja_id(cds->FieldByName("UPLOJA_ID").AsInteger());
        p->SetCodigoLojaVirtual(cds->FieldByName("AQ_LOJAVIRTUAL_CODIGO").AsInteger());
        p->SetCodigoLojaVirtualString(cds->FieldByName("AQ_LOJAVIRTUAL_CODIGO_STRING").AsString());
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
      }
    });
  } catch (const std::exception& e) {
    throw Exception(e.what());
  }
  DebugTXT("Fim GetEstoqueMovimentado");
  return lista;
}
