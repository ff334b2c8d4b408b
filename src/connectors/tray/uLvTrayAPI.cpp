/*
 * Implements the Tray store connector. It sends ERP groups and subgroups as store categories, and
 * products either as full records or as price and stock. The constructor reads operation and store
 * parameters, the forced wallet and the 429 wait, then builds the HTTP client and fetches the
 * access token. Every call runs through Requisitar, which calls Transmitir: Endereco adds the
 * token to the query, Transmitir sends and retries on 429, and Requisitar requires a JSON object
 * and reads its "code". Creations are guarded by the hub's record, TCriacaoDoItem and FCategorias,
 * so the id is stored before the queue rows are acknowledged.
 */
#include "connectors/tray/uLvTrayAPI.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include "common/uException.h"
#include "common/uFuncoes.h"
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"
#include "common/uIniFile.h"
#include "common/uMascaraSegredos.h"
#include "common/uParada.h"
#include "common/uTextoAscii.h"
#include "common/uUrl.h"
#include "connectors/uCriacaoDoItem.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonEscritor.h"
#include "data/uJsonUtil.h"
#include "model/uCriacaoNaLoja.h"
#include "model/uEnvioEmCurso.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uProduto.h"

namespace {

// Sleep taken before a request only when the caller passes pPausa; product sends and category
// POSTs use it, category PUTs and listings do not.
constexpr auto PAUSA = std::chrono::milliseconds(20);
// A 429 is sent again this many times before the item fails.
constexpr int REPETICOES_LIMITE = 3;
// Wait after a 429 whose Retry-After is absent or unreadable, used unless Connection.INI gives a
// non-negative ESPERA_LIMITE_MS.
constexpr auto ESPERA_LIMITE_PADRAO = std::chrono::milliseconds(10000);
// Content type given to the client for every request that has a body.
constexpr const char* JSON = "application/json";

// Raised when CONTEUDO_ENVIADO or CONTEUDO_ENVIADO_PRODUTO is missing or does not read as 1 or 2;
// pRotulo is the label shown to the user.
[[noreturn]] void ParametroInvalido(const char* pRotulo) {
  throw Exception(std::string("Preencha o parametro \"") + pRotulo + "\" (1 ou 2)");
}

// A whole number of the text, for ids the store answers with.
std::optional<int64_t> Inteiro(const std::string& pTexto) {
  // from_chars neither skips blanks nor accepts a '+', so "12" gives 12 and "-5" gives -5, while "
  // 12", "12a" and "" give nullopt; the end-pointer check rejects trailing text.
  int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(pTexto.data(), pTexto.data() + pTexto.size(), v);
  if (pTexto.empty() || ec != std::errc() || ptr != pTexto.data() + pTexto.size())
    return std::nullopt;
  return v;
}

}  // namespace

