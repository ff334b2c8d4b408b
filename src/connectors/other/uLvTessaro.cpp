/*
 * Writes product names and stock into the CADPRO table through a second database connection,
 * opened at construction, using one transaction per product. Each send first takes possession of
 * the product through TPosseDoProduto and skips it when Tomada() reports it was not taken. It then
 * writes the row and logs the result. A product's queue rows are acknowledged only when its
 * transaction returned. Of the order, customer, maker, group, subgroup, user and image methods,
 * some raise, two do nothing and getPedidos returns null.
 */
#include "connectors/other/uLvTessaro.h"

#include <optional>

#include "common/uException.h"
#include "common/uMascaraSegredos.h"
#include "common/uVariant.h"
#include "connectors/other/uConexaoFirma.h"
#include "data/uClientDataSet.h"
#include "data/uDBConnection.h"
#include "model/uEnvioEmCurso.h"
#include "model/uFuncoesERP.h"
#include "model/uPedido.h"
#include "model/uProduto.h"

namespace {

// Both sends find a product's row with this query on PROCOD and hand it to GravarLinhaFirma
// together with the table CADPRO and key field PROCOD.
constexpr const char* SELECT_CADPRO = "Select * from CADPRO where PROCOD = :PROCOD";

// Builds the failure line logged for one product: code 42 with message X gives "Erro ao enviar
// produto código 42 MSG: X".
std::string Falha(const TProduto& p, const std::exception& e) {
  return "Erro ao enviar produto código " + std::to_string(p.ProCod) + " MSG: " + e.what();
}

}  // namespace

TLvTessaro::TLvTessaro(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : FConnectionLojaVirtual(pConnectionLojaVirutal),
      FConnectionVORN(pConnectionVORN),
      FConnectionTessaro(CriarConexaoFirma(pConnectionLojaVirutal, 1)) {}

TLvTessaro::~TLvTessaro() = default;

void TLvTessaro::Log(int pIDTarefa, bool pOK, const std::string& pMensagem) {
  GravaLog(FConnectionLojaVirtual, pOK, pIDTarefa, MascararLimitado(pMensagem));
}

void TLvTessaro::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  for (const auto& p : pListaProdutos) {
    // Held until its acknowledgement committed: the other send leaves it meanwhile.
    std::optional<TPosseDoProduto> posse;
    bool gravado = false;
    try {
      // Taking possession inside the try means a constructor that throws is logged as this
      // product's failure and the loop goes on; a product not taken is skipped with no log and no
      // acknowledgement.
      posse.emplace(*p);
      if (!posse->Tomada()) continue;
      // 1.
      RunInTransaction(*FConnectionTessaro, [&] {
        GravarLinhaFirma(*FConnectionTessaro, SELECT_CADPRO, "PROCOD", p->ProCod, "CADPRO",
                         "PROCOD", [&](TClientDataSet& cds) {
                           cds.FieldByName("PROCOD").SetValue(p->ProCod);
                           cds.FieldByName("PRONOME").SetValue(p->ProNome);
                           cds.FieldByName("PRODISP").SetValue(p->ProDisp);
                         });
      });
      // Reached only after RunInTransaction returned, so the acknowledgement after the try runs
      // only for a committed write; a throw from that acknowledgement is not caught here and ends
      // the loop for the remaining products.
      gravado = true;
      Log(pIDTarefa, true, "Produto códgio " + std::to_string(p->ProCod) + " Enviado com sucesso!");
    } catch (const std::exception& e) {
      // 2. Rolled back by the transaction's scope; the queue rows stay for the next run.
      Log(pIDTarefa, false, Falha(*p, e));
    }
    // 3.
    if (gravado) CadastroEnviado(p->ProCod, FConnectionVORN, "", CodigoLoja, p->uploja_id);
  }
}

void TLvTessaro::AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  for (const auto& p : pListaProdutos) {
    // Held until its acknowledgement committed: the other send leaves it meanwhile.
    std::optional<TPosseDoProduto> posse;
    bool gravado = false;
    try {
      posse.emplace(*p);
      if (!posse->Tomada()) continue;
      // 1.
      bool existe = false;
      // Only PRODISP is set here; existe holds what GravarLinhaFirma returns, and when it is false
      // nothing is logged, yet gravado still lets the product's stock rows be acknowledged.
      RunInTransaction(*FConnectionTessaro, [&] {
        existe = GravarLinhaFirma(
            *FConnectionTessaro, SELECT_CADPRO, "PROCOD", p->ProCod, "CADPRO", "PROCOD",
            [&](TClientDataSet& cds) { cds.FieldByName("PRODISP").SetValue(p->ProDisp); }, true);
      });
      gravado = true;
      if (existe)
        Log(pIDTarefa, true,
            "Produto códgio " + std::to_string(p->ProCod) + " com estoque atualizado para " +
                FloatToStrDot(p->ProDisp));
    } catch (const std::exception& e) {
      // 2.
      Log(pIDTarefa, false, Falha(*p, e));
    }
    // 3.
    if (gravado) EstoqueEnviado(p->ProCod, FConnectionVORN, CodigoLoja, p->uploja_id);
  }
}

// Returns null rather than an empty list, so a caller has to test the pointer before reading
// orders.
std::unique_ptr<TList<TPedido>> TLvTessaro::getPedidos(int) { return nullptr; }

void TLvTessaro::MudarSituacaoPedido(int64_t, const std::string&, const std::string&) {
  throw Exception("Função não implementada para esta Loja");
}

void TLvTessaro::AtualizarPedidos(TList<TPedido>&, int) {}

void TLvTessaro::AtualizarClientes(TList<TVORNCliente>&, int) {
  throw Exception("Não implementado");
}

void TLvTessaro::AtualizarFabricantes(TList<TVORNFabricante>&, int) {
  throw Exception("Função não implementada nesta loja");
}

void TLvTessaro::AtualizarGrupos(TList<TGrupo>&, int) {
  throw Exception("Função de atualização de Grupos não impelentada para esta loja");
}

void TLvTessaro::AtualizarSubGrupos(TList<TSubGrupo>&, int) {
  throw Exception("Função não implementada para esta loja");
}

void TLvTessaro::AtualizarUsuario(TList<TUsuario>&, int) {
  throw Exception("Função ainda não implementada para esta loja");
}

void TLvTessaro::AtualziarImagens(TList<TProduto>&, int) {}
