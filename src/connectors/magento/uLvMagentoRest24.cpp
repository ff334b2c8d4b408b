/*
 * Talks to a Magento shop over its REST API with JSON bodies: it sends categories, products and
 * stock, and downloads orders. The constructor reads user, password, URL and scope from the
 * parameters of store and operation 14, then gets an admin bearer token that later requests carry
 * in the Authorization header. Every call goes through Enviar, which builds the URL with Endereco
 * and turns an HTTP status error into a status and body for the caller to check. Categories and
 * products consult a creation record before POSTing, so a creation left by an earlier run is
 * updated by PUT instead, and category ids are written to the ERP before acknowledgement.
 */
#include "connectors/magento/uLvMagentoRest24.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "common/uDateTime.h"
#include "common/uEd000005.h"
#include "common/uException.h"
#include "common/uFuncoes.h"
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"
#include "common/uMascaraSegredos.h"
#include "common/uParada.h"
#include "common/uTextoAscii.h"
#include "common/uUrl.h"
#include "connectors/uCriacaoDoItem.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonUtil.h"
#include "model/uCliente.h"
#include "model/uEnvioEmCurso.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uPedido.h"
#include "model/uProduto.h"

namespace {

using TJSON = TLvMagentoRest24::TJSON;

constexpr const char* JSON = "application/json";
constexpr const char* CAMINHO_TOKEN = "/V1/integration/admin/token";

std::string SemAspas(std::string pTexto) {
  // Removes every double quote, inner ones included.
  std::erase(pTexto, '"');
  return pTexto;
}

// Each CR LF pair as "<br>": the shop shows the descriptions as HTML.
std::string ComQuebrasHtml(const std::string& pTexto) {
  std::string r;
  r.reserve(pTexto.size());
  for (size_t i = 0; i < pTexto.size(); ++i) {
    // Only a CR directly followed by LF becomes "<br>"; a lone CR or LF is copied as it is, e.g.
    // "a\r\nb\nc" gives "a<br>b\nc".
    if (pTexto[i] == '\r' && i + 1 < pTexto.size() && pTexto[i + 1] == '\n') {
      r += "<br>";
      ++i;
    } else {
      r += pTexto[i];
    }
  }
  return r;
}

std::optional<int64_t> Inteiro(std::string_view pTexto) {
  int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(pTexto.data(), pTexto.data() + pTexto.size(), v);
  // Only text that is wholly a base-10 integer in int64 range is accepted: "", " 12", "12a", "+12"
  // and out-of-range values give nullopt, while "-12" gives -12.
  if (pTexto.empty() || ec != std::errc() || ptr != pTexto.data() + pTexto.size())
    return std::nullopt;
  return v;
}

// A JSON number, or a string holding one; 0 for anything else.
double NumeroOuZero(const TJSON* pValor) {
  if (!pValor) return 0;
  double v = 0;
  if (pValor->is_number()) {
    v = pValor->get<double>();
  } else {
    if (!pValor->is_string()) return 0;
    const std::string& t = pValor->get_ref<const std::string&>();
    // A string amount must be the whole text in from_chars' general format, e.g. "19.90" gives
    // 19.9, while "19,90" or " 19.90" give 0.
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || ptr != t.data() + t.size()) return 0;
  }
  return std::isfinite(v) ? v : 0;  // "nan" and "inf" are no amounts
}

// A string's content, a number's digits, "" for anything else.
std::string Texto(const TJSON& pObjeto, const char* pNome) {
  const TJSON* v = TJsonUtil::Campo(pObjeto, pNome);
  if (!v) return {};
  if (v->is_string()) return v->get<std::string>();
  // A number comes back as TJsonUtil::ToText writes it.
  if (v->is_number()) return TJsonUtil::ToText(*v);
  return {};
}

const TJSON* Objeto(const TJSON& pObjeto, const char* pNome) {
  const TJSON* v = TJsonUtil::Campo(pObjeto, pNome);
  // A member that is present but not an object counts as absent.
  return v && v->is_object() ? v : nullptr;
}

// The address's street lines joined by single blanks, without double quotes.
std::string Rua(const TJSON& pEndereco) {
  const TJSON* street = TJsonUtil::Campo(pEndereco, "street");
  if (!street) return {};
  if (street->is_string()) return SemAspas(street->get<std::string>());
  std::string r;
  // Array lines that are not strings go in as JSON text; a street of any other shape gives "".
  if (street->is_array())
    for (const TJSON& linha : *street) {
      if (!r.empty()) r += ' ';
      r += linha.is_string() ? linha.get<std::string>() : TJsonUtil::ToText(linha);
    }
  return SemAspas(r);
}