// Order matters: parameters, then forced wallet, then store credentials and url, then the INI
// wait, then the client and token, because ObeterToken needs url, the credentials and FHttp.
TLvTrayAPI::TLvTrayAPI(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : FConnectionLojaVirtual(pConnectionLojaVirutal), FConnectionVORN(pConnectionVORN) {
  // 1. and 2. The rows of operations 1 and 9 in id order; the first of a name counts.
  std::vector<std::pair<std::string, std::string>> operacoes, categoria;
  {
    TDBCommand cmd(&FConnectionLojaVirtual);
    // Sorting by IDOPERACAO puts every operation-1 row before the operation-9 rows, so when a name
    // occurs under both, primeiro returns the operation-1 value.
    cmd.SetCommandText("Select PARNAME, PARVALUE, IDOPERACAO FROM PARAMETROS_OPERACAO WHERE "
                       "IDOPERACAO In (1, 9) order by IDOPERACAO, PARID");
    for (const auto& row : cmd.ExecuteReader().Rows) {
      // A NULL PARVALUE is kept as "", so a parameter that exists with no value behaves like an
      // absent one.
      operacoes.emplace_back(row[0].AsString(), row[1].IsNull() ? "" : row[1].AsString());
      // categoria holds only the operation-9 rows; the ATUALIZAR_* flags are read from it alone.
      if (row[2].AsInteger() == 9) categoria.push_back(operacoes.back());
    }
  }
  // Linear search with SameTextAscii; it returns nullopt when no entry matches, letting each
  // caller choose its default.
  const auto primeiro = [](const auto& pLista, const char* pNome) -> std::optional<std::string> {
    for (const auto& [nome, v] : pLista)
      if (SameTextAscii(nome, pNome)) return v;
    return std::nullopt;
  };
  const auto conteudo = [&](const char* pNome, const char* pRotulo) {
    // A missing name reaches InteiroSemBrancos as ""; any result other than 1 or 2, including
    // none, ends construction through ParametroInvalido.
    const std::optional<int32_t> v = InteiroSemBrancos(primeiro(operacoes, pNome).value_or(""));
    if (!v || (*v != 1 && *v != 2)) ParametroInvalido(pRotulo);
    return *v;
  };
  FConteudo_Enviado = conteudo("CONTEUDO_ENVIADO", "Conteúdo Enviado");
  FConteudo_Enviado_Produto = conteudo("CONTEUDO_ENVIADO_PRODUTO", "Conteúdo Enviado Produto");
  // An absent or empty value keeps the flag on.
  const auto flag = [&](const char* pNome) {
    const std::string v = SemBrancos(primeiro(categoria, pNome).value_or(""));
    // Only an empty value or exactly "S" keeps the flag on, so "N", "s" and "SIM" all turn it off.
    return v.empty() || v == "S";
  };
  FAtualizar_Categoria = flag("ATUALIZAR_CATEGORIA");
  FAtualizar_Descricao_Produto = flag("ATUALIZAR_DESCRICAO_PRODUTO");

  // 3.
  {
    TDBCommand cmd(&FConnectionLojaVirtual);
    cmd.SetCommandText("Select \"VALUE\" From DEFAULT_VALUES Where TABLENAME = 'PEDRES' and "
                       "FIELDNAME = 'CARCOD' and FORCE = 'S'");
    const auto rows = cmd.ExecuteReader().Rows;
    // With no forced row FCarteiraForce stays 0, and the name lookup below is skipped.
    if (!rows.empty()) {
      const std::string valor = rows[0][0].IsNull() ? "" : rows[0][0].AsString();
      const std::optional<int32_t> v = InteiroSemBrancos(valor);
      // A forced value that is not an integer, NULL included because it becomes "", aborts
      // construction.
      if (!v) throw Exception("'" + valor + "' is not a valid integer value");
      FCarteiraForce = *v;
    }
  }
  // The wallet name is looked up in the ERP only for a positive code; with no row or a NULL
  // cartipo, FCarteiraNomeForce stays empty.
  if (FCarteiraForce > 0) {
    TDBCommand cmd(&FConnectionVORN);
    cmd.SetCommandText("Select cartipo From cadcar Where CARCOD = :CARCOD");
    cmd.SetParam("CARCOD", FCarteiraForce);
    const auto rows = cmd.ExecuteReader().Rows;
    if (!rows.empty() && !rows[0][0].IsNull()) FCarteiraNomeForce = rows[0][0].AsString();
  }

  // 4. The store's rows, then operation 2's, then row 62; the first of a name counts.
  std::vector<std::pair<std::string, std::string>> pares;
  {
    TDBCommand cmd(&FConnectionLojaVirtual);
    // ORIGEM 1, 2 and 3 sort before PARID, so store 13's rows win over operation 2's, and
    // operation 2's win over row 62 when the same name repeats.
    cmd.SetCommandText(
        "Select PARNAME, PARVALUE, 1 as ORIGEM, PARID From PARAMETROS_LOJAS Where IDLoja = 13 "
        "union all Select PARNAME, PARVALUE, 2, PARID From PARAMETROS_OPERACAO Where IDOPERACAO "
        "= 2 union all Select PARNAME, PARVALUE, 3, PARID From PARAMETROS_OPERACAO Where PARID = "
        "62 order by 3, 4");
    for (const auto& row : cmd.ExecuteReader().Rows)
      pares.emplace_back(row[0].AsString(), row[1].IsNull() ? "" : row[1].AsString());
  }
  const auto parametro = [&](const char* pNome) { return primeiro(pares, pNome).value_or(""); };
  consumer_key = parametro("consumer_key");
  consumer_secret = parametro("consumer_secret");
  code = parametro("code");
  url = parametro("url");
  status = parametro("status_download");
  status_faturamento = parametro("status_faturamento");
  // Paths such as "auth" and "products/" are appended directly, so url must end in '/'; an empty
  // url becomes "/".
  if (url.empty() || url.back() != '/') url += '/';
  RegistrarSegredo(consumer_key);
  // Registered so the trace and log mask these values; the secret and the code are registered only
  // when non-empty.
  if (!consumer_secret.empty()) RegistrarSegredo(consumer_secret);
  if (!code.empty()) RegistrarSegredo(code);

  // The pause after a 429 without Retry-After: a setting, as the store's limit may change.
  const std::string espera =
      TIniFile((std::filesystem::path(ProgramFolder()) / "Connection.INI").string())
          .ReadString("TRAY_API", "ESPERA_LIMITE_MS");
  // Example: "2500" gives a 2500 ms wait; "-1", "abc" or a missing key fall back to
  // ESPERA_LIMITE_PADRAO.
  const std::optional<int32_t> ms = InteiroSemBrancos(espera);
  FEsperaLimite = ms && *ms >= 0 ? std::chrono::milliseconds(*ms) : ESPERA_LIMITE_PADRAO;

  // 5.
  FHttp = Create_IdHTTP();
  // Runs last, because it posts to url + "auth" through FHttp; a refusal raises out of the
  // constructor.
  ObeterToken();
}

TLvTrayAPI::~TLvTrayAPI() = default;

std::string TLvTrayAPI::Mascarar(const std::string& pTexto) const {
  // Replaces known secret values in pTexto; before the token is fetched, access_token is still
  // empty.
  return MascararLimitado(pTexto, {consumer_secret, code, access_token});
}

void TLvTrayAPI::Log(int pIDTarefa, bool pOK, const std::string& pMensagem, int64_t pUpLojaId,
                     const std::string* pAnexo) {
  // The stream exists only when an attachment is given, and GravaLog then gets its address,
  // otherwise nullptr.
  std::optional<TStringStream> anexo;
  // The log masks and bounds the attachment (request bodies: only known secret values, so
  // the invoice's access key, "key", stays).
  if (pAnexo) anexo = TStringStream{*pAnexo};
  GravaLog(FConnectionLojaVirtual, FConnectionVORN, pOK, pIDTarefa, Mascarar(pMensagem),
           anexo ? &*anexo : nullptr, pUpLojaId);
}

// --- the token and the request -------------------------------------------------------------

void TLvTrayAPI::ObeterToken() {
  // The body carries consumer_key, consumer_secret and code as JSON strings under those keys.
  TJsonEscritor corpo;
  corpo.AbrirObjeto()
      .Chave("consumer_key")
      .Texto(consumer_key)
      .Chave("consumer_secret")
      .Texto(consumer_secret)
      .Chave("code")
      .Texto(code)
      .FecharObjeto();
  THttpResponse r;
  try {
    // A failure the client raises as EHttpError is turned into an Exception carrying the store's
    // body, or the client's message when the body is empty, masked either way.
    r = FHttp->Post(url + "auth", corpo.Resultado(), JSON);
  } catch (const EHttpError& e) {
    // Not swallowed: the store's refusal is the run's failure, with what the store said.
    throw Exception(Mascarar(e.Body().empty() ? std::string(e.what()) : e.Body()));
  }
  // A reply the client did not raise on still counts only with 200 or 201; any other status raises
  // with the masked body.
  if (r.StatusCode != 200 && r.StatusCode != 201) throw Exception(Mascarar(r.Body));
  const TJSON resposta = TJsonUtil::Parse(r.Body);
  const std::string token = TJsonUtil::LerCampo(resposta, "access_token");
  // The refresh token is never used, but a later answer may echo it.
  RegistrarSegredo(TJsonUtil::LerCampo(resposta, "refresh_token"));
  // A reply without access_token ends the run, with the body as the reason.
  if (token.empty()) throw Exception(Mascarar(r.Body));
  // The token is registered before being stored, so every later trace or log line containing it is
  // masked.
  RegistrarSegredo(token);
  access_token = token;
}

// Example: url "U/", path "products/", query "reference=A1" give
// "U/products/?access_token=<encoded token>&reference=A1"; with an empty query nothing follows the
// token.
std::string TLvTrayAPI::Endereco(const std::string& pCaminho, const std::string& pConsulta) const {
  return url + pCaminho + "?access_token=" + CodificarSegmentoUrl(access_token) +
         (pConsulta.empty() ? "" : "&" + pConsulta);
}

std::chrono::milliseconds TLvTrayAPI::EsperaLimite(const std::string& pRetryAfter) const {
  // Retry-After is read as whole seconds, so "5" waits 5000 ms; a date form, blanks-only or a
  // negative value use FEsperaLimite.
  const std::optional<int32_t> segundos = InteiroSemBrancos(pRetryAfter);
  if (segundos && *segundos >= 0) return std::chrono::seconds(*segundos);
  return FEsperaLimite;
}

TLvTrayAPI::TTransmissao TLvTrayAPI::Transmitir(const std::string& pMetodo,
                                                const std::string& pEndereco,
                                                const std::string* pCorpo,
                                                const TCabecalhos& pCabecalhos) {
  // The headers of this request only: the client keeps its headers between requests.
  struct TCabecalhosDaRequisicao {
    THttpClient& Http;
    const TCabecalhos& Lista;
    ~TCabecalhosDaRequisicao() {
      for (const auto& [nome, valor] : Lista) Http.RemoveRequestHeader(nome);
    }
  } cabecalhos{*FHttp, pCabecalhos};
  // Headers are set once, before the loop, so each 429 retry carries them too.
  for (const auto& [nome, valor] : pCabecalhos) FHttp->SetRequestHeader(nome, valor);

  TTransmissao r;
  // tentativa counts resends: a 429 is resent while tentativa is 0, 1 or 2, so at most four sends
  // go out; a fourth 429 is handled like any other error status.
  for (int tentativa = 0;; ++tentativa) {
    try {
      const THttpResponse h = pCorpo ? FHttp->Execute(pMetodo, pEndereco, *pCorpo, JSON)
                                     : FHttp->Execute(pMetodo, pEndereco);
      r.Status = h.StatusCode;
      r.Texto = h.Body;
    } catch (const EHttpError& e) {
      if (e.Kind() == THttpErrorKind::Status && e.StatusCode() == 429 &&
          tentativa < REPETICOES_LIMITE) {
        const auto espera = EsperaLimite(e.Response().Header("Retry-After"));
        DebugTXT("429 -> nova tentativa em " + std::to_string(espera.count()) + " ms");
        std::this_thread::sleep_for(espera);
        // Checked after each wait, before the resend.
        PararSeSolicitado();
        continue;
      }
      // Transport errors, and error statuses with an empty body, raise; an error status with a
      // body falls through and is returned as an answer.
      if (e.Kind() != THttpErrorKind::Status || e.Body().empty())
        throw Exception(Mascarar(e.what()));
      r.Status = e.StatusCode();
      r.Texto = e.Body();
      // Kept so callers can report the client's own message beside the store's body.
      r.ErroHttp = Mascarar(e.what());
    }
    // Reached after a send, or after an error status with a body; only the 429 branch loops.
    return r;
  }
}

TLvTrayAPI::TResposta TLvTrayAPI::Requisitar(const std::string& pMetodo,
                                             const std::string& pCaminho,
                                             const std::string& pConsulta,
                                             const std::string* pCorpo, bool pPausa,
                                             bool pTraceCorpo, const TCabecalhos& pCabecalhos) {
  const std::string endereco = Endereco(pCaminho, pConsulta);
  if (pPausa) std::this_thread::sleep_for(PAUSA);
  // The body is traced only when pTraceCorpo is set and there is a body.
  DebugTXT(pMetodo + " " + endereco + (pTraceCorpo && pCorpo ? CR + *pCorpo : std::string()));
  TTransmissao t = Transmitir(pMetodo, endereco, pCorpo, pCabecalhos);
  TResposta r;
  r.Status = t.Status;
  r.Texto = std::move(t.Texto);
  r.ErroHttp = std::move(t.ErroHttp);
  TJSON json = TJsonUtil::Parse(r.Texto);
  // Example: an array, a bare string or a number as the reply raises here, with the masked reply
  // text.
  if (!json.is_object())
    throw Exception("A resposta da loja Tray não é um objeto JSON: " + Mascarar(r.Texto));
  // Sucesso() compares this text to "200" or "201", so a reply without "code" is never a success
  // even with HTTP 200; listings therefore check Status instead.
  r.Codigo = TJsonUtil::LerCampo(json, "code");
  r.Json = std::make_unique<TJSON>(std::move(json));
  return r;
}

namespace {

// A refusal of the store as an item's failure: its code and what it answered.
[[noreturn]] void Recusada(const TLvTrayAPI::TResposta& pResposta) {
  // Example: Codigo "" and Status 404 give "404 -> <reply body>".
  const std::string codigo =
      pResposta.Codigo.empty() ? std::to_string(pResposta.Status) : pResposta.Codigo;
  throw Exception(codigo + " -> " + pResposta.Texto);
}

}  // namespace

// --- categories ------------------------------------------------------------------------------

std::string TLvTrayAPI::GuidCreate() {
  // One generator per thread, seeded once from random_device; parallel threads do not share its
  // state.
  static thread_local std::mt19937_64 gerador{std::random_device{}()};
  std::string guid;
  for (int i = 0; i < 2; ++i) {
    // 16 hex digits plus the terminator; each of the two 64-bit draws is zero-padded, so the
    // result always has 32 characters.
    char parte[17];
    std::snprintf(parte, sizeof parte, "%016llX", static_cast<unsigned long long>(gerador()));
    guid += parte;
  }
  return guid;
}

std::string TLvTrayAPI::GetGrupoToPayLoad(const std::string& pDescricao, int pCodigo, int pIdPai) {
  (void)pCodigo;
  TJsonEscritor j;
  j.AbrirObjeto().Chave("Category").AbrirObjeto();
  j.Chave("name").Texto(pDescricao);
  j.Chave("description").Texto(pDescricao);
  // A fresh GuidCreate, so two payloads for the same category never share a slug.
  j.Chave("slug").Texto(GuidCreate());
  j.Chave("title").Texto(pDescricao);
  j.Chave("small_description").Texto(pDescricao);
  // Sent as a string, and only for subgroups; a group (pIdPai 0) has no parent_id.
  if (pIdPai > 0) j.Chave("parent_id").Texto(std::to_string(pIdPai));
  j.Chave("metatag")
      .AbrirObjeto()
      .Chave("keywords")
      .Texto(pDescricao)
      .Chave("description")
      .Texto(pDescricao)
      .FecharObjeto();
  j.FecharObjeto().FecharObjeto();
  return j.Resultado();
}

// Maps a parent's store id back to the ERP group code through cadGru.B9_LOJA_ID, taking the first
// row; with no row it raises before anything is sent.
int TLvTrayAPI::getGruCodByLoja_ID(int pIdLoja) {
  TDBCommand cmd(&FConnectionVORN);
  cmd.SetCommandText("Select GruCod From cadGru Where B9_LOJA_ID = :ID");
  cmd.SetParam("ID", pIdLoja);
  const auto rows = cmd.ExecuteReader().Rows;
  if (rows.empty())
    throw Exception("CADGRU -> Loja_ID não localizado [" + std::to_string(pIdLoja) + "]");
  return rows[0][0].AsInteger();
}

void TLvTrayAPI::ReconhecerCategoria(TTipoCategoria pTipo, int pCodigo, int pGruCod,
                                     int64_t pUpLojaId) {
  // A subgroup is acknowledged with its group's code as well; a group passes "" for its fourth
  // argument.
  if (pTipo == TTipoCategoria::Grupo)
    GrupoEnviado(pCodigo, FConnectionVORN, "", CodigoLoja, pUpLojaId);
  else
    SubGrupoEnviado(pCodigo, pGruCod, FConnectionVORN, CodigoLoja, pUpLojaId);
}

void TLvTrayAPI::GravarIdDaCategoria(TTipoCategoria pTipo, int pCodigo, int pGruCod, int64_t pId) {
  if (pTipo == TTipoCategoria::Grupo)
    GravarIdDoGrupo(FConnectionVORN, pCodigo, pId);
  else
    GravarIdDoSubGrupo(FConnectionVORN, pGruCod, pCodigo, pId);
}

void TLvTrayAPI::CriarCategoria(TTipoCategoria pTipo, const std::string& pDescricao, int pCodigo,
                                int pIDTarefa, int pIdPai, int64_t pUpLojaId) {
  // The parent's code first: a subgroup whose parent the ERP does not know is not created.
  const int gruCod = pTipo == TTipoCategoria::Grupo ? pCodigo : getGruCodByLoja_ID(pIdPai);
  const TTipoCriacao tipo =
      pTipo == TTipoCategoria::Grupo ? TTipoCriacao::Grupo : TTipoCriacao::SubGrupo;
  // The record key is the group code, or the group and subgroup codes for a subgroup, matching how
  // FCategorias keeps them.
  const std::string chave = pTipo == TTipoCategoria::Grupo
                                ? TCategoriasNaLoja::Chave(pCodigo)
                                : TCategoriasNaLoja::Chave(gruCod, pCodigo);
  TCriacaoDoItem criacao(FCategorias.De(tipo), chave, pDescricao, "", nullptr);
  const std::string corpo = GetGrupoToPayLoad(pDescricao, pCodigo, pIdPai);
  std::optional<int64_t> id;
  // Criar() is false when the record already holds this category; then IdRegistrado gives its id
  // and a PUT replaces the POST.
  if (!criacao.Criar()) {
    // Made by an earlier run whose ERP did not take the id: updated with it, so what the ERP
    // changed since reaches the store before its queue rows go.
    id = TCategoriasNaLoja::IdRegistrado(criacao);
    const TResposta r = Requisitar("PUT", "categories/" + CodificarSegmentoUrl(std::to_string(*id)),
                                   "", &corpo, false, false);
    if (!r.Sucesso()) Recusada(r);
  } else {
    const TResposta r = Requisitar("POST", "categories/", "", &corpo, true, false);
    if (!r.Sucesso()) {
      // Only a 4xx marks the record as refused; a 5xx leaves the attempt recorded as possibly
      // made.
      if (r.Status >= 400 && r.Status < 500) criacao.Recusado();  // answered: nothing made
      Recusada(r);
    }
    // An id the ERP cannot keep (none, 0) is no answer: the store may have made it.
    id = TCategoriasNaLoja::IdValido(Inteiro(TJsonUtil::LerCampo(*r.Json, "id")));
    if (!id) throw Exception("A loja Tray não devolveu o id da categoria: " + Mascarar(r.Texto));
    // The store id is recorded before the ERP write, so a later failure still lets the next run
    // take the PUT path.
    criacao.Criado(std::to_string(*id));
  }

  // The id is stored before the queue rows go: acknowledged without it, the next send would
  // create the category again.
  try {
    GravarIdDaCategoria(pTipo, pCodigo, gruCod, *id);
  } catch (const std::exception& e) {
    Log(pIDTarefa, false,
        "Criou na loja a categoria " + pDescricao +
            " mas não conseguiu gravar o ID da Loja no banco: " + CR + e.what() +
            " (ID na loja: " + std::to_string(*id) + ")");
    // Returns without Gravada or acknowledgement, so the queue rows stay for a retry that reuses
    // the recorded id.
    return;
  }
  FCategorias.Gravada(tipo, chave);     // the ERP holds the id
  const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
  ReconhecerCategoria(pTipo, pCodigo, gruCod, pUpLojaId);
  Log(pIDTarefa, true, "Categoria " + pDescricao + " criado com sucesso");
}

void TLvTrayAPI::AtualizarCategoria(TTipoCategoria pTipo, const std::string& pDescricao,
                                    int pCodigo, int pIdLoja, int pIDTarefa, int pIdPai,
                                    int64_t pUpLojaId) {
  const std::string corpo = GetGrupoToPayLoad(pDescricao, pCodigo, pIdPai);
  // The category is already in the store, so it is updated through its store id; no creation
  // record is involved.
  const TResposta r =
      Requisitar("PUT", "categories/" + CodificarSegmentoUrl(std::to_string(pIdLoja)), "", &corpo,
                 false, false);
  if (!r.Sucesso()) Recusada(r);
  // The parent lookup comes after the PUT, so when it raises the store already holds the change
  // while the queue rows stay.
  const int gruCod = pTipo == TTipoCategoria::Grupo ? pCodigo : getGruCodByLoja_ID(pIdPai);
  if (pTipo == TTipoCategoria::Grupo)
    FCategorias.Servida(TTipoCriacao::Grupo, TCategoriasNaLoja::Chave(pCodigo));
  else
    FCategorias.Servida(TTipoCriacao::SubGrupo, TCategoriasNaLoja::Chave(gruCod, pCodigo));
  const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
  ReconhecerCategoria(pTipo, pCodigo, gruCod, pUpLojaId);
  Log(pIDTarefa, true, "Categoria " + pDescricao + " atualizado com sucesso");
}

void TLvTrayAPI::AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) {
  // The base class runs first; each group then goes to creation when ID_Loja < 1, otherwise to an
  // update.
  TLvAbstrata::AtualizarGrupos(pListaGrupos, pIDTarefa);
  for (const auto& g : pListaGrupos) {
    // Outside the try, so whatever it raises is not logged as an item failure and ends the loop.
    PararSeSolicitado();
    try {
      if (g->ID_Loja < 1)
        CriarCategoria(TTipoCategoria::Grupo, g->GruNome, g->GruCod, pIDTarefa, 0, g->UpLoja_Id);
      else
        AtualizarCategoria(TTipoCategoria::Grupo, g->GruNome, g->GruCod, g->ID_Loja, pIDTarefa, 0,
                           g->UpLoja_Id);
    } catch (const std::exception& e) {
      // Any item failure is logged and the loop moves to the next group.
      Log(pIDTarefa, false, "Erro ao atualizar grupo " + g->GruNome + ": " + CR + e.what());
    }
  }
}

