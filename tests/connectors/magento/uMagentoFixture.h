#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "connectors/uILojaVirtual.h"
#include "support/uTarefaLojaFixture.h"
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
class TMagentoFixture : public TTarefaLojaFixture,
                        public ::testing::WithParamInterface<TLojaMagento> {
protected:
  static constexpr int TAREFA_GRUPOS = 50;
  static constexpr int TAREFA_SUBGRUPOS = 60;

  TMagentoFixture()
      : TTarefaLojaFixture(GetParam().Loja, "varnholt-magento-"), plataforma(GetParam().Edicao) {}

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

  void Grupo(int pGruCod, const std::string& pNome, int pIdLoja, bool pAtivo = true) {
    erp.Exec("insert into CADGRU (GRUCOD, GRUNOME, B9_LOJA_ID, NOTVENDA, B9_GRUWEB) values (" +
             std::to_string(pGruCod) + ", '" + pNome + "', " + std::to_string(pIdLoja) + ", 'N', " +
             (pAtivo ? "1" : "0") + ")");
  }
  void SubGrupo(int pGruCod, int pSubCod, const std::string& pNome, int pIdLoja) {
    const std::string chave = std::to_string(pGruCod) + "_" + std::to_string(pSubCod);
    erp.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_LOJA_ID, F1_SUBWEB, "
             "UNQ_GRUCOD_SUBCOD) values (" +
             std::to_string(pGruCod) + ", " + std::to_string(pSubCod) + ", '" + pNome + "', " +
             std::to_string(pIdLoja) + ", 1, '" + chave + "')");
  }

  // The log lines between "Inicio" and the final duration line.
  std::vector<std::string> Passos(int pTarefa) {
    std::vector<std::string> log = Log(pTarefa);
    std::erase_if(log, [](const std::string& l) {
      return l == "S|0|Inicio" || l.rfind("S|0|Fim, Duração de ", 0) == 0;
    });
    return log;
  }

  // Every place the API key or the session id could leak to, the given texts included.
  std::string Expostos(int pTarefa, const std::string& pOutros = "") {
    const auto expostos = [this](const std::string& pOnde, const std::string& pTexto) {
      return plataforma.SegredosExpostos(pOnde, pTexto);
    };
    return SegredosNoLogENoTrace(pTarefa, expostos) + expostos("texto", pOutros);
  }

  TPlataformaSoapSimulada plataforma;
};