// The store id the product already has, when CodigoLojaVirtualString holds one.
std::optional<int64_t> IdDoProduto(const TProduto& pProduto) {
  // A code that is not a whole integer raises; its callers catch that and log the product as not
  // sent.
  if (pProduto.CodigoLojaVirtualString.empty()) return std::nullopt;
  const std::optional<int64_t> id = Inteiro(pProduto.CodigoLojaVirtualString);
  if (!id)
    throw Exception("'" + pProduto.CodigoLojaVirtualString + "' não é um código de loja válido");
  return id;
}

// An answer of 200 without a category id the ERP can keep.
class ESemIdDaCategoria : public Exception {
public:
  using Exception::Exception;
};

TJSON EstoqueDe(const TProduto& pProduto) {
  // qty is the ERP's available quantity and is_in_stock its availability flag.
  return {{"qty", pProduto.ProDisp}, {"is_in_stock", pProduto.Disponivel}};
}

}  // namespace

TLvMagentoRest24::TLvMagentoRest24(TDBConnection& pConnectionLojaVirutal,
                                   TDBConnection& pConnectionVORN)
    : FConnectionLojaVirtual(pConnectionLojaVirutal), FConnectionVORN(pConnectionVORN) {
  // The store's rows come first; of a name given twice, the first row counts.
  TDBCommand cmd(&FConnectionLojaVirtual);
  // The literal 0 or 1 in the third column sorts the store rows before the operation rows, and
  // PARID orders the rows within each.
  cmd.SetCommandText(
      "Select PARNAME, PARVALUE, 0 as ORIGEM, PARID From PARAMETROS_LOJAS Where IDLoja = 14 "
      "union Select PARNAME, PARVALUE, 1, PARID FROM PARAMETROS_OPERACAO WHERE IDOPERACAO = 14 "
      "order by 3, 4");
  const TDataPacket linhas = cmd.ExecuteReader();
  // A linear search ignoring ASCII case; a missing name gives "", which for URL still becomes "/".
  const auto valor = [&](const char* pNome) {
    for (const auto& row : linhas.Rows)
      if (SameTextAscii(row[0].AsString(), pNome)) return row[1].AsString();
    return std::string();
  };
  FUSUARIO = valor("USUARIO");
  FSENHA = valor("SENHA");
  FURL = valor("URL");
  FScope = valor("SCOPE");
  // Endereco appends "rest" straight after FURL, so FURL must end in exactly one slash's worth of
  // separator.
  if (FURL.empty() || FURL.back() != '/') FURL += '/';
  RegistrarSegredo(FSENHA);

  FHttp = Create_IdHTTP();
  // Decided once: without Debug.txt now, the run does no trace work.
  FDebug = DebugAtivo();
  if (FDebug) FHttp->SetTrace([](const std::string& pLinha) { DebugTXT(pLinha); });
  // Authentication runs in the constructor: a failed token request raises, and no object is made.
  Autenticar();
}

TLvMagentoRest24::~TLvMagentoRest24() = default;

std::string TLvMagentoRest24::Mascarar(const std::string& pTexto) const {
  // The token is empty before the first authentication, so only the password is hidden then.
  return MascararLimitado(pTexto, {FSENHA, FToken});
}

void TLvMagentoRest24::Log(int pIDTarefa, bool pOK, const std::string& pMensagem) {
  // Every log line of this class passes through the mask, so shop answers that echo the password
  // or token are hidden.
  GravaLog(FConnectionLojaVirtual, pOK, pIDTarefa, Mascarar(pMensagem));
}

// Slashes are trimmed from both ends of the scope, and a path without a leading "/" gets one. For
// example, FURL "h/", scope "/default/" and path "V1/x" give "h/rest/default/V1/x"; an empty scope
// gives "h/rest/V1/x".
std::string TLvMagentoRest24::Endereco(const std::string& pCaminho) const {
  std::string scope = FScope;
  while (!scope.empty() && scope.front() == '/') scope.erase(0, 1);
  while (!scope.empty() && scope.back() == '/') scope.pop_back();
  std::string r = FURL + "rest";
  if (!scope.empty()) r += "/" + scope;
  if (pCaminho.empty() || pCaminho.front() != '/') r += '/';
  return r + pCaminho;
}

