// What follows each order's transaction: the ERP's tax command, the customer link and the
// store's status feedback.
#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "operations/uOpRecebePedido.h"

namespace {

// The success text in quotation marks appears only in the debug traces around the success log
// line, never in the log itself.
const std::string kImpostoOK = "\"Imposto calculado com sucesso!\"";

}  // namespace

// Starts the configured ERP command detached, with the IMPOSTOS_PEDIDO action and the ERP order
// number as its last argument. PosImportacao catches what this throws and logs it as a tax not
// calculated.
void TOpRecebePedido::IniciarComandoImposto(const TPedido& pPedido) {
  // An argument vector: no shell reads the user, the password or the order number.
  IniciarDesanexado({FConfig.CMDVORN, FConfig.USUARIO_VORN, FConfig.SENHA_VORN, "IMPOSTOS_PEDIDO",
                     std::to_string(pPedido.PedNum)});
}

// Builds the reference as the store prefix followed by the site number, so prefix "LJ" and site 57
// give "LJ57". It then answers whether any ERP order's PEDCLI carries that reference.
bool TOpRecebePedido::TemReferenciaNaLoja(const TPedido& pPedido) {
  const std::string referencia = pPedido.PrefixoLoja + std::to_string(pPedido.NumSite);
  // A remembered answer for this same reference is used without a query; any other reference goes
  // to the database.
  if (FReferenciaAoReceber && FReferenciaAoReceber->first == referencia)
    return FReferenciaAoReceber->second;
  ICommandPtr cmd = FConnectionVORN->CreateCommand();
  cmd->SetCommandText("Select first 1 PEDNUM From PedRes Where PEDCLI = :PEDCLI");
  cmd->SetParam("PEDCLI", referencia);
  return cmd->ExecuteReader().RecordCount() > 0;
}

void TOpRecebePedido::PosImportacao(TPedido& pPedido, bool pRecebido, ILojaVirtual& pLoja) {
  const std::string numSite = std::to_string(pPedido.NumSite);
  const std::string pedNum = std::to_string(pPedido.PedNum);

  if (pRecebido) {
    if (FConfig.CMDVORNExiste && pPedido.PedNum > 0) {
      // The number shown in these logs is PluggTo's own order number, or the site number for every
      // other store.
      const std::string x = FIDLoja == kPluggTo ? pPedido.NumeroDoPedidoNaLoja : numSite;
      std::string falha;
      try {
        IniciarComandoImposto(pPedido);
      } catch (const std::exception& e) {
        falha = e.what();
      }
      if (!falha.empty()) {
        // Not started: no success to log, and no customer link without it.
        Log(false, "Pedido número " + x + " Imposto NÃO calculado: " + falha);
      } else {
        DebugTXT("Antes da mensagem " + kImpostoOK);
        Log(true, "Pedido número " + x + " Imposto calculado com sucesso!");
        DebugTXT("Depois da mensagem " + kImpostoOK);
        DebugTXT("Inicio -> pLoja.DeParaCliente() depois de imposto calculado com sucesso");
        pLoja.DeParaCliente(pPedido.Cliente->ID, pPedido.Cliente->A5_LOJA_ID);
        DebugTXT("Fim -> pLoja.DeParaCliente()");
      }
    } else if (pPedido.PedNum == 0) {
      Log(true, "Pedido número " + numSite + " Baixado sem itens");
    } else {
      Log(false, "Pedido número " + numSite +
                     " Imposto NÃO calculado devido o parametro CMDVORN desconfigurado.");
    }
  } else {
    DebugTXT("Variavel boolPedidoRecebido = False");
  }

  if (pRecebido) {
    // Copied into locals so each lambda holds its own values; the store alone is reached through a
    // pointer.
    const int64_t site = pPedido.NumSite, numero = pPedido.PedNum;
    const std::string arquivo = pPedido.NomeDoArquivoDeOrigem, puro = pPedido.NumeroPuroDaLoja,
                      naLoja = pPedido.NumeroDoPedidoNaLoja, status = FConfig.STATUS_UPDATE;
    ILojaVirtual* loja = &pLoja;
    // Each store id gets its own arguments: the site or ERP number first, then a status, "OK" or
    // the ERP number, then a text that names the order.
    switch (FIDLoja) {
      case kVORNSmart: Relatar([=] { loja->MudarSituacaoPedido(site, pedNum, puro); }); break;
      case kPluggTo: Relatar([=] { loja->MudarSituacaoPedido(numero, status, naLoja); }); break;
      case kOlmira:
      case kDravent: Relatar([=] { loja->MudarSituacaoPedido(site, "OK", arquivo); }); break;
      case kWebstore: Relatar([=] { loja->MudarSituacaoPedido(site, "OK", naLoja); }); break;
      case kREDAD2I:
        // The only case that catches its own failure and logs it with the site number; this is
        // captured for Log.
        Relatar([=, this] {
          try {
            loja->MudarSituacaoPedido(site, status, naLoja);
          } catch (const std::exception& e) {
            Log(false, "ERRO NO PEDIDO " + numSite + ": " + e.what());
          }
        });
        break;
      default:
        Relatar([=] {
          loja->MudarSituacaoPedido(
              site, status, "Pedido Número " + numSite + " Encaminhado para o Distribuidor");
        });
        break;
    }
  }

  // An order of several parts gets it once, after its last part (RelatarPartes).
  if (!VariasPartes()) RelatarReferencia(pPedido, pLoja);
}

// Reports the status again only when TemReferenciaNaLoja finds an ERP order, and logs any failure
// instead of throwing it. Rakuten gets the ERP number as its text. Stores without a case here,
// Webstore, Dravent and REDAD2I among them, fall to the default.
void TOpRecebePedido::RelatarReferencia(const TPedido& pPedido, ILojaVirtual& pLoja) {
  const std::string numSite = std::to_string(pPedido.NumSite);
  const std::string pedNum = std::to_string(pPedido.PedNum);
  // The ERP orders that name this store order as the customer's reference.
  DebugTXT("Inicio do processo obscuro");
  if (TemReferenciaNaLoja(pPedido)) {
    try {
      switch (FIDLoja) {
        case kRakuten:
          pLoja.MudarSituacaoPedido(pPedido.NumSite, FConfig.STATUS_UPDATE, pedNum);
          break;
        case kVORNSmart:
          pLoja.MudarSituacaoPedido(pPedido.NumSite, pedNum, pPedido.NumeroPuroDaLoja);
          break;
        case kPluggTo:
          pLoja.MudarSituacaoPedido(pPedido.PedNum, FConfig.STATUS_UPDATE,
                                    pPedido.NumeroDoPedidoNaLoja);
          break;
        case kOlmira:
          pLoja.MudarSituacaoPedido(pPedido.NumSite, "OK", pPedido.NomeDoArquivoDeOrigem);
          break;
        default:
          pLoja.MudarSituacaoPedido(pPedido.NumSite, FConfig.STATUS_UPDATE,
                                    "Pedido Número " + numSite +
                                        " Encaminhado para o Distribuidor");
          break;
      }
    } catch (const std::exception& e) {
      Log(false, std::string("erro ao mudar Status do Pedido no Site: ") + e.what());
    }
  }
  DebugTXT("Fim do processo obscuro");
}
