#include "connectors/magento/uMagentoSoap.h"

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uEd000005.h"
#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uIniFile.h"
#include "common/uMascaraSegredos.h"
#include "common/uParada.h"
#include "common/uTextoAscii.h"
#include "common/uUtf8.h"
#include "connectors/uCriacaoDoItem.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "model/uEnvioEmCurso.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uProduto.h"

namespace {

constexpr const char* SERVICO = "MagentoService";
constexpr const char* CATEGORIA_INEXISTENTE = "Category not exists";
constexpr const char* ORDENACAO = "Posição";
constexpr int CATEGORIA_RAIZ = 2;  // the shop's default root category
constexpr const char* SEM_IMPLEMENTACAO = "Função Ainda não implementada para esta loja";

[[noreturn]] void Indisponivel(const char* pOperacao) {
  throw Exception(std::string("A operação ") + pOperacao +
                  " da loja virtual Magento ainda não está disponível nesta versão");
}

TSoapValor DadosCategoria(const std::string& pNome, bool pAtivo) {
  TSoapValor dados = TSoapValor::Estrutura("typens:catalogCategoryEntityCreate");
  dados.Membro("name", TSoapValor::Texto(TUtil::PrimeiraLetraMaiscula(pNome)))
      .Membro("is_active", TSoapValor::Inteiro(pAtivo ? 1 : 0))
      .Membro("available_sort_by", TMagentoSoap::ListaDeTextos({ORDENACAO}))
      .Membro("default_sort_by", TSoapValor::Texto(ORDENACAO))
      .Membro("include_in_menu", TSoapValor::Inteiro(1));
  return dados;
}

}  // namespace

// A group or a subgroup as one category send: its texts, its ids and its ERP steps.
struct TMagentoSoap::TCategoria {
  const std::string& Nome;
  bool Ativo;
  int32_t& ID_Loja;
  int32_t Pai;                     // parentId of a creation
  TTipoCriacao Tipo;               // its kind in the hub's record of creations
  std::string Chave;               // its key there: "gruCod" or "gruCod_subCod"
  std::string Rotulo;              // "Grupo " or "Sub Grupo " in the success lines
  std::string RotuloNovo;          // "grupo " or "Sub Grupo " in the id-write failure
  std::function<void()> GravarId;  // the new ID_Loja into the ERP row, in its transaction
  std::function<void()> Reconhecer;
};

const TPerfilMagentoSoap& TMagentoSoap::PerfilDaLoja(int pCodigoLoja) {
  static const TPerfilMagentoSoap perfis[] = {
      {3, "Mage_Api_Model_Server_V2_HandlerPort", "productIdentifierType", false,
       "Não Implementado", "Função não implementada para esta loja", "product"},
      {4, "Mage_Api_Model_Server_V2_HandlerPort", "identifierType", false, "Não implementado",
       "Função não Implementada para esta loja", "productId"},
      {7, "Port", "identifierType", true, "Não implementado",
       "Função não implementada para esta loja", "productId"},
  };
  for (const auto& p : perfis)
    if (p.CodigoLoja == pCodigoLoja) return p;
  throw Exception("A loja " + std::to_string(pCodigoLoja) + " não é uma loja Magento SOAP");
}