TLvMagentoRest24::TResposta TLvMagentoRest24::Enviar(const std::string& pMetodo,
                                                     const std::string& pCaminho,
                                                     const std::string& pCorpo) {
  try {
    const THttpResponse r = FHttp->Execute(pMetodo, Endereco(pCaminho), pCorpo, JSON);
    return {r.StatusCode, r.Body};
  } catch (const EHttpError& e) {
    // Only an HTTP status error becomes an answer for the caller; any other kind raises with its
    // text masked.
    if (e.Kind() != THttpErrorKind::Status) throw Exception(Mascarar(e.what()));
    return {e.StatusCode(), e.Body()};
  }
}

void TLvMagentoRest24::Autenticar() {
  // The old token and header go first, so the token request is sent without authorization and a
  // failure leaves no stale token behind.
  FToken.clear();
  FHttp->RemoveRequestHeader("Authorization");
  const std::string corpo = TJsonUtil::ToText(TJSON{{"username", FUSUARIO}, {"password", FSENHA}});
  // The answer is the token itself: this request stays out of the trace.
  FHttp->SetTrace(nullptr);
  // Puts the trace back when the function leaves, by an exception too, but only when debugging was
  // on.
  struct TTraceDeVolta {
    THttpClient& Http;
    bool Debug;
    ~TTraceDeVolta() {
      if (Debug) Http.SetTrace([](const std::string& pLinha) { DebugTXT(pLinha); });
    }
  } volta{*FHttp, FDebug};
  // Only the address goes to the debug file; the body with the password does not.
  DebugTXT("POST " + Endereco(CAMINHO_TOKEN));
  TResposta r;
  try {
    r = Enviar("POST", CAMINHO_TOKEN, corpo);
  } catch (const std::exception& e) {
    throw Exception(std::string("Não foi possível obter o token da loja: ") + e.what());
  }
  // The answer is a JSON string, so dropping its quotes leaves the bearer value.
  std::string token = SemAspas(r.Texto);
  // A 200 with an empty body is a failure too.
  if (r.Status != 200 || token.empty())
    throw Exception("Não foi possível obter o token da loja: " + std::to_string(r.Status) + " -> " +
                    Mascarar(r.Texto));
  // Registered before use, so it is masked from then on.
  RegistrarSegredo(token);
  FToken = std::move(token);
  FHttp->SetRequestHeader("Authorization", "Bearer " + FToken);
  DebugTXT("Token da loja obtido");
}

int64_t TLvMagentoRest24::IdDaResposta(const std::string& pTexto) const {
  const TJSON resposta = TJsonUtil::Parse(pTexto);
  const TJSON* id = TJsonUtil::Campo(resposta, "id");
  std::optional<int64_t> v;
  // The id may come as a JSON integer or as a string holding one; a float, a missing member or
  // non-numeric text raises with the masked answer.
  if (id && id->is_number_integer())
    v = id->get<int64_t>();
  else if (id && id->is_string())
    v = Inteiro(id->get<std::string>());
  if (!v) throw Exception("A resposta da loja não trouxe um \"id\" numérico: " + Mascarar(pTexto));
  return *v;
}

int32_t TLvMagentoRest24::IdDaCategoria(const std::string& pTexto) const {
  std::optional<int64_t> id;
  try {
    // Any failure to read an id becomes ESemIdDaCategoria, which ends the category send in the
    // callers; the id must also pass TCategoriasNaLoja::IdValido to become an int32.
    id = IdDaResposta(pTexto);
  } catch (const std::exception& e) {
    throw ESemIdDaCategoria(e.what());
  }
  if (const std::optional<int32_t> v = TCategoriasNaLoja::IdValido(id)) return *v;
  throw ESemIdDaCategoria("A resposta da loja não trouxe um \"id\" de categoria válido: " +
                          Mascarar(pTexto));
}

// --- bodies ----------------------------------------------------------------------------------

TJSON TLvMagentoRest24::CorpoGrupo(const TGrupo& pGrupo) {
  // A group's id is sent as the string B9_LOJA_ID_STRING, while subgroups send the numeric
  // ID_Loja.
  return {{"category",
           {{"id", pGrupo.B9_LOJA_ID_STRING},
            {"name", pGrupo.GruNome},
            {"is_active", true},
            {"include_in_menu", true},
            {"level", 1},
            {"position", 1}}}};
}

