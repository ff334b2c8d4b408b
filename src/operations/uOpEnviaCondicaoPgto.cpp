/*
 * Loads the payment terms queued for the store, skipping delete actions. For each term it re-reads
 * its CadCnd row and builds the instalment list from the numbered due-day and share columns.
 */
#include "operations/uOpEnviaCondicaoPgto.h"

#include <cmath>

#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "operations/uConsultaFila.h"

namespace {

// There are 36 column pairs, CNDVCT1 to CNDVCT36 and CNDDUP1 to CNDDUP36.
constexpr int MaxParcelas = 36;

// The share of an instalment as the ERP keeps it: a fixed-point decimal of four places.
double QuatroCasas(double pValor) { return std::round(pValor * 10000.0) / 10000.0; }

}  // namespace

TList<TVORNCondicaoPgto> TOpEnviaCondicaoPgto::GetCondicoesPgto() {
  TDBConnection& vorn = *FConnectionVORN;
  return CarregarDaFila<TVORNCondicaoPgto>(
      vorn,
      "select DISTINCT A.*, U.ID as UpLoja_Id From CadCnd A Join UP_LOJA_VIRTUAL U On U.TABELA = "
      "'CADCND' AND U.ACAO <> 'D' AND U.VALOR_CHAVE = A.CNDCOD where U.AN_AK_ID = :AN_AK_ID",
      FIDLoja, [&vorn](TVORNCondicaoPgto& pCondicao, TClientDataSet& pLinha) {
        pCondicao.SetUpLoja_Id(CampoUpLoja(pLinha).AsInteger());
        // The list is created before the read, so a term whose row has gone still has an empty,
        // non-null Parcelamento.
        pCondicao.Parcelamento = std::make_unique<TObjectList<TCondicaoParcelamento>>();
        ICommandPtr cmd = vorn.CreateCommand();
        cmd->SetCommandText("Select * from cadcnd where cndcod = :CNDCOD");
        cmd->SetParam("CNDCOD", pCondicao.CNDCOD);
        const TDataPacket linha = cmd->ExecuteReader();
        if (linha.RecordCount() == 0) return;
        for (int i = 1; i <= MaxParcelas; ++i) {
          const int32_t dias = linha.Value(0, "CNDVCT" + std::to_string(i)).AsInteger();
          const double porcentagem = linha.Value(0, "CNDDUP" + std::to_string(i)).AsFloat();
          // Slots with zero or negative days or share are skipped. Parcela keeps the slot number,
          // so gaps remain: filled slots 1 and 3 give instalments 1 and 3.
          if (dias <= 0 || porcentagem <= 0) continue;
          auto parcela = std::make_unique<TCondicaoParcelamento>();
          parcela->Parcela = i;
          parcela->NumeroDiasVcto = dias;
          // For example, 12.34567 becomes 123456.7, rounds to 123457 and is stored as 12.3457.
          parcela->Porcentagem = QuatroCasas(porcentagem);
          pCondicao.Parcelamento->Add(std::move(parcela));
        }
      });
}
