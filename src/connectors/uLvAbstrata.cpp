/*
 * Gives every store-connector operation a default body, so a connector overrides only what its
 * platform supports: the list senders and the acknowledgements return at once, getPedidos hands
 * back no list and getInventarios throws. Three helpers follow for connectors to share.
 * ChaveDoItem turns away an item key that is blank. LevarIdNaLojaAsOutrasEntradas copies a newly
 * created product's store id to that product's other entries in the same list. ProdutoEnviado
 * sends a product or stock acknowledgement to CadastroEnviado and EstoqueEnviado in the order the
 * send type needs.
 */
#include "connectors/uLvAbstrata.h"

#include "common/uException.h"
#include "model/uFuncoesERP.h"
#include "model/uInventario.h"
#include "model/uPedido.h"

void TLvAbstrata::AtualizarEstoque(TList<TProduto>&, int) {}
std::unique_ptr<TList<TPedido>> TLvAbstrata::getPedidos(int) { return nullptr; }
void TLvAbstrata::AtualizarUsuario(TList<TUsuario>&, int) {}
void TLvAbstrata::AtualziarImagens(TList<TProduto>&, int) {}
void TLvAbstrata::AtualizarGrupos(TList<TGrupo>&, int) {}
void TLvAbstrata::AtualizarSubGrupos(TList<TSubGrupo>&, int) {}
void TLvAbstrata::AtualizarFabricantes(TList<TVORNFabricante>&, int) {}
void TLvAbstrata::AtualizarProdutos(TList<TProduto>&, int) {}
void TLvAbstrata::AtualizarClientes(TList<TVORNCliente>&, int) {}
void TLvAbstrata::AtualizarPedidos(TList<TPedido>&, int) {}
void TLvAbstrata::AtualizarCarteiras(TList<TCarteira>&, int) {}
void TLvAbstrata::AtualizarCondicaoPgto(TList<TVORNCondicaoPgto>&, int) {}
void TLvAbstrata::AutalizarVendedores(TList<TVendedores>&, int) {}
void TLvAbstrata::AtualizarSituacoes(TList<TVORNSituacao>&, int) {}
void TLvAbstrata::MudarSituacaoPedido(int64_t, const std::string&, const std::string&) {}
void TLvAbstrata::AtualizarLogsPedido(TList<TPEDSTLOG>&, int) {}
void TLvAbstrata::DeParaCliente(int, const std::string&) {}
void TLvAbstrata::AtualizarNotas(TList<TNotaFi>&, int) {}
void TLvAbstrata::AtualizarContasAReceber(TList<TDupRec>&, int) {}
void TLvAbstrata::AtualizarContrasARceber_Por_Cliente(TList<TVORNCliente>&, int) {}
void TLvAbstrata::ConferirNotasFiscais(TList<TNotaFi>&, int) {}
void TLvAbstrata::AtualizarChaveAcesso(TList<TNotaFi>&, int) {}

// It throws rather than returning null, so a caller can never mistake an unsupported connector for
// one that simply has nothing to import.
std::unique_ptr<TList<TInventario>> TLvAbstrata::getInventarios(int) {
  throw Exception("Função não implementada");
}

void TLvAbstrata::ConfirmarRecebimento_do_Inventario(const std::string&, int) {}

const std::string& ChaveDoItem(const std::string& pChave, int pNumero, const std::string& pItem,
                               const std::string& pPrefixo) {
  // Blank means made only of spaces, tabs, CR and LF, so " \t" fails while " A1 " passes. The
  // caller's own string comes back by reference, untrimmed, so it has to outlive any use of the
  // result.
  if (pChave.find_first_not_of(" \t\r\n") != std::string::npos) return pChave;
  // For example, pPrefixo "Loja: ", pNumero 3 and pItem "Camisa" give "Loja: O item 3 (Camisa) do
  // pedido está sem referência; …". An empty pItem drops the parenthesis.
  throw Exception(pPrefixo + "O item " + std::to_string(pNumero) +
                  (pItem.empty() ? "" : " (" + pItem + ")") +
                  " do pedido está sem referência; um produto não é procurado por referência "
                  "vazia");
}

void LevarIdNaLojaAsOutrasEntradas(TList<TProduto>& pLista, const TProduto& pCriado) {
  for (auto& p : pLista) {
    // The created entry itself is skipped by address, and so is every entry of another product.
    if (p.get() == &pCriado || p->ProCod != pCriado.ProCod) continue;
    // A zero number or an empty string counts as "no id received", so it never overwrites an id
    // that another entry already holds.
    if (pCriado.CodigoLojaVirtual != 0) p->CodigoLojaVirtual = pCriado.CodigoLojaVirtual;
    if (!pCriado.CodigoLojaVirtualString.empty())
      p->CodigoLojaVirtualString = pCriado.CodigoLojaVirtualString;
  }
}

void ProdutoEnviado(TEnvioDeProduto pEnvio, int64_t pProCod, TDBConnection& pConn,
                    const std::string& pIdNaLoja, int pCodigoLoja, const TLinhasDaFila& pLinhas) {
  // In a product send, the rows belong to the product acknowledgement alone.
  if (pEnvio == TEnvioDeProduto::Cadastro) {
    CadastroEnviado(pProCod, pConn, pIdNaLoja, pCodigoLoja, pLinhas);
    return;
  }
  // In a stock send, the product acknowledgement runs with no rows, and only when there is a store
  // id to store. The stock acknowledgement then gets the rows.
  if (!pIdNaLoja.empty()) CadastroEnviado(pProCod, pConn, pIdNaLoja, pCodigoLoja, {});
  EstoqueEnviado(pProCod, pConn, pCodigoLoja, pLinhas);
}