TJSON TLvMagentoRest24::CorpoSubGrupo(const TSubGrupo& pSubGrupo) {
  // A subgroup without a group would get parent_id 0; AtualizarSubGrupos raises before building
  // such a body.
  return {{"category",
           {{"id", pSubGrupo.ID_Loja},
            {"name", pSubGrupo.SubNome},
            {"is_active", true},
            {"include_in_menu", true},
            {"level", 2},
            {"position", 1},
            {"parent_id", pSubGrupo.Grupo ? pSubGrupo.Grupo->ID_Loja : 0}}}};
}

TJSON TLvMagentoRest24::CorpoProduto(const TProduto& pProduto) {
  TJSON produto = TJSON::object();
  // The id is sent only when the product already has a store code.
  if (const std::optional<int64_t> id = IdDoProduto(pProduto)) produto["id"] = *id;
  produto["sku"] = pProduto.ProRef;
  produto["name"] = TUtil::PrimeiraLetraMaiscula(pProduto.ProNome);
  produto["price"] = pProduto.Preco;
  produto["status"] = 1;
  produto["visibility"] = 4;
  produto["attribute_set_id"] = 4;
  produto["type_id"] = "simple";
  // Links the group at position 0 and the subgroup at position 1; a missing one is sent as
  // category 0.
  produto["extension_attributes"] = {
      {"category_links",
       TJSON::array(
           {{{"position", 0}, {"category_id", pProduto.Grupo ? pProduto.Grupo->ID_Loja : 0}},
            {{"position", 1},
             {"category_id", pProduto.SubGrupo ? pProduto.SubGrupo->ID_Loja : 0}}})},
      {"stock_item", EstoqueDe(pProduto)}};
  produto["custom_attributes"] = TJSON::array(
      {{{"attribute_code", "description"}, {"value", ComQuebrasHtml(pProduto.ProDetalhe)}},
       {{"attribute_code", "short_description"},
        {"value", ComQuebrasHtml(pProduto.DescricaoRapida)}}});
  return {{"product", std::move(produto)}};
}

TJSON TLvMagentoRest24::CorpoEstoque(const TProduto& pProduto) {
  TJSON produto = TJSON::object();
  if (const std::optional<int64_t> id = IdDoProduto(pProduto)) produto["id"] = *id;
  // Only the id, when known, and the stock item are sent.
  produto["extension_attributes"] = {{"stock_item", EstoqueDe(pProduto)}};
  return {{"product", std::move(produto)}};
}

// --- groups and subgroups --------------------------------------------------------------------

void TLvMagentoRest24::AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) {
  TDBConnection& erp = FConnectionVORN;
  for (auto& item : pListaGrupos) {
    PararSeSolicitado();
    TGrupo& g = *item;
    const std::string inicio = "Não foi possível Criar o Grupo " + g.GruNome + " " + CR;
    // The same key serves the creation record and the later Gravada call.
    const std::string chave = TCategoriasNaLoja::Chave(g.GruCod);
    try {
      // A group the ERP already knows by store id is updated by PUT, with no creation record
      // involved.
      if (g.ID_Loja > 0) {
        const TResposta r = Enviar("PUT", "/V1/categories/" + std::to_string(g.ID_Loja),
                                   TJsonUtil::ToText(CorpoGrupo(g)));
        if (r.Status != 200) {
          Log(pIDTarefa, false, inicio + std::to_string(r.Status) + " -> " + r.Texto);
          continue;
        }
        // An answer without a usable id raises ESemIdDaCategoria and ends the group send.
        g.ID_Loja = IdDaCategoria(r.Texto);
      } else {
        // When Criar() is true the group is POSTed; when false, the recorded id is taken and the
        // group is updated by PUT.
        TCriacaoDoItem criacao(FCategorias.De(TTipoCriacao::Grupo), chave, g.GruNome, "", nullptr);
        const bool criar = criacao.Criar();
        if (!criar) {
          // Made by an earlier run whose ERP did not take the id: updated with it, so what
          // the ERP changed since reaches the shop before the queue row goes.
          g.ID_Loja = TCategoriasNaLoja::IdRegistrado(criacao);
          g.B9_LOJA_ID_STRING = criacao.IdNaLoja();
        }
        const std::string corpo = TJsonUtil::ToText(CorpoGrupo(g));
        const TResposta r =
            criar ? Enviar("POST", "/V1/categories", corpo)
                  : Enviar("PUT", "/V1/categories/" + std::to_string(g.ID_Loja), corpo);
        if (r.Status != 200) {
          // An answer of the client's fault made nothing; any other may have.
          if (criar && r.Status >= 400 && r.Status < 500) criacao.Recusado();
          Log(pIDTarefa, false, inicio + std::to_string(r.Status) + " -> " + r.Texto);
          continue;
        }
        g.ID_Loja = IdDaCategoria(r.Texto);  // none: the record stays under way
        // Only a POST marks the record as created, with the id the shop gave.
        if (criar) criacao.Criado(std::to_string(g.ID_Loja));
      }
    } catch (const ESemIdDaCategoria& e) {
      // A shop answering without ids would leave each next creation under way, to be
      // entered by hand.
      Log(pIDTarefa, false, inicio + e.what());
      return;
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, inicio + e.what());
      // Transport and other failures skip only this group.
      continue;
    }
    // The id is stored before the queue row goes: acknowledged without it, the next send
    // would create the category again. Not stored, the record keeps it for the next run.
    try {
      GravarIdDoGrupo(erp, g.GruCod, g.ID_Loja);
    } catch (const std::exception& e) {
      Log(pIDTarefa, false,
          "Criou na loja o Grupo " + g.GruNome +
              " mas não conseguiu gravar o ID da Loja no banco: " + CR + e.what() +
              " (ID na loja: " + std::to_string(g.ID_Loja) + ")");
      // A failed ERP write ends the whole group send, whereas in AtualizarSubGrupos it skips only
      // that subgroup.
      return;
    }
    FCategorias.Gravada(TTipoCriacao::Grupo, chave);  // the ERP holds the id
    const TSucessoConfirmado confirmado;              // the line waits for the acknowledgement
    GrupoEnviado(g.GruCod, erp, "", CodigoLoja, g.UpLoja_Id);
    Log(pIDTarefa, true, "Grupo " + g.GruNome + " Atualizado com sucesso");
  }
}