TMagentoSoap::TMagentoSoap(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN,
                           int pCodigoLoja)
    : CodigoLoja(pCodigoLoja),
      FConnectionLojaVirtual(pConnectionLojaVirutal),
      FConnectionVORN(pConnectionVORN),
      FPerfil(PerfilDaLoja(pCodigoLoja)) {
  const std::string loja = std::to_string(CodigoLoja);
  TDBCommand cmd(&FConnectionLojaVirtual);
  cmd.SetCommandText("Select PARNAME, PARVALUE From PARAMETROS_LOJAS Where IDLoja = " + loja);
  const auto linhas = cmd.ExecuteReader().Rows;
  const auto parametro = [&](const char* pNome) {
    for (const auto& row : linhas)
      if (SameTextAscii(row[0].AsString(), pNome)) return row[1].AsString();
    return std::string();
  };
  const std::string usuario = parametro("USER");
  FSenha = parametro("PASSWORD");
  std::string wsdl = parametro("WSDL");
  if (!FSenha.empty()) RegistrarSegredo(FSenha);
  // No address is built in: the setting is the default of an empty parameter.
  if (wsdl.empty())
    wsdl = TIniFile((std::filesystem::path(ProgramFolder()) / "Connection.INI").string())
               .ReadString("WSDL", loja);
  if (wsdl.empty()) throw Exception("Parâmetro WSDL da loja " + loja + " não informado");

  FWebService = std::make_unique<TSoapCliente>();
  FWebService->SetSegredos({FSenha});
  // Decided once: without Debug.txt now, the run does no trace work.
  FDebug = DebugAtivo();
  if (FDebug) FWebService->SetTrace([this](const std::string& pLinha) { Trace(pLinha); });
  FWebService->CarregarWsdl(wsdl, SERVICO, FPerfil.Porta);
  Login(usuario);
}

void TMagentoSoap::Login(const std::string& pUsuario) {
  // The answer carries the session id before it is known as a secret: its lines wait
  // until it can be masked in them.
  std::vector<std::string> linhas;
  if (FDebug)
    FWebService->SetTrace([&linhas](const std::string& pLinha) { linhas.push_back(pLinha); });
  const auto soltar = [&] {
    FWebService->SetSegredos({FSenha, FToken});
    for (const auto& l : linhas) Trace(l);
    if (FDebug) FWebService->SetTrace([this](const std::string& pLinha) { Trace(pLinha); });
  };
  std::string token;
  try {
    const TSoapValor resposta =
        FWebService->Chamar("login", {{"username", TSoapValor::Texto(pUsuario)},
                                      {"apiKey", TSoapValor::Texto(FSenha)}});
    token = resposta.Retorno().AsString();
  } catch (...) {
    soltar();
    throw;
  }
  if (!token.empty()) RegistrarSegredo(token);
  FToken = token;
  soltar();
  if (FToken.empty())
    throw Exception("O login na loja virtual Magento " + std::to_string(CodigoLoja) +
                    " não devolveu o id da sessão");
}

TMagentoSoap::~TMagentoSoap() {
  if (FToken.empty() || !FWebService) return;
  try {
    ChamarNaSessao("endSession", {});
  } catch (const std::exception& e) {
    // The shop drops an abandoned session by itself; the run's outcome stands.
    try {
      Trace(std::string("endSession -> ") + e.what());
    } catch (...) {
    }
  } catch (...) {
  }
}

std::string TMagentoSoap::Mascarar(const std::string& pTexto) const {
  return MascararLimitado(pTexto, {FSenha, FToken});
}

// The key and the session id are registered secrets, so DebugTXT masks them itself, and
// only when tracing is on: no masking work per line on a run without a trace.
void TMagentoSoap::Trace(const std::string& pLinha) const { DebugTXT(pLinha); }

void TMagentoSoap::Log(int pIDTarefa, bool pOK, const std::string& pMensagem) {
  GravaLog(FConnectionLojaVirtual, pOK, pIDTarefa, Mascarar(pMensagem));
}

TSoapValor TMagentoSoap::ChamarNaSessao(const std::string& pOperacao, TSoapPartes pPartes) {
  pPartes.insert(pPartes.begin(), {"sessionId", TSoapValor::Texto(FToken)});
  return FWebService->Chamar(pOperacao, pPartes);
}

// --- categories ------------------------------------------------------------------------------