void TLvTrayAPI::AtualizarSubGrupos(TList<TSubGrupo>& pListaSubGrupos, int pIDTarefa) {
  TLvAbstrata::AtualizarSubGrupos(pListaSubGrupos, pIDTarefa);
  for (const auto& s : pListaSubGrupos) {
    PararSeSolicitado();
    try {
      // Without its group's id it would be taken for a group of the same code.
      const int pai = s->Grupo ? s->Grupo->ID_Loja : 0;
      if (pai < 1)
        throw Exception("O grupo " + (s->Grupo ? s->Grupo->GruNome : std::string()) +
                        " não está com o ID da Loja preenchido");
      if (s->ID_Loja < 1)
        CriarCategoria(TTipoCategoria::SubGrupo, s->SubNome, s->SubCod, pIDTarefa, pai,
                       s->UpLoja_Id);
      else
        AtualizarCategoria(TTipoCategoria::SubGrupo, s->SubNome, s->SubCod, s->ID_Loja, pIDTarefa,
                           pai, s->UpLoja_Id);
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, "Erro ao atualizar Sub Grupo " + s->SubNome + ": " + CR + e.what());
    }
  }
}

// --- products and stock ---------------------------------------------------------------------

std::string TLvTrayAPI::ProdutoToPayLoad(const TProduto& p) const {
  // A product without a store id counts as new; new products always get name and categories, even
  // when the flags are off.
  const bool novo = p.CodigoLojaVirtualString.empty();
  // Variants never carry categories; an existing product carries them only when
  // ATUALIZAR_CATEGORIA is on.
  const bool categorias = !p.ProdutoVariacao && (novo || FAtualizar_Categoria);
  TJsonEscritor j;
  j.AbrirObjeto().Chave("Product").AbrirObjeto();
  j.Chave("ean").Texto(p.ProOri);
  if (novo || FAtualizar_Descricao_Produto) j.Chave("name").Texto(p.ProNome);
  j.Chave("ncm").Nulo();
  if (!p.ProDetalhe.empty()) j.Chave("description").Texto(p.ProDetalhe);
  j.Chave("description_small").Texto(p.DescricaoRapida);
  j.Chave("price").Numero(p.Preco, 2);
  j.Chave("cost_price").Numero(p.ProCusto, 2);
  j.Chave("ipi_value").Numero(p.ProIpi, 2);
  j.Chave("brand").Texto(p.Fabricante ? p.Fabricante->FabNome : std::string());
  // Gross weight is multiplied by 1000 and sent with 0 decimals, e.g. 1.25 becomes 1250.
  j.Chave("weight").Numero(p.PesoBruto * 1000, 0);
  j.Chave("length").Numero(p.B8_COMPRIMENTO_PRODUTO, 0);
  j.Chave("width").Numero(p.B8_LARGURA_PRODUTO, 0);
  j.Chave("height").Numero(p.B8_ALTURA_PRODUTO, 0);
  j.Chave("stock").Numero(p.ProDisp, 0);
  // Sent as "0" when the product has no group.
  if (categorias) j.Chave("category_id").Texto(std::to_string(p.Grupo ? p.Grupo->ID_Loja : 0));
  j.Chave("available").Numero(p.Ativo ? 1 : 0, 0);
  j.Chave("reference").Texto(p.ProRef);
  j.Chave("metatag")
      .AbrirLista()
      .AbrirObjeto()
      .Chave("type")
      .Texto("keywords")
      .Chave("content")
      .Texto("")
      .Chave("local")
      .Numero(1, 0)
      .FecharObjeto()
      .FecharLista();
  if (categorias) {
    j.Chave("related_categories").AbrirLista();
    // related_categories is sent as an empty list when the subgroup is missing or has no store id.
    if (p.SubGrupo && p.SubGrupo->ID_Loja >= 1) j.Texto(std::to_string(p.SubGrupo->ID_Loja));
    j.FecharLista();
  }
  j.Chave("release_date").Texto("");
  j.FecharObjeto().FecharObjeto();
  return j.Resultado();
}

