#include "operations/uOpEnviaEstoque.h"

#include "common/uException.h"
#include "common/uFuncoesConsultas.h"
#include "common/uFuncoesUteis.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "operations/uLeituraProdutos.h"

namespace {

// Stores that get stock also for products they do not know yet.
bool EnviaSemCodigoNaLoja(int pIDLoja) {
  return pIDLoja == 2 || pIDLoja == 10 || pIDLoja == 16 || pIDLoja == 17 || pIDLoja == 18;
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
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
          std::to_string(tabela) +
          " as Preco, a.PROPESOBRU, a.PROPESO, b.FabCod, b.FabNome, b.C1_LOJA_ID, a.BLOQVEN, "
          "c.GruCod, c.GruNome, c.B9_LOJA_ID, c.notvenda, d.SubNome, d.SubCod, d.F1_LOJA_ID, "
          "Coalesce(e.AQ_LOJAVIRTUAL_CODIGO, 0) as AQ_LOJAVIRTUAL_CODIGO,"
          "e.AQ_PRODETALHE, e.AQ_PRODESC_RAP, c.B9_GRUWEB, d.F1_SUBWEB, a.promsgpromo, "
          "E.AQ_DISPONIBILIDADE, e.AQ_ITENS_INCLUSOS, e.AQ_LOJAVIRTUAL_CODIGO_STRING,"
          "a.B8_USO_PROFISSIONAL, c.B9_LOJA_ID_STRING, a.B8_ALTURA_PRODUTO, "
          "a.B8_COMPRIMENTO_PRODUTO, a.B8_LARGURA_PRODUTO, a.B8_ALTURA_EMBALAGEM, "
          "a.B8_COMPRIMENTO_EMBALAGEM, a.B8_LARGURA_EMBALAGEM, a.QTDE_EMB, a.PROUND2, a.PROTAB1, "
          "a.PROTAB2, a.PROTAB3, a.PROTAB4, a.PROTAB5, a.PROTAB6, a.PROTAB7, a.PROTAB8, "
          "a.PROTAB9, a.PROTAB10, a.PROTAB11, a.PROTAB12, a.PROLIVRE, a.B8_MSG_ALERTA, "
          "a.B8_PROLIVRE_QTD_MINIMO, e.AQ_GARANTIA, U.ID as UpLoja_Id, e.AQ_PRODUTO_VARIACAO, "
          "A.PROMIN "
          "From CadPro A Join UP_LOJA_VIRTUAL U On U.TABELA = 'ESTOQUE' AND U.ACAO <> 'D' AND "
          "U.VALOR_CHAVE = A.PROCOD Join CadFab b on A.ProFab = b.FabCod Join CadGru c on "
          "c.GruCod = A.ProGru Left Join CadSub d on d.GruCod = c.GruCod and d.SubCod = A.ProSub "
          "left Join Produto_Loja e on e.AQ_PROCOD = A.ProCod and e.AQ_AK_ID = U.AN_AK_ID "
          "Where c.B9_GRUWEB = 1 ";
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
        const std::string complemento = Trim(cds->FieldByName("PROCOMP").AsString());
        if (FConcatenar_Complemento_Produto && !complemento.empty())
          p->SetProNome(cds->FieldByName("PRONOME").AsString() + " - " + complemento);
        p->SetTabelaDePreco(tabela);
        p->Setuploja_id(cds->FieldByName("UPLOJA_ID").AsInteger());
        p->SetCodigoLojaVirtual(cds->FieldByName("AQ_LOJAVIRTUAL_CODIGO").AsInteger());
        p->SetCodigoLojaVirtualString(cds->FieldByName("AQ_LOJAVIRTUAL_CODIGO_STRING").AsString());
        const auto previsao = previsoes.find(p->ProCod);
        p->SetPrevisaoDeEntrega(previsao == previsoes.end() ? "" : TextoDaPrevisao(previsao->second));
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