void TMagentoSoap::AtualizaCategoria(const TCategoria& pCategoria, int pIDTarefa) {
  const std::string& nome = pCategoria.Nome;
  // Left under way earlier this run: its line came then.
  if (FCategorias.Adiada(pCategoria.Tipo, pCategoria.Chave)) return;
  const TSoapValor dados = DadosCategoria(nome, pCategoria.Ativo);
  const auto atualizar = [&](int32_t pId) {
    ChamarNaSessao("catalogCategoryUpdate", {{"categoryId", TSoapValor::Inteiro(pId)},
                                             {"categoryData", dados},
                                             {"storeView", TSoapValor::Texto("")}});
  };
  const auto inexistente = [](const std::exception& e) {
    return std::string_view(e.what()).find(CATEGORIA_INEXISTENTE) != std::string_view::npos;
  };
  const auto falhaAoAtualizar = [&](const std::exception& e) {
    Log(pIDTarefa, false, "Não foi possível Atualizar o Grupo " + nome + CR + e.what());
  };

  // 1. By the ERP's id; 0 while it has none, which the shop answers as not there. Only a
  // success clears a record: a stale id must not end a creation under way. Nor does an id
  // this run made and the ERP refused, which later products carry: its record stays.
  try {
    atualizar(pCategoria.ID_Loja);
    FCategorias.Servida(pCategoria.Tipo, pCategoria.Chave);
    const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
    pCategoria.Reconhecer();
    Log(pIDTarefa, true, pCategoria.Rotulo + nome + " atualizado com sucesso!");
    return;
  } catch (const std::exception& e) {
    if (!inexistente(e)) {
      falhaAoAtualizar(e);
      return;
    }
  }

  // The shop offers no lookup of a category by a key of its own (by id only; names repeat), so
  // one asked and never answered raises here, before anything is asked.
  std::optional<TCriacaoDoItem> criacao;
  bool emAberto = true;  // whether the shop may have it without the hub knowing its id
  const auto preparar = [&] {
    criacao.reset();
    criacao.emplace(FCategorias.De(pCategoria.Tipo), pCategoria.Chave, nome, "", nullptr);
  };
  try {
    preparar();
    if (!criacao->Criar()) {
      // 2. Made by an earlier run whose ERP did not take the id: updated with it, so what the
      // ERP changed since reaches the shop.
      int32_t id = 0;
      bool existe = true;
      try {
        id = TCategoriasNaLoja::IdRegistrado(*criacao);
        atualizar(id);
      } catch (const std::exception& e) {
        if (!inexistente(e)) {
          falhaAoAtualizar(e);
          return;
        }
        existe = false;
      }
      if (existe) {
        emAberto = false;
        pCategoria.ID_Loja = id;
        GravarCategoria(pCategoria, pIDTarefa, " atualizado com sucesso!");
        return;
      }
      // Gone from the shop since: made anew.
      criacao.reset();
      FCategorias.De(pCategoria.Tipo).Apagar(pCategoria.Chave);
      preparar();
    }

    // 3. Recorded before it is asked.
    int64_t novo = 0;
    try {
      novo = ChamarNaSessao("catalogCategoryCreate",
                            {{"parentId", TSoapValor::Inteiro(pCategoria.Pai)},
                             {"categoryData", dados},
                             {"storeView", TSoapValor::Texto("")}})
                 .Retorno()
                 .AsInteger();
    } catch (const ESoapFault&) {
      emAberto = false;
      criacao->Recusado();  // the shop's Fault: it made nothing
      throw;
    }
    // Without an id the shop may still have made it: the record stays under way.
    if (novo <= 0)
      throw Exception("A loja não devolveu o id da categoria criada: " + std::to_string(novo));
    emAberto = false;
    criacao->Criado(std::to_string(novo));
    pCategoria.ID_Loja = static_cast<int32_t>(novo);
    GravarCategoria(pCategoria, pIDTarefa, " Criado com sucesso!");
  } catch (const std::exception& e) {
    if (emAberto) FCategorias.Adiar(pCategoria.Tipo, pCategoria.Chave);
    Log(pIDTarefa, false, "Não foi possível Criar o Grupo " + nome + " " + CR + e.what());
  }
}