std::string TLvTrayAPI::ProdutoToPayLoad_Preco_Estoque(const TProduto& p) {
  TJsonEscritor j;
  j.AbrirObjeto()
      .Chave(p.ProdutoVariacao ? "Variant" : "Product")
      .AbrirObjeto()
      .Chave("price")
      .Numero(p.Preco, 2)
      .Chave("stock")
      .Numero(p.ProDisp, 0)
      .FecharObjeto()
      .FecharObjeto();
  return j.Resultado();
}

void TLvTrayAPI::ProdutoEnviado(const TProduto& p, TEnvioDeProduto pEnvio,
                                const std::string& pIdNaLoja, int pIDTarefa) {
  const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
  ::ProdutoEnviado(pEnvio, p.ProCod, FConnectionVORN, pIdNaLoja, CodigoLoja, p.uploja_id);
  Log(pIDTarefa, true, "Produto [" + p.ProRef + "] [" + p.ProNome + "] atualizado com sucesso");
}

std::string TLvTrayAPI::ProcurarProduto(const std::string& pReferencia) {
  const TResposta r = Requisitar(
      "GET", "products/", "reference=" + CodificarSegmentoUrl(pReferencia), nullptr, false, false);
  // A listing answers without "code": its status tells.
  if (r.Status < 200 || r.Status > 299) Recusada(r);
  const TJSON* lista = r.Json->contains("Products") ? &(*r.Json)["Products"] : nullptr;
  if (lista && lista->is_array())
    for (const TJSON& item : *lista) {
      // Items may be wrapped in "Product" or be bare; both shapes are read.
      const TJSON& produto = item.contains("Product") ? item["Product"] : item;
      // The query filter is checked again with an exact, case-sensitive match, and the first match
      // with an integer id is returned.
      if (TJsonUtil::LerCampo(produto, "reference") != pReferencia) continue;
      const std::string id = TJsonUtil::LerCampo(produto, "id");
      if (Inteiro(id)) return id;
    }
  return "";
}