void TLvMagentoRest24::AtualizarSubGrupos(TList<TSubGrupo>& pListaSubGrupos, int pIDTarefa) {
  TDBConnection& erp = FConnectionVORN;
  for (auto& item : pListaSubGrupos) {
    PararSeSolicitado();
    TSubGrupo& s = *item;
    // A subgroup without a group raises outside the try, which ends the whole subgroup send.
    if (!s.Grupo) throw Exception("O Sub Grupo " + s.SubNome + " não tem grupo");
    const std::string inicio = "Não foi possível Criar o Sub Grupo " + s.SubNome + " " + CR;
    // Refusals are logged with the group wording, and other failures with the subgroup wording.
    const std::string recusado = "Não foi possível Criar o Grupo " + s.SubNome + " " + CR;
    // The key holds both the group and the subgroup code, so equal subgroup codes under different
    // groups stay apart.
    const std::string chave = TCategoriasNaLoja::Chave(s.Grupo->GruCod, s.SubCod);
    try {
      if (s.ID_Loja > 0) {
        const TResposta r = Enviar("PUT", "/V1/categories/" + std::to_string(s.ID_Loja),
                                   TJsonUtil::ToText(CorpoSubGrupo(s)));
        if (r.Status != 200) {
          Log(pIDTarefa, false, recusado + std::to_string(r.Status) + " -> " + r.Texto);
          continue;
        }
        s.ID_Loja = IdDaCategoria(r.Texto);
      } else {
        TCriacaoDoItem criacao(FCategorias.De(TTipoCriacao::SubGrupo), chave, s.SubNome, "",
                               nullptr);
        const bool criar = criacao.Criar();
        if (!criar) s.ID_Loja = TCategoriasNaLoja::IdRegistrado(criacao);  // made by an earlier run
        const std::string corpo = TJsonUtil::ToText(CorpoSubGrupo(s));
        const TResposta r =
            criar ? Enviar("POST", "/V1/categories", corpo)
                  : Enviar("PUT", "/V1/categories/" + std::to_string(s.ID_Loja), corpo);
        if (r.Status != 200) {
          if (criar && r.Status >= 400 && r.Status < 500) criacao.Recusado();
          Log(pIDTarefa, false, recusado + std::to_string(r.Status) + " -> " + r.Texto);
          continue;
        }
        s.ID_Loja = IdDaCategoria(r.Texto);  // none: the record stays under way
        if (criar) criacao.Criado(std::to_string(s.ID_Loja));
      }
    } catch (const ESemIdDaCategoria& e) {
      Log(pIDTarefa, false, inicio + e.what());
      // As with groups, a shop answering without an id ends the subgroup send.
      return;
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, inicio + e.what());
      continue;
    }
    try {
      GravarIdDoSubGrupo(erp, s.Grupo->GruCod, s.SubCod, s.ID_Loja);
    } catch (const std::exception& e) {
      // Acknowledged without its id, the next send would create the category again; the
      // record keeps it for the next run.
      Log(pIDTarefa, false,
          "Criou na loja o Sub Grupo " + s.SubNome +
              " mas não conseguiu gravar o ID da Loja no banco: " + CR + e.what() +
              " (ID na loja: " + std::to_string(s.ID_Loja) + ")");
      continue;
    }
    FCategorias.Gravada(TTipoCriacao::SubGrupo, chave);  // the ERP holds the id
    const TSucessoConfirmado confirmado;                 // the lines wait for the acknowledgement
    SubGrupoEnviado(s.SubCod, s.Grupo->GruCod, erp, CodigoLoja, s.UpLoja_Id);
    // Two success lines are logged for every subgroup, whether it was created or updated.
    Log(pIDTarefa, true, "Sub Grupo " + s.SubNome + " Criado com sucesso!");
    Log(pIDTarefa, true, "Sub Grupo " + s.SubNome + " Atualizado com sucesso");
  }
}