void TMagentoSoap::GravarCategoria(const TCategoria& pCategoria, int pIDTarefa,
                                   const std::string& pSucesso) {
  try {
    pCategoria.GravarId();
  } catch (const std::exception& e) {
    // The category exists in the shop: acknowledging would lose its id, so the queue row
    // stays, the line names the id, and the record keeps it for the next run.
    Log(pIDTarefa, false,
        "Criou na loja o " + pCategoria.RotuloNovo + pCategoria.Nome +
            " mas não conseguiu gravar o ID da Loja no banco: " + CR + e.what() +
            " (ID na loja: " + std::to_string(pCategoria.ID_Loja) + ")");
    return;
  }
  FCategorias.Gravada(pCategoria.Tipo, pCategoria.Chave);  // the ERP holds the id
  const TSucessoConfirmado confirmado;                     // the line waits for the acknowledgement
  pCategoria.Reconhecer();
  Log(pIDTarefa, true, pCategoria.Rotulo + pCategoria.Nome + pSucesso);
}

void TMagentoSoap::AtualizaGrupo(TGrupo& pGrupo, int pIDTarefa) {
  // Between categories only, so a stop never leaves one half done.
  PararSeSolicitado();
  TDBConnection& erp = FConnectionVORN;
  AtualizaCategoria({pGrupo.GruNome, pGrupo.Ativo, pGrupo.ID_Loja, CATEGORIA_RAIZ,
                     TTipoCriacao::Grupo, TCategoriasNaLoja::Chave(pGrupo.GruCod), "Grupo ",
                     "grupo ", [&] { GravarIdDoGrupo(erp, pGrupo.GruCod, pGrupo.ID_Loja); },
                     [&] {
                       GrupoEnviado(pGrupo.GruCod, erp,
                                    FPerfil.IdNoGrupoEnviado ? std::to_string(pGrupo.ID_Loja)
                                                             : std::string(),
                                    CodigoLoja, pGrupo.UpLoja_Id);
                     }},
                    pIDTarefa);
}

void TMagentoSoap::AtualizaSubGrupo(TSubGrupo& pSubGrupo, int pIDTarefa) {
  TGrupo& grupo = *pSubGrupo.Grupo;
  if (grupo.ID_Loja <= 0)
    throw Exception("O grupo " + grupo.GruNome + " não está com o ID Da Loja preenchido");
  TDBConnection& erp = FConnectionVORN;
  AtualizaCategoria(
      {pSubGrupo.SubNome, pSubGrupo.Ativo, pSubGrupo.ID_Loja, grupo.ID_Loja, TTipoCriacao::SubGrupo,
       TCategoriasNaLoja::Chave(grupo.GruCod, pSubGrupo.SubCod), "Sub Grupo ", "Sub Grupo ",
       [&] { GravarIdDoSubGrupo(erp, grupo.GruCod, pSubGrupo.SubCod, pSubGrupo.ID_Loja); },
       [&] {
         SubGrupoEnviado(pSubGrupo.SubCod, grupo.GruCod, erp, CodigoLoja, pSubGrupo.UpLoja_Id);
       }},
      pIDTarefa);
}

void TMagentoSoap::AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) {
  for (auto& g : pListaGrupos) {
    try {
      AtualizaGrupo(*g, pIDTarefa);
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, "Erro ao atualizar grupo " + g->GruNome + " " + e.what());
      // A stopped run fails as every stopped run does; the groups left stay queued.
      if (StopRequested()) throw;
      return;
    }
  }
}

void TMagentoSoap::AtualizarSubGrupos(TList<TSubGrupo>& pListaSubGrupos, int pIDTarefa) {
  for (size_t i = 0; i < pListaSubGrupos.size(); ++i) {
    TSubGrupo& s = *pListaSubGrupos[i];
    if (!s.Grupo) throw Exception("O Sub Grupo " + s.SubNome + " não tem grupo");
    AtualizaGrupo(*s.Grupo, pIDTarefa);
    // Each subgroup holds its own copy of its group: a group made for this one serves the
    // later subgroups of the same group, which would make it again otherwise.
    if (s.Grupo->ID_Loja > 0)
      for (size_t j = i + 1; j < pListaSubGrupos.size(); ++j) {
        TGrupo* g = pListaSubGrupos[j]->Grupo;
        if (g && g->GruCod == s.Grupo->GruCod && g->ID_Loja <= 0) g->ID_Loja = s.Grupo->ID_Loja;
      }
    AtualizaSubGrupo(s, pIDTarefa);
  }
}

