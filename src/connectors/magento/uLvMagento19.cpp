/*
 * Drives the SOAP Magento 1.9 store 4. Products go through the base's update by store id; a stock
 * send updates each product's status and stock by store id, acknowledges it, and then runs the
 * product send over the same list.
 */
#include "connectors/magento/uLvMagento19.h"

#include <string>

#include "common/uParada.h"
#include "model/uEnvioEmCurso.h"
#include "model/uFuncoesERP.h"
#include "model/uProduto.h"

TLvMagento19::TLvMagento19(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : TMagentoSoap(pConnectionLojaVirutal, pConnectionVORN, 4) {}

void TLvMagento19::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  AtualizarProdutosPorId(pListaProdutos, pIDTarefa);
}

void TLvMagento19::AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  for (auto& p : pListaProdutos) {
    PararSeSolicitado();
    const TPosseDoProduto posse(*p);
    if (!posse.Tomada()) continue;
    AtualizaProdutoNaLoja(std::to_string(IdNaLoja(*p)), DadosStatusEstoque(p->ProDisp));
    Log(pIDTarefa, true, p->ProRef + " Atualizado com sucesso!");
    EstoqueEnviado(p->ProCod, FConnectionVORN, CodigoLoja, p->uploja_id);
  }
  AtualizarProdutos(pListaProdutos, pIDTarefa);
}