void TLvTrayAPI::IncluirProduto(TList<TProduto>& pLista, TProduto& p, TEnvioDeProduto pEnvio,
                                TCriacoesNaLoja& pCriacoes, int pIDTarefa) {
  // Stops a second POST in this run for a product whose earlier creation returned no id.
  if (p.CodigoLojaVirtualString.empty() && FCriadosSemId.count(p.ProCod))
    throw Exception("A loja Tray já criou este produto nesta execução sem devolver o id; ele não "
                    "é criado outra vez");
  // The lambda lets TCriacaoDoItem look the product up by reference in the store.
  TCriacaoDoItem criacao(pCriacoes, std::to_string(p.ProCod), p.ProRef, p.CodigoLojaVirtualString,
                         [this](const std::string& pRef) { return ProcurarProduto(pRef); });
  // When creation is not allowed and the ERP has no id, the recorded one is used and copied to the
  // list's other entries of the product.
  if (!criacao.Criar() && p.CodigoLojaVirtualString.empty()) {
    p.CodigoLojaVirtualString = criacao.IdNaLoja();
    LevarIdNaLojaAsOutrasEntradas(pLista, p);
  }
  const bool novo = criacao.Criar();
  const std::string corpo = ProdutoToPayLoad(p);
  const TResposta r =
      novo ? Requisitar("POST", "products/", "", &corpo, true, true)
           : Requisitar("PUT", "products/" + CodificarSegmentoUrl(p.CodigoLojaVirtualString), "",
                        &corpo, true, true);
  if (!r.Sucesso()) {
    // An answer of the client's fault made nothing; any other may have.
    if (novo && r.Status >= 400 && r.Status < 500) criacao.Recusado();
    Recusada(r);
  }
  if (novo) {
    const std::string id = TJsonUtil::LerCampo(*r.Json, "id");
    if (!Inteiro(id)) {
      // Remembered so later entries of this product in the same run raise instead of creating it
      // again.
      FCriadosSemId.insert(p.ProCod);
      throw Exception("A loja Tray não devolveu o id do produto: " + Mascarar(r.Texto));
    }
    // Before the acknowledgement: whatever becomes of it, the later entries update.
    criacao.Criado(id);
    p.CodigoLojaVirtualString = id;
    LevarIdNaLojaAsOutrasEntradas(pLista, p);
  }
  ProdutoEnviado(p, pEnvio, criacao.IdAGravar(), pIDTarefa);
}