// --- products ------------------------------------------------------------------------------

int64_t TMagentoSoap::IdNaLoja(const TProduto& pProduto) {
  if (pProduto.CodigoLojaVirtual != 0) return pProduto.CodigoLojaVirtual;
  const std::optional<int32_t> texto = InteiroSemBrancos(pProduto.CodigoLojaVirtualString);
  return texto && *texto > 0 ? *texto : 0;
}

TSoapValor TMagentoSoap::DadosEstoque(double pProDisp) {
  TSoapValor estoque = TSoapValor::Estrutura("typens:catalogInventoryStockItemUpdateEntity");
  estoque.Membro("qty", TSoapValor::Texto(FormatarNumeroSoap(pProDisp, "##0.###")))
      .Membro("is_in_stock", TSoapValor::Inteiro(pProDisp > 0 ? 1 : 0));
  return estoque;
}

TSoapValor TMagentoSoap::ListaDeTextos(std::initializer_list<std::string> pItens) {
  TSoapValor l = TSoapValor::Lista("typens:ArrayOfString", "xsd:string");
  for (const auto& i : pItens) l.Item(TSoapValor::Texto(i));
  return l;
}

TSoapValor TMagentoSoap::DadosProduto(const TProduto& pProduto, const std::string& pUrl,
                                      double pPeso) {
  const auto texto = [](const std::string& pTexto) { return TSoapValor::Texto(pTexto); };
  const int32_t grupo = pProduto.Grupo ? pProduto.Grupo->ID_Loja : 0;
  const int32_t subGrupo = pProduto.SubGrupo ? pProduto.SubGrupo->ID_Loja : 0;
  TSoapValor dados = TSoapValor::Estrutura("typens:catalogProductCreateEntity");
  dados.Membro("name", texto(TUtil::PrimeiraLetraMaiscula(pProduto.ProNome)))
      .Membro("weight", texto(FormatarNumeroSoap(pPeso, "####0.0000")))
      .Membro("description", texto(pProduto.ProDetalhe))
      .Membro("short_description", texto(pProduto.DescricaoRapida))
      .Membro("status", texto("1"))
      .Membro("stock_data", DadosEstoque(pProduto.ProDisp))
      .Membro("options_container", texto(pProduto.DescricaoRapida))
      .Membro("visibility", texto("4"))
      .Membro("price", texto(FormatarNumeroSoap(pProduto.Preco, "##0.00")))
      .Membro("meta_title", texto(pProduto.ProNome))
      .Membro("meta_keyword", texto(pProduto.ProNome))
      .Membro("meta_description", texto(pProduto.ProNome))
      .Membro("url_key", texto(pUrl))
      .Membro("url_path", texto(pUrl))
      .Membro("tax_class_id", texto("0"))
      .Membro("category_ids", ListaDeTextos({std::to_string(grupo), std::to_string(subGrupo)}))
      .Membro("websites", ListaDeTextos({"1"}));
  return dados;
}

void TMagentoSoap::AtualizaProdutoNaLoja(const std::string& pProduto, const TSoapValor& pDados) {
  ChamarNaSessao("catalogProductUpdate",
                 {{"product", TSoapValor::Texto(pProduto)},
                  {"productData", pDados},
                  {"storeView", TSoapValor::Texto("")},
                  {FPerfil.ArgumentoIdentificador, TSoapValor::Texto("SKY")}});
}

