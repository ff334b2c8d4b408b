// The invoice access keys of the Magento SOAP store 7: each key as a comment on its order.
#include <string>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uParada.h"
#include "common/uUtf8.h"
#include "connectors/magento/uMagentoSoap.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uNotasDaFila.h"
#include "model/uVORNNotaFi.h"

namespace {

constexpr int LOJA_COM_CHAVES = 7;

// The order status operation 21 sets along with the comment; "" keeps the order's own.
std::string StatusDaOperacao(TDBConnection& pConexao) {
  TDBCommand cmd(&pConexao);
  cmd.SetCommandText("Select PARVALUE, PARNAME FROM PARAMETROS_OPERACAO WHERE IDOPERACAO = 21");
  const TDataPacket linhas = cmd.ExecuteReader();
  for (const auto& linha : linhas.Rows)
    if (UpperCaseUtf8(SemBrancos(linha[1].AsString())) == "STATUS")
      return UpperCaseUtf8(SemBrancos(linha[0].AsString()));
  return {};
}

}  // namespace

void TMagentoSoap::AtualizarChaveAcesso(TList<TNotaFi>& pNotas, int pIDTarefa) {
  // Only store 7 takes access keys; the others keep the base's silence.
  if (CodigoLoja != LOJA_COM_CHAVES) return TLvAbstrata::AtualizarChaveAcesso(pNotas, pIDTarefa);
  if (pNotas.empty()) {
    Log(pIDTarefa, true, "Nenhuma chave de acesso para enviar");
    return;
  }
  const std::string status = StatusDaOperacao(FConnectionLojaVirtual);
  TNotasDaFila fila(pNotas);
  for (const TNotaFi* nota : fila.Notas()) {
    PararSeSolicitado();
    if (nota->CHNFE.empty()) continue;
    const std::string& numero = nota->b5_lojavirtual_numero;
    std::string situacao = status;
    if (situacao.empty()) {
      try {
        const TSoapValor venda =
            ChamarNaSessao("salesOrderInfo", {{"orderIncrementId", TSoapValor::Texto(numero)}})
                .Retorno();
        const TSoapValor* atual = venda.Campo("status");
        if (atual && !atual->EhNulo()) situacao = atual->AsString();
      } catch (const std::exception& e) {
        Log(pIDTarefa, false,
            "Erro ao buscar dados da venda " + numero + " no WebService: " + e.what());
        continue;
      }
    }
    // notify "0": the shop reads any other non-empty text, "false" too, as true and would
    // e-mail the customer. A fault here is not caught: it ends the operation.
    const bool feito =
        ChamarNaSessao("salesOrderAddComment",
                       {{"orderIncrementId", TSoapValor::Texto(numero)},
                        {"status", TSoapValor::Texto(situacao)},
                        {"comment", TSoapValor::Texto("Chave de acesso: " + nota->CHNFE)},
                        {"notify", TSoapValor::Texto("0")}})
            .Retorno()
            .AsBoolean();
    if (!feito) {
      Log(pIDTarefa, false,
          "O sistema não conseguiu informar a chave de acesso do pedido " + numero);
      continue;
    }
    Log(pIDTarefa, true,
        "Chave de acesso [" + nota->CHNFE + "] enviada para o pedido [" + numero +
            "] com sucesso.");
    // Made here, not by the send's writer, so that its failure is logged in these words.
    const TGravacaoEmParalelo::TImediata imediata;
    const TLinhasDaFila linhas = fila.Liberadas(*nota);
    fila.Tomada(*nota);
    try {
      ChaveAcessoEnviada(nota->notanum_display, FConnectionVORN, CodigoLoja, linhas);
    } catch (const std::exception& e) {
      Log(pIDTarefa, false,
          "O sistema conseguiu atualizar o webservice com a chave de acesso do pedido " + numero +
              ", mas ao apagar da tabela UP_LOJA_VIRTUAL aconteceu um erro: " + CR + e.what());
    }
  }
}