// --- products and stock ----------------------------------------------------------------------

std::string TLvMagentoRest24::ProcurarProduto(const std::string& pSku) {
  // The SKU is encoded as one path segment. A 404 means the shop has no such product and gives "";
  // any other non-200 raises; a 200 gives the product's id as text.
  const TResposta r = Enviar("GET", "/V1/products/" + CodificarSegmentoUrl(pSku), "");
  if (r.Status == 404) return "";
  if (r.Status != 200)
    throw Exception("A loja não respondeu se tem o produto " + pSku + ": " +
                    std::to_string(r.Status) + " -> " + Mascarar(r.Texto));
  return std::to_string(IdDaResposta(r.Texto));
}

void TLvMagentoRest24::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  // One creation register for the product kind of this store serves every product of the list.
  TCriacoesNaLoja criacoes(&FConnectionLojaVirtual, CodigoLoja, TTipoCriacao::Produto,
                           &FConnectionVORN);
  for (auto& item : pListaProdutos) {
    PararSeSolicitado();
    TProduto& p = *item;
    const std::string inicio = "Não foi possível Criar o Produto " + p.ProNome + " " + CR;
    try {
      const TPosseDoProduto posse(p);
      if (!posse.Tomada()) continue;
      // The record is given the known store code and ProcurarProduto for looking the SKU up when
      // deciding whether the product must be created.
      TCriacaoDoItem criacao(criacoes, std::to_string(p.ProCod), p.ProRef,
                             p.CodigoLojaVirtualString,
                             [this](const std::string& pSku) { return ProcurarProduto(pSku); });
      // The body is built before the verb is chosen; with a known store code it carries the id.
      const std::string corpo = TJsonUtil::ToText(CorpoProduto(p));
      // The SKU is one path segment, whatever it holds.
      const TResposta r =
          criacao.Criar() ? Enviar("POST", "/V1/products", corpo)
                          : Enviar("PUT", "/V1/products/" + CodificarSegmentoUrl(p.ProRef), corpo);
      if (r.Status != 200) {
        // An answer of the client's fault made nothing; any other may have.
        if (criacao.Criar() && r.Status >= 400 && r.Status < 500) criacao.Recusado();
        Log(pIDTarefa, false, inicio + std::to_string(r.Status) + " -> " + r.Texto);
        continue;
      }
      // The id the shop answers becomes the store code, on update as well as on creation.
      p.CodigoLojaVirtualString = std::to_string(IdDaResposta(r.Texto));
      // The record is marked created only after the id was read; if the answer lacks one, the
      // exception leaves the record under way.
      if (criacao.Criar()) criacao.Criado(p.CodigoLojaVirtualString);
      // The product's other entries in the list get the same id.
      LevarIdNaLojaAsOutrasEntradas(pListaProdutos, p);
      const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
      CadastroEnviado(p.ProCod, FConnectionVORN, p.CodigoLojaVirtualString, CodigoLoja,
                      p.uploja_id);
      Log(pIDTarefa, true, p.ProRef + " Atualizado com sucesso!");
    } catch (const std::exception& e) {
      // Any exception, a failed acknowledgement included, is logged and the next product follows.
      Log(pIDTarefa, false, inicio + e.what());
    }
  }
}