int64_t TMagentoSoap::CriaProdutoNaLoja(const std::string& pTipo, const std::string& pSet,
                                        const std::string& pSku, const TSoapValor& pDados) {
  return ChamarNaSessao("catalogProductCreate", {{"type", TSoapValor::Texto(pTipo)},
                                                 {"set", TSoapValor::Texto(pSet)},
                                                 {"sku", TSoapValor::Texto(pSku)},
                                                 {"productData", pDados},
                                                 {"storeView", TSoapValor::Texto("")}})
      .Retorno()
      .AsInteger();
}

TSoapValor TMagentoSoap::DadosStatusEstoque(double pProDisp) {
  TSoapValor dados = TSoapValor::Estrutura("typens:catalogProductCreateEntity");
  dados.Membro("status", TSoapValor::Texto("1")).Membro("stock_data", DadosEstoque(pProDisp));
  return dados;
}

std::string TMagentoSoap::RemoveAcento(const std::string& Str) {
  static constexpr std::u32string_view COM = U"àâêôûãõáéíóúçüÀÂÊÔÛÃÕÁÉÍÓÚÇÜ";
  static constexpr std::u32string_view SEM = U"aaeouaoaeioucuAAEOUAOAEIOUCU";
  static_assert(COM.size() == SEM.size());
  std::u32string texto = Utf8ToCodePoints(Str);
  for (char32_t& c : texto)
    if (const size_t i = COM.find(c); i != std::u32string_view::npos) c = SEM[i];
  return CodePointsToUtf8(texto);
}

std::string TMagentoSoap::ConverteParaURL(const std::string& pTexto) {
  std::u32string texto = Utf8ToCodePoints(pTexto);
  for (char32_t& c : texto) {
    // The lower case of the shops' ANSI page: letters beyond Latin-1 keep their case.
    if (c < 0x100) c = LowerCaseCodePoint(c);
    if (c == U' ') c = U'-';
  }
  return RemoveAcento(CodePointsToUtf8(texto));
}

// Each product holds its own copy of its group and subgroup: a category the send made for
// one product is made for the later products of the same category too, not again.
void TMagentoSoap::LevarIdsAdiante(TList<TProduto>& pLista, size_t pDe) {
  const TProduto& feito = *pLista[pDe];
  for (size_t i = pDe + 1; i < pLista.size(); ++i) {
    TProduto& p = *pLista[i];
    if (p.Grupo->GruCod != feito.Grupo->GruCod) continue;
    if (p.Grupo->ID_Loja <= 0) p.Grupo->ID_Loja = feito.Grupo->ID_Loja;
    if (p.SubGrupo->SubCod == feito.SubGrupo->SubCod && p.SubGrupo->ID_Loja <= 0)
      p.SubGrupo->ID_Loja = feito.SubGrupo->ID_Loja;
  }
}

std::string TMagentoSoap::ProcurarProdutoPorSku(const std::string& pSku) {
  try {
    const TSoapValor info =
        ChamarNaSessao("catalogProductInfo",
                       {{FPerfil.ParteProdutoInfo, TSoapValor::Texto(pSku)},
                        {"storeView", TSoapValor::Texto("")},
                        {"attributes", TSoapValor::Nulo("typens:catalogProductRequestAttributes")},
                        {FPerfil.ArgumentoIdentificador, TSoapValor::Texto("sku")}})
            .Retorno();
    const TSoapValor* id = info.Campo("product_id");
    if (!id || id->AsInteger() <= 0) throw Exception("A loja não devolveu o id do produto " + pSku);
    return std::to_string(id->AsInteger());
  } catch (const ESoapFault& e) {
    if (std::string_view(e.what()).find(PRODUTO_INEXISTENTE) == std::string_view::npos) throw;
    return "";
  }
}

