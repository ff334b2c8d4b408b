/*
 * Turns the store's pending 'CADPRO' queue rows into products for operation 9. The constructor
 * reads that operation's flags and the shared product parameters. Inside one snapshot,
 * GetProdutosAlterados builds the optional cost and IPI columns, loads forecasts, batch summaries
 * and promotions by product, and walks the main query to build one product per row. It then sorts
 * by product and queue row, drops repeated entries and shares one set of promotional prices per
 * product. Releitura reports how an entry is read again with the same price table, cost flag and
 * batch source.
 */
#include "operations/uOpEnviaProduto.h"

#include <algorithm>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "operations/uLeituraProdutos.h"

TOpEnviaProdutos::TOpEnviaProdutos(TDBConnection& pConectionVORN, TDBConnection& pConnectionLoja)
    : TOperacao(&pConectionVORN, &pConnectionLoja) {
  const TParametrosOperacao p = TParametrosOperacao::Ler(pConnectionLoja, 9);
  FENVIAR_SO_ATIVOS = p.SimNao("ENVIAR_SO_ATIVOS", true);
  fENVIAR_PRECO_DE_CUSTO = p.SimNao("ENVIAR_PRECO_DE_CUSTO", false);
  FENVIAR_ALIQ_IPI = p.SimNao("ENVIAR_ALIQ_IPI", false);
  const TParametrosProduto comuns = LerParametrosProduto(pConnectionLoja);
  FTabela = comuns.Tabela;
  FConcatenar_Complemento_Produto = comuns.Concatenar_Complemento_Produto;
  FOrigem_Lote = comuns.Origem_Lote;
}