void TLvMagentoRest24::AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  for (auto& item : pListaProdutos) {
    PararSeSolicitado();
    TProduto& p = *item;
    const std::string inicio = "Não foi possível atualizar o Produto " + p.ProNome + " " + CR;
    try {
      const TPosseDoProduto posse(p);
      if (!posse.Tomada()) continue;
      // Stock goes by SKU through PUT, and the body holds the id only when the store code is
      // known.
      const TResposta r = Enviar("PUT", "/V1/products/" + CodificarSegmentoUrl(p.ProRef),
                                 TJsonUtil::ToText(CorpoEstoque(p)));
      if (r.Status != 200) {
        Log(pIDTarefa, false, inicio + std::to_string(r.Status) + " -> " + r.Texto);
        continue;
      }
      // The answered id is kept in memory only; EstoqueEnviado is not given it.
      p.CodigoLojaVirtualString = std::to_string(IdDaResposta(r.Texto));
      const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
      EstoqueEnviado(p.ProCod, FConnectionVORN, CodigoLoja, p.uploja_id);
      Log(pIDTarefa, true, p.ProRef + " Atualizado com sucesso!");
    } catch (const std::exception& e) {
      // Failures are logged per product, and the send goes on.
      Log(pIDTarefa, false, inicio + e.what());
    }
  }
}

// --- orders ----------------------------------------------------------------------------------

std::unique_ptr<TPedido> TLvMagentoRest24::ConverteParaPedido(const TJSON& pElemento,
                                                              TDBCommand& pProduto,
                                                              std::string& pFaltando) const {
  // A non-object raises, and because getPedidos catches nothing, that ends the whole download.
  if (!pElemento.is_object())
    throw Exception("Erro ao converter JSON \"" + TJsonUtil::ToText(pElemento) + "\"");
  auto p = std::make_unique<TPedido>();
  const std::string numero = Texto(pElemento, "increment_id");
  // increment_id must be a whole integer, sent as a string or a number, or the order raises.
  const std::optional<int64_t> numSite = Inteiro(numero);
  if (!numSite)
    throw Exception("O pedido da loja tem o número (increment_id) inválido '" + numero + "'");
  p->NumSite = *numSite;
  p->NumeroDoPedidoNaLoja = numero;
  p->B5_AK_ID = CodigoLoja;
  // Totals use the base-currency amounts; a missing or unreadable one becomes 0.
  p->ValorTotal = NumeroOuZero(TJsonUtil::Campo(pElemento, "base_grand_total"));
  p->ValorFrete = NumeroOuZero(TJsonUtil::Campo(pElemento, "base_shipping_amount"));
  // The date is the first ten characters of created_at, read as year-month-day.
  p->Data = DataAnoMesDia(Texto(pElemento, "created_at").substr(0, 10));

  TCliente& c = *p->Cliente;
  // The billing address fills the customer's main address; without one, those fields stay unset.
  if (const TJSON* cobranca = Objeto(pElemento, "billing_address")) {
    c.SetUF(Texto(*cobranca, "region_code"));
    c.SetCidade(Texto(*cobranca, "city"));
    c.SetCep(Texto(*cobranca, "postcode"));
    c.SetEndereco(Rua(*cobranca));
  }
  // Only the first assignment that has a shipping object fills the delivery address; the loop
  // stops there whether or not it held an address.
  if (const TJSON* extensao = Objeto(pElemento, "extension_attributes"))
    if (const TJSON* envios = TJsonUtil::Campo(*extensao, "shipping_assignments");
        envios && envios->is_array())
      for (const TJSON& envio : *envios) {
        const TJSON* shipping = Objeto(envio, "shipping");
        if (!shipping) continue;
        if (const TJSON* a = Objeto(*shipping, "address")) {
          c.SetEntUF(Texto(*a, "region_code"));
          c.SetEntCidade(Texto(*a, "city"));
          c.SetEntCep(Texto(*a, "postcode"));
          c.SetEntEndereco(Rua(*a));
        }
        break;
      }
  // First and last name are joined by a blank, which remains even when both are missing.
  c.SetNome(Texto(pElemento, "customer_firstname") + " " + Texto(pElemento, "customer_lastname"));
  c.SetEmail(Texto(pElemento, "customer_email"));
  // The importer finds or creates the customer by document: the shop keeps it as the tax
  // number of the order, or of its billing address.
  std::string documento = SomenteNumero(Texto(pElemento, "customer_taxvat"));
  if (documento.empty())
    if (const TJSON* cobranca = Objeto(pElemento, "billing_address"))
      documento = SomenteNumero(Texto(*cobranca, "vat_id"));
  // Eleven digits make a person's CPF; any other non-empty length, e.g. 14, is taken as a
  // company's CNPJ; no document leaves both unset.
  if (documento.size() == 11) {
    c.SetCPF(documento);
    c.SetFisJur("F");
  } else if (!documento.empty()) {
    c.SetCNPJ(documento);
    c.SetFisJur("J");
  }

  // The payment method's code ("checkmo", "banktransfer"...), for the importer's payment
  // condition map.
  if (const TJSON* pagamento = Objeto(pElemento, "payment"))
    p->FormaPagamento = Texto(*pagamento, "method");

  // Items are numbered from 1 in the order the shop lists them.
  int32_t sequencia = 0;
  if (const TJSON* itens = TJsonUtil::Campo(pElemento, "items"); itens && itens->is_array())
    for (const TJSON& i : *itens) {
      if (!i.is_object())
        throw Exception("Erro ao converter JSON \"" + TJsonUtil::ToText(i) + "\"");
      auto item = std::make_unique<TItemPedido>();
      item->PSEQ = ++sequencia;
      item->ValorUnitario = NumeroOuZero(TJsonUtil::Campo(i, "price"));
      item->QTD = NumeroOuZero(TJsonUtil::Campo(i, "qty_ordered"));
      item->pedtot = NumeroOuZero(TJsonUtil::Campo(i, "row_total"));
      // ChaveDoItem builds the item's reference from sku, position and name, and that reference
      // looks the product up in CADPRO.
      item->PREF = ChaveDoItem(Texto(i, "sku"), sequencia, Texto(i, "name"));
      pProduto.SetParam("REF", item->PREF);
      const TDataPacket linha = pProduto.ExecuteReader();
      // The first item whose reference has no product abandons the whole order, and pFaltando
      // reports that reference.
      if (linha.Rows.empty()) {
        pFaltando = item->PREF;
        return nullptr;
      }
      // Code, cost, origin and name come from the ERP product, while the item's prices stay as the
      // shop sent them.
      item->Produto->SetProCod(linha.Value(0, "PROCOD").AsInteger());
      item->Produto->SetProRef(item->PREF);
      item->Produto->SetProCusto(linha.Value(0, "PROCUSTO").AsFloat());
      item->Produto->SetProOri(linha.Value(0, "PROORI").AsString());
      item->Produto->SetProNome(linha.Value(0, "PRONOME").AsString());
      p->Itens->Add(std::move(item));
    }
  return p;
}