void TLvTrayAPI::AtualizarPreco_Estoque(TProduto& p, TEnvioDeProduto pEnvio,
                                        TCriacoesNaLoja& pCriacoes, int pIDTarefa) {
  // A recorded id the ERP did not take yet serves, and goes to the ERP with this send.
  std::string idAGravar;
  // Only a product without a store id consults the record; idAGravar stays empty when the ERP
  // already had one.
  if (p.CodigoLojaVirtualString.empty())
    if (const TCriacoesNaLoja::TRegistro* r = pCriacoes.Lido(std::to_string(p.ProCod)))
      p.CodigoLojaVirtualString = idAGravar = r->IdNaLoja;
  // Without any store id, nothing is sent and nothing is logged.
  if (p.CodigoLojaVirtualString.empty()) return;
  DebugTXT("AtualizarPreco_Estoque - Inicio");
  const std::string corpo = ProdutoToPayLoad_Preco_Estoque(p);
  // Example: a variant with id "77" goes to "products/variants/77", a product to "products/77".
  const std::string caminho = std::string("products/") + (p.ProdutoVariacao ? "variants/" : "") +
                              CodificarSegmentoUrl(p.CodigoLojaVirtualString);
  const TResposta r = Requisitar("PUT", caminho, "", &corpo, true, true);
  if (!r.Sucesso()) Recusada(r);
  ProdutoEnviado(p, pEnvio, idAGravar, pIDTarefa);
}

