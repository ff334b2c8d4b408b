/*
 * Drives the SOAP store 7. Products go through the base's update by store id, while stock is sent
 * one product at a time through catalogInventoryStockItemUpdate, addressed by SKU or by store id
 * according to an operation parameter.
 */
#include "connectors/magento/uLvMagento20.h"

#include <exception>
#include <string>

#include "common/uParada.h"
#include "common/uTextoAscii.h"
#include "data/uDBCommand.h"
#include "model/uEnvioEmCurso.h"
#include "model/uFuncoesERP.h"
#include "model/uProduto.h"

TLvMagento20::TLvMagento20(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : TMagentoSoap(pConnectionLojaVirutal, pConnectionVORN, 7) {}

void TLvMagento20::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  AtualizarProdutosPorId(pListaProdutos, pIDTarefa);
}

bool TLvMagento20::PesquisarPorReferencia() {
  TDBCommand cmd(&FConnectionLojaVirtual);
  // Parameter names are compared ignoring ASCII case.
  cmd.SetCommandText("Select PARVALUE, PARNAME FROM PARAMETROS_OPERACAO WHERE IDOPERACAO = 1");
  // The first row of the name decides; without one the shop is searched by store id.
  for (const auto& row : cmd.ExecuteReader().Rows)
    if (SameTextAscii(row[1].AsString(), "PESQUISAR_POR"))
      return UpperAscii(row[0].AsString()) == "PROREF";
  return false;
}

void TLvMagento20::AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  // Read once before the loop, so every product of the send is addressed the same way.
  const bool porReferencia = PesquisarPorReferencia();
  for (auto& p : pListaProdutos) {
    PararSeSolicitado();
    try {
      const TPosseDoProduto posse(*p);
      if (!posse.Tomada()) continue;
      const TSoapValor dados = DadosEstoque(p->ProDisp);
      const std::string produto = porReferencia ? p->ProRef : std::to_string(IdNaLoja(*p));
      const int64_t resposta =
          ChamarNaSessao("catalogInventoryStockItemUpdate",
                         {{"product", TSoapValor::Texto(produto)}, {"data", dados}})
              .Retorno()
              .AsInteger();
      // The shop answers 1 for an update it made; any other answer is logged as a refusal, and the
      // stock is left unacknowledged.
      if (resposta == 1) {
        Log(pIDTarefa, true,
            "Referência [" + p->ProRef + "] Quantidade atualizada para " +
                dados.Campo("qty")->AsString());
        EstoqueEnviado(p->ProCod, FConnectionVORN, CodigoLoja, p->uploja_id);
      } else {
        Log(pIDTarefa, false, "[" + p->ProRef + "] Não pode ser atualizado!");
      }
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, "[" + p->ProRef + "]: " + e.what());
    }
  }
}