void TMagentoSoap::AtualizarProdutosPorId(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  // The category ids found on the way are written into each product's own group and
  // subgroup (LevarIdsAdiante), so no product may share them.
  for (auto& p : pListaProdutos) p->SepararPartes();
  TCriacoesNaLoja criacoes(&FConnectionLojaVirtual, CodigoLoja, TTipoCriacao::Produto,
                           &FConnectionVORN);
  for (size_t i = 0; i < pListaProdutos.size(); ++i) {
    TProduto& p = *pListaProdutos[i];
    PararSeSolicitado();
    const TPosseDoProduto posse(p);
    if (!posse.Tomada()) continue;
    // Only the categories the shop does not know yet; the subgroup guard ends the send.
    if (p.Grupo->ID_Loja <= 0) AtualizaGrupo(*p.Grupo, pIDTarefa);
    if (p.SubGrupo->ID_Loja <= 0) AtualizaSubGrupo(*p.SubGrupo, pIDTarefa);
    LevarIdsAdiante(pListaProdutos, i);

    const TSoapValor dados = DadosProduto(p, ConverteParaURL(p.ProNome), p.Peso > 0 ? p.Peso : 1);
    const int64_t id = IdNaLoja(p);
    try {
      TCriacaoDoItem criacao(
          criacoes, std::to_string(p.ProCod), p.ProRef, id > 0 ? std::to_string(id) : std::string(),
          [this](const std::string& pSku) { return ProcurarProdutoPorSku(pSku); });
      if (!criacao.Criar()) {
        AtualizaProdutoNaLoja(criacao.IdNaLoja(), dados);
        p.CodigoLojaVirtual = static_cast<int32_t>(std::stoll(criacao.IdNaLoja()));
      } else {
        p.CodigoLojaVirtual = static_cast<int32_t>(CriarProduto(criacao, "simple", "4", p, dados));
      }
      LevarIdNaLojaAsOutrasEntradas(pListaProdutos, p);
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, e.what());
      continue;
    }
    const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
    CadastroEnviado(p.ProCod, FConnectionVORN, std::to_string(IdNaLoja(p)), CodigoLoja,
                    p.uploja_id);
    Log(pIDTarefa, true, p.ProRef + " Atualizado com sucesso!");
  }
}

int64_t TMagentoSoap::CriarProduto(TCriacaoDoItem& pCriacao, const std::string& pTipo,
                                   const std::string& pSet, const TProduto& pProduto,
                                   const TSoapValor& pDados) {
  int64_t id = 0;
  try {
    id = CriaProdutoNaLoja(pTipo, pSet, pProduto.ProRef, pDados);
  } catch (const ESoapFault&) {
    pCriacao.Recusado();  // the shop's Fault: it made nothing
    throw;
  }
  pCriacao.Criado(std::to_string(id));
  return id;
}

void TMagentoSoap::catalogProductLinkRemove(int ProductID, int LinkedProductID) {
  ChamarNaSessao("catalogProductLinkRemove",
                 {{"type", TSoapValor::Texto("grouped")},
                  {"product", TSoapValor::Texto(std::to_string(ProductID))},
                  {"linkedProduct", TSoapValor::Texto(std::to_string(LinkedProductID))},
                  {FPerfil.ArgumentoIdentificador, TSoapValor::Texto("ID")}});
}

// --- what these shops do not take ----------------------------------------------------------

void TMagentoSoap::AtualizarClientes(TList<TVORNCliente>&, int) {
  throw Exception(FPerfil.NaoImplementadoClientes);
}
void TMagentoSoap::AtualizarFabricantes(TList<TVORNFabricante>&, int) {
  throw Exception(FPerfil.NaoImplementadoFabricantes);
}
void TMagentoSoap::AtualizarUsuario(TList<TUsuario>&, int) { throw Exception(SEM_IMPLEMENTACAO); }
void TMagentoSoap::AtualziarImagens(TList<TProduto>&, int) { throw Exception(SEM_IMPLEMENTACAO); }

void TMagentoSoap::AtualizarProdutos(TList<TProduto>&, int) { Indisponivel("AtualizarProdutos"); }
void TMagentoSoap::AtualizarEstoque(TList<TProduto>&, int) { Indisponivel("AtualizarEstoque"); }