std::unique_ptr<TList<TPedido>> TLvMagentoRest24::getPedidos(int pIDTarefa) {
  DebugTXT("Inicio - getPedidos");
  auto lista = std::make_unique<TList<TPedido>>();
  // Any answer other than 200 raises before any order is read.
  const TResposta r = Enviar("GET", CAMINHO_PEDIDOS, "");
  if (r.Status != 200)
    throw Exception("Não foi possível baixar os pedidos da loja: " + std::to_string(r.Status) +
                    " -> " + Mascarar(r.Texto));
  const TJSON resposta = TJsonUtil::Parse(r.Texto);
  if (!resposta.is_object())
    throw Exception("Erro ao converter JSON \"" + Mascarar(r.Texto) + "\"");
  const TJSON* itens = TJsonUtil::Campo(resposta, "items");
  // A missing or null items member is an empty download.
  if (!itens || itens->is_null()) return lista;
  if (!itens->is_array())
    throw Exception("Erro ao converter JSON \"" + TJsonUtil::ToText(*itens) + "\"");

  // One prepared query serves every item of every order; when several products share a reference,
  // the lowest PROCOD wins.
  TDBCommand produto(&FConnectionVORN);
  produto.SetCommandText(
      "Select first 1 PROCOD, PROCUSTO, PROORI, PRONOME From CADPRO Where PROREF = :REF "
      "Order by PROCOD");
  for (const TJSON& elemento : *itens) {
    std::string faltando;
    std::unique_ptr<TPedido> pedido = ConverteParaPedido(elemento, produto, faltando);
    // An order with an unknown product is logged and left out, and the other orders still come
    // back.
    if (!pedido) {
      Log(pIDTarefa, false,
          "Pedido: " + Texto(elemento, "increment_id") + " -> Produto [" + faltando +
              "] não localizado");
      continue;
    }
    lista->push_back(std::move(pedido));
  }
  DebugTXT("Fim - getPedidos");
  return lista;
}
