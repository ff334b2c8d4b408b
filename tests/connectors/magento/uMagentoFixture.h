#pragma once

#include <fstream>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "connectors/uILojaVirtual.h"
#include "support/uCatalogoLojaFixture.h"
#include "tasks/uRegistrosTarefa.h"
#include "uPlataformaSoapSimulada.h"

inline constexpr const char* USUARIO_MAGENTO = "integrador";
inline constexpr const char* CHAVE_MAGENTO = "chave&Mag#7+x";  // what a query must encode

// A Magento SOAP store and the edition of the shop it talks to.
struct TLojaMagento {
  int Loja;
  TEdicaoMagento Edicao;
  const char* Nome;
};
inline constexpr TLojaMagento LOJAS_MAGENTO[] = {
    {3, TEdicaoMagento::Magento17, "Loja3_Magento17"},
    {4, TEdicaoMagento::Magento19, "Loja4_Magento19"},
    {7, TEdicaoMagento::Magento19Br, "Loja7_Magento19Br"},
};
inline void PrintTo(const TLojaMagento& pLoja, std::ostream* pSaida) { *pSaida << pLoja.Nome; }
inline std::string NomeLojaMagento(const ::testing::TestParamInfo<TLojaMagento>& pInfo) {
  return pInfo.param.Nome;
}

// The test databases and the SOAP stand-in of the store's edition: the store's parameters
// (names in mixed case), the group task 50 (operation 5) and the subgroup task 60 (operation
// 6), the trace on. Every test ends with no contract violation recorded.
class TMagentoFixture : public TCatalogoLojaFixture,
                        public ::testing::WithParamInterface<TLojaMagento> {
protected:
  static constexpr int TAREFA_GRUPOS = 50;
  static constexpr int TAREFA_SUBGRUPOS = 60;

  TMagentoFixture()
      : TCatalogoLojaFixture(GetParam().Loja, "varnholt-magento-"), plataforma(GetParam().Edicao) {}

  void SetUp() override {
    TTarefaLojaFixture::SetUp();
    plataforma.Credenciais(USUARIO_MAGENTO, CHAVE_MAGENTO);
    ParametroLoja("User", USUARIO_MAGENTO);
    ParametroLoja("password", CHAVE_MAGENTO);
    ParametroLoja("WSDL", plataforma.EnderecoWsdl());
    std::ofstream(home / "Debug.txt").close();
    Tarefa(TAREFA_GRUPOS, 5);
    Tarefa(TAREFA_SUBGRUPOS, 6);
  }
  void TearDown() override {
    EXPECT_EQ(plataforma.Violacoes(), std::vector<std::string>{});
    TTarefaLojaFixture::TearDown();
  }

  // The store's connector built in this process by its registry entry, as a run builds it.
  ILojaVirtualPtr Conector() {
    return RegistroLojasVirtuais().Buscar(Loja)->Cria(*lojaConn, *erpConn);
  }

  // Shop answers of the catalogue calls.
  // catalogProductInfo of an existing product (a catalogProductReturnEntity).
  static TRespostaSoap ProdutoExiste(int pId, const std::string& pSku = "") {
    TSoapValor info = TSoapValor::Estrutura("typens:catalogProductReturnEntity");
    info.Membro("product_id", TSoapValor::Texto(std::to_string(pId)))
        .Membro("sku", TSoapValor::Texto(pSku));
    return TRespostaSoap::Retorno(std::move(info));
  }
  // The shop's fault for an id it does not have.
  static TRespostaSoap ProdutoNaoExiste() {
    return TRespostaSoap::Fault("101", "Product not exists.");
  }
  // catalogProductAttributeSetList with these set ids, in order.
  static TRespostaSoap ConjuntosDeAtributos(std::initializer_list<int> pSetIds) {
    TSoapValor lista = TSoapValor::Lista("typens:catalogProductAttributeSetEntityArray",
                                         "typens:catalogProductAttributeSetEntity");
    for (int id : pSetIds) {
      TSoapValor set = TSoapValor::Estrutura("typens:catalogProductAttributeSetEntity");
      set.Membro("set_id", TSoapValor::Inteiro(id))
          .Membro("name", TSoapValor::Texto("Set " + std::to_string(id)));
      lista.Item(std::move(set));
    }
    return TRespostaSoap::Retorno(std::move(lista));
  }
  // catalogProductLinkList: one grouped link per product_id text, in order.
  static TRespostaSoap Links(const std::vector<std::string>& pProductIds) {
    TSoapValor lista = TSoapValor::Lista("typens:catalogProductLinkEntityArray",
                                         "typens:catalogProductLinkEntity");
    for (const auto& id : pProductIds) {
      TSoapValor link = TSoapValor::Estrutura("typens:catalogProductLinkEntity");
      link.Membro("product_id", TSoapValor::Texto(id))
          .Membro("type", TSoapValor::Texto("grouped"))
          .Membro("sku", TSoapValor::Texto("peca-" + id));
      lista.Item(std::move(link));
    }
    return TRespostaSoap::Retorno(std::move(lista));
  }
  static TRespostaSoap Verdadeiro() { return TRespostaSoap::Retorno(TSoapValor::Booleano(true)); }
  static TRespostaSoap NovoId(int pId) { return TRespostaSoap::Retorno(TSoapValor::Inteiro(pId)); }

  // Every place the API key or the session id could leak to, the given texts included.
  std::string Expostos(int pTarefa, const std::string& pOutros = "") {
    const auto expostos = [this](const std::string& pOnde, const std::string& pTexto) {
      return plataforma.SegredosExpostos(pOnde, pTexto);
    };
    return SegredosNoLogENoTrace(pTarefa, expostos) + expostos("texto", pOutros);
  }

  TPlataformaSoapSimulada plataforma;
};
