#include "operations/uOpEnviaProduto.h"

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
          "Select DISTINCT   a.PROCOD, a.PRONOME, a.PROCOMP, a.inativo, a.B8_PROWEB, a.PROORI, "
          "a.ProClass,   a.PROREF, a.ProAbrev, a.ProUni, a.ProDisp, a.ProAtu, a.ProPend," +
          custo + ", " + ipi + ", a.ProTab" + std::to_string(tabela) + " as Preco, " +
          ColunasDoProduto(true) + OrigemDoProduto("CADPRO") + "and U.AN_AK_ID = :AN_AK_ID ";
      if (FENVIAR_SO_ATIVOS) sql += "and Coalesce(INATIVO, 'N') = 'N'";
      FOrigem_Lote = ResolverOrigemLote(erp, FOrigem_Lote);
      DebugTXT(sql);
      // What completes each product first, so that the products are built as their rows
      // arrive and the main result is never held whole.
      const TFilaProdutos fila{"CADPRO", FIDLoja};
      const auto previsoes = PrevisoesDaFila(erp, fila);
      const auto lotes = LotesDaFila(erp, fila, FOrigem_Lote, /*pSoQuantidades=*/true);
      const auto promocoes = PromocoesDaFila(erp, fila);
      EntreLeituras();

      PercorrerFila(erp, sql, FIDLoja, [&](const TSQLRow& row, const TColunas& c) {
        auto p = std::make_unique<TProduto>();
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
        p->SetDisponivel(s("INATIVO") == "N" && i("B8_PROWEB") == 1 && i("B9_GRUWEB") == 1);
        p->SetBloqueado(s("BLOQVEN") == "S");
        p->SetPeso(f("PROPESO"));
        p->SetPesoBruto(f("PROPESOBRU"));
        p->Fabricante->SetFabCod(i("FABCOD"));
        p->Fabricante->SetFabNome(s("FABNOME"));
        p->Fabricante->SetC1_Loja_Id(s("C1_LOJA_ID"));
        p->Grupo->SetGruCod(i("GRUCOD"));
        p->Grupo->SetGruNome(s("GRUNOME"));
        p->Grupo->SetID_Loja(i("B9_LOJA_ID"));
        p->Grupo->SetB9_LOJA_ID_STRING(s("B9_LOJA_ID_STRING"));
        p->Grupo->SetAtivo(s("NOTVENDA") == "N" && i("B9_GRUWEB") == 1);
        p->SubGrupo->SetSubNome(s("SUBNOME"));
        p->SubGrupo->SetSubCod(i("SUBCOD"));
        p->SubGrupo->SetID_Loja(i("F1_LOJA_ID"));
        p->SubGrupo->SetAtivo(i("F1_SUBWEB") == 1);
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
        const auto previsao = previsoes.find(p->ProCod);
        p->SetPrevisaoDeEntrega(previsao == previsoes.end() ? ""
                                                            : TextoDaPrevisao(previsao->second));
        if (TabelaDeLotes(FOrigem_Lote)) {
          static const std::vector<std::unique_ptr<TProLote>> semLotes;
          const auto l = lotes.find(p->ProCod);
          const auto& doProduto = l == lotes.end() ? semLotes : l->second;
          p->SetTipoControleLote(ControleDosLotes(doProduto));
          if (FOrigem_Lote == 2) {
            double soma = 0;
            for (const auto& lote : doProduto) soma += lote->QTDE;
            p->SetProDisp(soma);
            p->SetProAtu(soma);
          }
        }
        const auto promo = promocoes.find(p->ProCod);
        if (promo != promocoes.end()) p->SetPrecosPromocionais(promo->second);
        lista.push_back(std::move(p));
      });
    });
  } catch (const std::exception& e) {
    throw Exception(e.what());
  }
  DebugTXT("Fim GetProdutosAlterados");
  return lista;
}