void TLvTrayAPI::EnviarProdutos(TList<TProduto>& pLista, int pConteudo, TEnvioDeProduto pEnvio,
                                int pIDTarefa) {
  // One record serves the whole list, so every entry sees ids recorded by earlier entries.
  TCriacoesNaLoja criacoes(&FConnectionLojaVirtual, CodigoLoja, TTipoCriacao::Produto,
                           &FConnectionVORN);
  for (const auto& p : pLista) {
    PararSeSolicitado();
    try {
      const TPosseDoProduto posse(*p);
      // Products whose possession is not taken are skipped silently.
      if (!posse.Tomada()) continue;
      // 1 sends the full record; any other value sends price and stock, and the constructor
      // accepts only 1 or 2.
      if (pConteudo == 1)
        IncluirProduto(pLista, *p, pEnvio, criacoes, pIDTarefa);
      else
        AtualizarPreco_Estoque(*p, pEnvio, criacoes, pIDTarefa);
    } catch (const std::exception& e) {
      Log(pIDTarefa, false,
          "Erro ao atualizar Produto [" + p->ProRef + "] [" + p->ProNome + "]: " + CR + e.what());
    }
  }
}

void TLvTrayAPI::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  TLvAbstrata::AtualizarProdutos(pListaProdutos, pIDTarefa);
  DebugTXT("AtualizarProdutos - Inicio");
  // The base class runs first; product sends follow CONTEUDO_ENVIADO_PRODUTO.
  EnviarProdutos(pListaProdutos, FConteudo_Enviado_Produto, TEnvioDeProduto::Cadastro, pIDTarefa);
  DebugTXT("AtualizarProdutos - Fim");
}

void TLvTrayAPI::AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  TLvAbstrata::AtualizarEstoque(pListaProdutos, pIDTarefa);
  DebugTXT("AtualizarEstoque - Inicio");
  // Same path as AtualizarProdutos, but choosing by CONTEUDO_ENVIADO and acknowledging as Estoque.
  EnviarProdutos(pListaProdutos, FConteudo_Enviado, TEnvioDeProduto::Estoque, pIDTarefa);
  DebugTXT("AtualizarEstoque - Fim");
}