TList<TProduto> TOpEnviaProdutos::GetProdutosAlterados() {
  DebugTXT("GetProdutosAlterados");
  // When cost is not sent, the column is still selected as zero, so reading the row stays the
  // same: with the flag false, ProCusto is 0.
  const std::string custo = fENVIAR_PRECO_DE_CUSTO
                                ? "Cast(Coalesce(a.ProCusto,0) as Double Precision) as ProCusto"
                                : "Cast(0 as Double Precision) as ProCusto";
  const std::string ipi = FENVIAR_ALIQ_IPI
                              ? "Cast(Coalesce(a.ProIpi,0) as Double Precision) as ProIpi"
                              : "Cast(0 as Double Precision) as ProIpi";
  const int tabela = NumeroDaTabela(FTabela);

  TList<TProduto> lista;
  TDBConnection& erp = *FConnectionVORN;
  try {
    // One snapshot for the queue and what completes its rows: a row queued meanwhile is
    // left whole for the next run.
    RunInTransaction(erp, TIsolation::Snapshot, [&] {
      std::string sql =
          "Select a.PROCOD, a.PRONOME, a.PROCOMP, a.inativo, a.B8_PROWEB, a.PROORI, "
          "a.ProClass,   a.PROREF, a.ProAbrev, a.ProUni, a.ProDisp, a.ProAtu, a.ProPend," +
          custo + ", " + ipi + ", a.ProTab" + std::to_string(tabela) + " as Preco, " +
          ColunasDoProduto(true) + OrigemDoProduto("CADPRO") + "and U.AN_AK_ID = :AN_AK_ID ";
      // With the flag set, only active products are sent; Coalesce counts a null INATIVO as
      // active.
      if (FENVIAR_SO_ATIVOS) sql += "and Coalesce(INATIVO, 'N') = 'N'";
      FOrigem_Lote = ResolverOrigemLote(erp, FOrigem_Lote);
      DebugTXT(sql);
      // What completes each product first, so that the products are built as their rows
      // arrive and the main result is never held whole.
      const TFilaProdutos fila{"CADPRO", FIDLoja};
      const auto entregas = EntregasDaFila(erp, fila);
      // Summaries are read-only here, since every entry of a product uses the same one, unlike the
      // promotions, which are moved.
      const auto lotes = ResumoDosLotesDaFila(erp, fila, FOrigem_Lote);
      auto promocoes = PromocoesDaFila(erp, fila);
      EntreLeituras();

      TPartesDaLeitura partes;
      PercorrerFila(erp, sql, FIDLoja, [&](const TSQLRow& row, const TColunas& c) {
        auto p = std::make_unique<TProduto>(partes.Partes(row, c));
        const auto s = [&](const char* n) { return row.AsString(c(n)); };
        const auto f = [&](const char* n) { return row.AsFloat(c(n)); };
        const auto i = [&](const char* n) { return row.AsInteger(c(n)); };
        p->Setuploja_id(i("UPLOJA_ID"));
        p->SetProCod(i("PROCOD"));
        p->SetCodigoLojaVirtual(i("AQ_LOJAVIRTUAL_CODIGO"));
        p->SetCodigoLojaVirtualString(s("AQ_LOJAVIRTUAL_CODIGO_STRING"));
        p->Setncm(s("PROCLASS"));
        p->SetProRef(s("PROREF"));
        p->SetProOri(s("PROORI"));
        p->SetProNome(s("PRONOME"));
        p->SetProAbrev(s("PROABREV"));
        p->SetProUni(s("PROUNI"));
        p->SetProCusto(f("PROCUSTO"));
        p->SetPreco(f("PRECO"));
        p->SetAtivo(s("INATIVO") == "N");
        p->SetPROUND2(s("PROUND2"));
        p->SetQTDE_EMB(f("QTDE_EMB"));
        p->SetB8_MSG_ALERTA(s("B8_MSG_ALERTA"));
        p->SetProDisp(f("PRODISP"));
        p->SetProAtu(f("PROATU"));
        p->SetProPend(f("PROPEND"));
        // Available only when the product is active, its web flag is 1 and its group's web flag is
        // 1.
        p->SetDisponivel(s("INATIVO") == "N" && i("B8_PROWEB") == 1 && i("B9_GRUWEB") == 1);
        p->SetBloqueado(s("BLOQVEN") == "S");
        p->SetPeso(f("PROPESO"));
        p->SetPesoBruto(f("PROPESOBRU"));
        p->SetProDetalhe(s("AQ_PRODETALHE"));
        p->SetDescricaoRapida(s("AQ_PRODESC_RAP"));
        p->SetMensagem(s("PROMSGPROMO"));
        p->Setb8_i5_cod_cst_icms(s("B8_I5_COD_CST_ICMS"));
        p->SetB8_USO_PROFISSIONAL(s("B8_USO_PROFISSIONAL") == "S");
        p->SetB8_ALTURA_PRODUTO(f("B8_ALTURA_PRODUTO"));
        p->SetB8_COMPRIMENTO_PRODUTO(f("B8_COMPRIMENTO_PRODUTO"));
        p->SetB8_LARGURA_PRODUTO(f("B8_LARGURA_PRODUTO"));
        p->SetB8_ALTURA_EMBALAGEM(f("B8_ALTURA_EMBALAGEM"));
        p->SetB8_COMPRIMENTO_EMBALAGEM(f("B8_COMPRIMENTO_EMBALAGEM"));
        p->SetB8_LARGURA_EMBALAGEM(f("B8_LARGURA_EMBALAGEM"));
        p->SetPROMIN(f("PROMIN"));
        p->SetPROTAB1(f("PROTAB1"));
        p->SetPROTAB2(f("PROTAB2"));
        p->SetPROTAB3(f("PROTAB3"));
        p->SetPROTAB4(f("PROTAB4"));
        p->SetPROTAB5(f("PROTAB5"));
        p->SetPROTAB6(f("PROTAB6"));
        p->SetPROTAB7(f("PROTAB7"));
        p->SetPROTAB8(f("PROTAB8"));
        p->SetPROTAB9(f("PROTAB9"));
        p->SetPROTAB10(f("PROTAB10"));
        p->SetPROTAB11(f("PROTAB11"));
        p->SetPROTAB12(f("PROTAB12"));
        p->SetPROLIVRE(f("PROLIVRE"));
        p->SetB8_PROLIVRE_QTD_MINIMO(f("B8_PROLIVRE_QTD_MINIMO"));
        p->SetProIpi(f("PROIPI"));
        p->SetDisponibilidade(s("AQ_DISPONIBILIDADE"));
        p->SetItensInclusos(s("AQ_ITENS_INCLUSOS"));
        p->SetGarantia(s("AQ_GARANTIA"));
        p->SetProdutoVariacao(s("AQ_PRODUTO_VARIACAO") == "S");

        const std::string complemento = SemEspacos(s("PROCOMP"));
        if (FConcatenar_Complemento_Produto && !complemento.empty())
          p->SetProNome(s("PRONOME") + " - " + complemento);
        p->SetTabelaDePreco(tabela);
        p->SetPrevisaoDeEntrega(PrevisaoDaLinha(entregas, p->ProCod, f("B8_QTD_AGUARDA")));
        if (TabelaDeLotes(FOrigem_Lote)) {
          const auto l = lotes.find(p->ProCod);
          // A product without batches gets an empty summary.
          const TResumoLotes resumo = l == lotes.end() ? TResumoLotes{} : l->second;
          p->SetTipoControleLote(ControleDosLotes(resumo));
          // With batch origin 2, the batch summary replaces both available and current stock.
          if (FOrigem_Lote == 2) {
            p->SetProDisp(resumo.Soma);
            p->SetProAtu(resumo.Soma);
          }
        }
        lista.push_back(std::move(p));
      });
      // In product order, each product's queue rows in theirs, as the DISTINCT over these
      // columns gave them, sorted here rather than on the server with every column.
      std::stable_sort(lista.begin(), lista.end(), [](const auto& a, const auto& b) {
        return a->ProCod != b->ProCod ? a->ProCod < b->ProCod : a->uploja_id < b->uploja_id;
      });
      // Compacts in place: n counts the kept entries, and entries past n are discarded by the
      // resize.
      size_t n = 0;
      for (auto& p : lista) {
        // Only the entry kept just before is compared, which the sort makes enough, because a
        // product's entries are adjacent.
        if (n > 0 && MesmaEntrada(*lista[n - 1], *p)) continue;
        // The first entry of a product takes its prices, the next ones copy them.
        if (n > 0 && lista[n - 1]->ProCod == p->ProCod) {
          // Copied from the previous kept entry of the same product, because its promotions were
          // already moved out of the map.
          p->SetPrecosPromocionais(lista[n - 1]->PrecosPromocionais);
        } else if (const auto promo = promocoes.find(p->ProCod); promo != promocoes.end()) {
          // Moved and erased, so each product's promotions reach only its first entry.
          p->SetPrecosPromocionais(std::move(promo->second));
          promocoes.erase(promo);
        }
        lista[n++] = std::move(p);
      }
      lista.resize(n);
    });
  } catch (const std::exception& e) {
    throw Exception(e.what());
  }
  DebugTXT("Fim GetProdutosAlterados");
  return lista;
}

std::optional<TReleituraProduto> TOpEnviaProdutos::Releitura() const {
  // The batch table is passed only with origin 2, the only origin where stock is taken from the
  // batches.
  if (FTabela.empty()) return std::nullopt;
  return TReleituraProduto{NumeroDaTabela(FTabela), fENVIAR_PRECO_DE_CUSTO,
                           FOrigem_Lote == 2 ? TabelaDeLotes(FOrigem_Lote) : nullptr};
}
