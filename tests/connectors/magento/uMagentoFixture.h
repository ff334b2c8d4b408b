#pragma once

#include <fstream>
#include <initializer_list>
#include <optional>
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

  // --- products, batches and stock (operations 0, 9 and 1) ----------------------------------
  // Every helper names its store, so the store 3, 4 and 7 tests share them.

  // One CADPRO row as the product and stock sends read it (manufacturer 1, active, on the
  // web), in group Gru and subgroup Sub (made with Grupo and SubGrupo); the price is PROTAB1.
  struct TProdutoERP {
    int ProCod = 0;
    std::string Nome;
    std::string Ref;
    std::string Uni = "UN";
    double Disp = 0;
    double Preco = 0;
    double Peso = 0;
    int Gru = 1;
    int Sub = 1;
  };

  // What every product send needs: the company (CONTR_LOTE 'S' or 'N'), manufacturer 1 and
  // operation 9's price table 1. With pControlaLote the sends read PROLOTE (ORIGEM_LOTE 0
  // becomes 1), so a product's batches give its TipoControleLote: none clNenhum, one 'N'
  // clFixo, any other clVariavel.
  void EmpresaERP(bool pControlaLote) {
    erp.Exec(std::string("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD) values "
                         "('Empresa', '") +
             (pControlaLote ? "S" : "N") + "', '12.345.678/0001-90', 1)");
    erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (1, 'ACME')");
    Parametro(9001, 9, "TABELA", "1");
  }
  void ProdutoERP(const TProdutoERP& p) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText(
        "insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROUNI, PRODISP, "
        "PROATU, PROTAB1, PROPESO, PROFAB, PROGRU, PROSUB, BLOQVEN) values (:PROCOD, :NOME, 'N', "
        "1, :REF, :UNI, :DISP, :DISP, :PRECO, :PESO, 1, :GRU, :SUB, 'N')");
    cmd->SetParam("PROCOD", p.ProCod);
    cmd->SetParam("NOME", p.Nome);
    cmd->SetParam("REF", p.Ref);
    cmd->SetParam("UNI", p.Uni);
    cmd->SetParam("DISP", p.Disp);
    cmd->SetParam("PRECO", p.Preco);
    cmd->SetParam("PESO", p.Peso);
    cmd->SetParam("GRU", p.Gru);
    cmd->SetParam("SUB", p.Sub);
    cmd->ExecuteCommand();
  }
  // The product's PRODUTO_LOJA row of store pLoja: the integer and the text store code (null
  // when not given), the detail and the short description.
  void ProdutoNaLoja(int pProCod, int pLoja, std::optional<int> pCodigo,
                     std::optional<std::string> pCodigoTexto, const std::string& pDetalhe = "",
                     const std::string& pDescricaoRapida = "") {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO, "
                        "AQ_LOJAVIRTUAL_CODIGO_STRING, AQ_PRODETALHE, AQ_PRODESC_RAP) values "
                        "(:P, :L, :C, :T, :D, :R)");
    cmd->SetParam("P", pProCod);
    cmd->SetParam("L", pLoja);
    cmd->SetParam("C", pCodigo ? Variant(*pCodigo) : Variant());
    cmd->SetParam("T", pCodigoTexto ? Variant(*pCodigoTexto) : Variant());
    cmd->SetParam("D", pDetalhe);
    cmd->SetParam("R", pDescricaoRapida);
    cmd->ExecuteCommand();
  }
  // A PROLOTE row expiring pDiasValidade days from today; pLojaId its H7_LOJA_ID (null when
  // not given: unpublished).
  void LoteERP(int pProCod, const std::string& pLote, double pQtde, int pDiasValidade,
               std::optional<int> pLojaId = std::nullopt) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("insert into PROLOTE (PROCOD, LOTE, QTDE, DTVALID, LOTEBLOQ, H7_LOJA_ID) "
                        "values (:P, :L, :Q, dateadd(:D day to current_date), 'N', :H)");
    cmd->SetParam("P", pProCod);
    cmd->SetParam("L", pLote);
    cmd->SetParam("Q", pQtde);
    cmd->SetParam("D", pDiasValidade);
    cmd->SetParam("H", pLojaId ? Variant(*pLojaId) : Variant());
    cmd->ExecuteCommand();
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
