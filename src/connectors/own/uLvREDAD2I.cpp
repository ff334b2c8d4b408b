/*
 * Connector for the REDAD2I platform. The constructor reads the store's and the operations'
 * settings from the database and the secret key from Connection.INI. Each send builds a JSON body
 * with the store identificador and one list, and Post sends it with the key and secret in the
 * query, keeping a minimum gap after the previous answer. TrataResposta reads the answer's
 * envelope (success, successes, errors) and, through Reconhecer, marks the queue rows of each
 * accepted code as sent on the ERP connection, but only for codes that request carried. Catalog
 * lists go whole in one request; products, stock and customers go ten distinct codes per request;
 * invoices go ten per request with no displayed number twice.
 */
#include "connectors/own/uLvREDAD2I.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "common/uCharset.h"
#include "common/uException.h"
#include "common/uFuncoes.h"
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"
#include "common/uIniFile.h"
#include "common/uMascaraSegredos.h"
#include "common/uTextoAscii.h"
#include "common/uUrl.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonUtil.h"
#include "model/uFuncoesConsultas.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uNotasDaFila.h"
#include "model/uProduto.h"
#include "model/uVORNCarteira.h"
#include "model/uVORNCliente.h"
#include "model/uVORNClienteCarteira.h"
#include "model/uVORNClienteCondicaoDePagamento.h"
#include "model/uVORNClienteFabricante.h"
#include "model/uVORNClienteGrupo.h"
#include "model/uVORNClienteVendedor.h"
#include "model/uVORNCondicaoPgto.h"
#include "model/uVORNFabricante.h"
#include "model/uVORNNotaFi.h"
#include "model/uVORNVendedor.h"

namespace {

constexpr const char* CRLF = "\r\n";
// The smallest gap between the end of one answer and the next request; Post waits it out, and
// waits it in full before the first request.
constexpr auto PAUSA_ANTES_DO_POST = std::chrono::milliseconds(20);
// Errors are grouped under their code cut by Utf8Left to this length, and a group's joined
// messages are cut to TAMANHO_MENSAGENS.
constexpr size_t TAMANHO_CODIGO = 20;
constexpr size_t TAMANHO_MENSAGENS = 3000;
// A successful order answer carrying this message, after its quotes are removed, means there is
// nothing to receive; the text must match exactly.
constexpr const char* SEM_PEDIDOS = "Não existem pedidos para receber.";

constexpr const char* SEM_CHAVE_SECRETA =
    "A chave secreta da loja REDAD2I não está configurada (Connection.INI, seção REDAD2I, "
    "chave SECRET_KEY)";

std::string SemAspas(std::string pTexto) {
  // Removes every double quote, wherever it stands, not only those at the ends.
  std::erase(pTexto, '"');
  return pTexto;
}

// A value's text: a string's content, a number's digits, else its JSON text.
std::string TextoDe(const TLvREDAD2I::TJSON& pValor) {
  if (pValor.is_string()) return pValor.get<std::string>();
  return TJsonUtil::ToText(pValor);
}

const TLvREDAD2I::TJSON* Membro(const TLvREDAD2I::TJSON& pObjeto, const char* pNome) {
  return TJsonUtil::Campo(pObjeto, pNome);
}

// The failure message of an envelope: its message, then the key and value of each detail.
std::string MensagemDeFalha(const TLvREDAD2I::TJSON& pResposta) {
  std::string m;
  if (const auto* message = Membro(pResposta, "message")) m = SemAspas(TextoDe(*message));
  const auto* data = Membro(pResposta, "data");
  // A data member whose JSON text is null, in any case, adds nothing. Any other data adds a CRLF,
  // and only an array adds key/value lines. Example: message "Erro" with data
  // [{"key":"cnpj","value":"x"}] gives "Erro\r\ncnpj: x\r\n".
  if (data && LowerAscii(TJsonUtil::ToText(*data)) != "null") {
    m += CRLF;
    if (data->is_array())
      for (const auto& d : *data) {
        const auto* k = Membro(d, "key");
        const auto* v = Membro(d, "value");
        m += (k ? TextoDe(*k) : std::string()) + ": " + (v ? TextoDe(*v) : std::string()) + CRLF;
      }
  }
  return m;
}

int64_t CodigoInteiro(const std::string& pCodigo) {
  int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(pCodigo.data(), pCodigo.data() + pCodigo.size(), v);
  // The whole text must be a number. An empty text, " 12", "+12" or "12a" raises, and so does a
  // value beyond int64 (from_chars reports an error); a leading '-' is accepted.
  if (pCodigo.empty() || ec != std::errc() || ptr != pCodigo.data() + pCodigo.size())
    throw Exception("'" + pCodigo + "' não é um valor inteiro válido");
  return v;
}

void JuntarLinhas(TLvREDAD2I::TEnviados& pEnviados, const std::string& pCodigo,
                  const TLinhasDaFila& pLinhas) {
  // The first use of a code creates its entry empty; a code met again adds its rows to the same
  // entry, so one acknowledgement covers all of them.
  pEnviados[pCodigo].Adicionar(pLinhas);
}

std::string CodigoDoProduto(const TProduto& p) { return std::to_string(p.ProCod); }
int32_t LinhasDoProduto(const TProduto& p) { return p.uploja_id; }

}  // namespace

std::string TLvREDAD2I::SecretKey() {
  // Connection.INI is read from the program's folder each time this is called, section REDAD2I,
  // key SECRET_KEY.
  const TIniFile ini((std::filesystem::path(ProgramFolder()) / "Connection.INI").string());
  return ini.ReadString("REDAD2I", "SECRET_KEY");
}

TLvREDAD2I::TLvREDAD2I(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : FConnectionLojaVirutal(pConnectionLojaVirutal), FConnectionVORN(pConnectionVORN) {
  // 1. and 2. The store's rows first, then those of the operations in id order; the first
  // row of a name counts.
  std::vector<std::pair<std::string, std::string>> pares;
  // Store 17's rows are read before those of operations 2, 9, 10 and 21, so a store setting takes
  // precedence over an operation setting of the same name, and an earlier operation over a later
  // one.
  for (const char* sql :
       {"Select PARNAME, PARVALUE From PARAMETROS_LOJAS Where IDLoja = 17 order by PARID",
        "Select PARNAME, PARVALUE FROM PARAMETROS_OPERACAO WHERE IDOPERACAO In (2, 9, 10, 21) "
        "order by IDOPERACAO, PARID"}) {
    TDBCommand cmd(&FConnectionLojaVirutal);
    cmd.SetCommandText(sql);
    for (const auto& row : cmd.ExecuteReader().Rows)
      pares.emplace_back(row[0].AsString(), row[1].AsString());
  }
  // A linear search on the name, ignoring ASCII case; the first pair found wins. A name found in
  // neither table gives an empty string.
  const auto valor = [&](const char* pNome) {
    for (const auto& [nome, v] : pares)
      if (SameTextAscii(nome, pNome)) return v;
    return std::string();
  };
  FIdentificador = valor("identificador");
  FCampoEmailLogin = valor("campo_email_login");
  FURL = valor("url");
  FApiKey = valor("apikey");
  FSTATUS_DOWNLOAD = valor("STATUS_DOWNLOAD");
  FSTATUS_UPDATE = valor("STATUS_UPDATE");
  FSTATUS_NFE = valor("STATUS");
  // Each flag is on only for exactly "S"; "s", "Sim" or an empty value leave it off.
  Fcliente_enviar_carteira = valor("cliente_enviar_carteira") == "S";
  Fcliente_enviar_condpgto = valor("cliente_enviar_condpgto") == "S";
  Fcliente_enviar_grupo = valor("cliente_enviar_grupo") == "S";
  Fcliente_enviar_fabricante = valor("cliente_enviar_fabricante") == "S";
  Fenviar_valores_promocionais = valor("ENVIAR_VALORES_PROMOCIONAIS") == "S";
  Fenviar_tabela_de_preco = valor("enviar_tabela_de_preco") == "S";
  // 3.
  if (FURL.empty() || FURL.back() != '/') FURL += '/';
  // 4. Without it the platform refuses every request: say so instead.
  FSecretKey = SecretKey();
  // The constructor raises here, before the HTTP client is created.
  if (FSecretKey.empty()) throw Exception(SEM_CHAVE_SECRETA);
  RegistrarSegredo(FApiKey);
  RegistrarSegredo(FSecretKey);

  // One client serves every request this object makes.
  FHttp = Create_IdHTTP();
  // Decided once for the run: without the file the client does no trace work at all.
  FDebug = DebugAtivo();
  // The trace callback keeps this object and passes each line through Trace, so key and secret are
  // masked in the client's trace as well.
  if (FDebug) FHttp->SetTrace([this](const std::string& pLinha) { Trace(pLinha); });
}

TLvREDAD2I::~TLvREDAD2I() = default;

std::string TLvREDAD2I::Mascarar(const std::string& pTexto) const {
  // Text is masked with both the API key and the secret before it is traced, logged or put in an
  // exception raised from Post.
  return MascararLimitado(pTexto, {FApiKey, FSecretKey});
}

void TLvREDAD2I::Trace(const std::string& pTexto) const {
  if (FDebug) DebugTXT(Mascarar(pTexto));
}

void TLvREDAD2I::Log(int pIDTarefa, bool pOK, const std::string& pMensagem) {
  GravaLog(FConnectionLojaVirutal, pOK, pIDTarefa, Mascarar(pMensagem));
}

// --- the request -------------------------------------------------------------------------

TLvREDAD2I::TJSON TLvREDAD2I::Post(const std::string& pCaminho, const TJSON& pCorpo) {
  // 1. to 4. The key and the secret travel in the query only, encoded, and never traced.
  Trace("Inicio Post -> " + pCaminho);
  // The body is serialised once; the same text is traced and sent.
  const std::string corpo = TJsonUtil::ToText(pCorpo);
  const std::string endereco = FURL + pCaminho;
  const std::string url = endereco + "?key=" + CodificarSegmentoUrl(FApiKey) +
                          "&secret_key=" + CodificarSegmentoUrl(FSecretKey);
  // Only the address without its query is traced, so the encoded key and secret never reach the
  // trace.
  Trace(endereco + " ->  " + corpo);
  // 5. At least the pause between one answer and the next request: the work done with the
  // last answer (its acknowledgements) counts towards it.
  if (FUltimaResposta)
    std::this_thread::sleep_until(*FUltimaResposta + PAUSA_ANTES_DO_POST);
  else
    std::this_thread::sleep_for(PAUSA_ANTES_DO_POST);
  // The destructor records the time on every way out of Post, including a raise from the client,
  // the parse or the checks, so a failed request also paces the next one. Example: if handling the
  // last answer took 30 ms, the next request does not wait; if it took 5 ms, it waits 15 ms.
  struct TFimDaRequisicao {
    std::optional<std::chrono::steady_clock::time_point>& Quando;
    ~TFimDaRequisicao() { Quando = std::chrono::steady_clock::now(); }
  } fim{FUltimaResposta};
  long status = 0;
  std::string texto;
  try {
    const THttpResponse r = FHttp->Post(url, corpo, "application/json");
    status = r.StatusCode;
    texto = r.Body;
  } catch (const EHttpError& e) {
    // 6.
    if (e.Kind() != THttpErrorKind::Status || e.Body().empty()) throw Exception(Mascarar(e.what()));
    Trace("HTTPError - LResultCode -> " + std::to_string(e.StatusCode()));
    Trace("HTTPError - LResultString -> " + e.Body());
    Trace("Ex.Message -> " + std::string(e.what()));
    // A status error with a body is read as the platform's envelope: success false raises its
    // message and details. Otherwise the status and body go on to the checks below, where any
    // status but 200 raises.
    const TJSON envelope = TJsonUtil::Parse(e.Body());
    const TJSON* success = Membro(envelope, "success");
    if (success && success->is_boolean() && !success->get<bool>())
      throw Exception(Mascarar(MensagemDeFalha(envelope)));
    status = e.StatusCode();
    texto = e.Body();
  }
  // 7. and 8.
  Trace("LResultCode -> " + std::to_string(status));
  Trace("LResultString -> " + texto);
  // Only 200 is accepted; a 201 or 204 raises with the masked body.
  if (status != 200) throw Exception(Mascarar(texto));
  TJSON resposta = TJsonUtil::Parse(texto);
  // An array or scalar answer raises, so callers always receive an object.
  if (!resposta.is_object())
    throw Exception("A resposta da plataforma REDAD2I não é um objeto JSON: " + Mascarar(texto));
  // 9.
  Trace("Fim Post -> " + pCaminho);
  return resposta;
}

// --- the answer ----------------------------------------------------------------------------

void TLvREDAD2I::Reconhecer(TTrataRepostaTipo pTipo, const std::string& pCodigo,
                            const TLinhasDaFila& pUpLojaId) {
  TDBConnection& erp = FConnectionVORN;
  // Marks the rows read for a code as sent, on the ERP connection, according to the kind of send.
  // Every kind except invoices turns the code into an integer first, so a non-numeric code in the
  // answer raises here. Errors, orders and order status changes acknowledge nothing.
  switch (pTipo) {
    case TTrataRepostaTipo::rtProduto:
      CadastroEnviado(CodigoInteiro(pCodigo), erp, "", CodigoLoja, pUpLojaId);
      break;
    case TTrataRepostaTipo::rtCliente:
      ClienteEnviado(CodigoInteiro(pCodigo), erp, "", CodigoLoja, "CADCLI", pUpLojaId);
      break;
    case TTrataRepostaTipo::rtFormaDePagamento:
      CarteiraEnviada(CodigoInteiro(pCodigo), erp, "", CodigoLoja, pUpLojaId);
      break;
    case TTrataRepostaTipo::rtCondicaoDePagamento:
      CondicaoPgtoEnviada(CodigoInteiro(pCodigo), erp, "", CodigoLoja, pUpLojaId);
      break;
    case TTrataRepostaTipo::rtGrupo:
      GrupoEnviado(CodigoInteiro(pCodigo), erp, "", CodigoLoja, pUpLojaId);
      break;
    case TTrataRepostaTipo::rtFabricante:
      FabricanteEnviado(CodigoInteiro(pCodigo), erp, "", CodigoLoja, pUpLojaId);
      break;
    case TTrataRepostaTipo::rtEstoque:
      EstoqueEnviado(CodigoInteiro(pCodigo), erp, CodigoLoja, pUpLojaId);
      break;
    case TTrataRepostaTipo::rtNotaFiscal:
      ChaveAcessoEnviada(pCodigo, erp, CodigoLoja, pUpLojaId);
      break;
    case TTrataRepostaTipo::rtVendedor:
      VendedorEnviado(CodigoInteiro(pCodigo), erp, "", CodigoLoja, pUpLojaId);
      break;
    case TTrataRepostaTipo::rtError:
    case TTrataRepostaTipo::rtPedido:
    case TTrataRepostaTipo::rtMudarStatusPedido: break;
  }
}

// Returns false when an order answer says there are no orders, or when the envelope is refused;
// otherwise it returns true, even if some items failed. A pIDTarefa below 1 turns logged failures
// into raises, and successes are acknowledged only when pIDTarefa is above 0.
bool TLvREDAD2I::TrataResposta(const TJSON& pResposta, int pIDTarefa, TTrataRepostaTipo pTipo,
                               const TEnviados* pEnviados, std::set<std::string>* pTomados) {
  const TJSON* success = Membro(pResposta, "success");
  // A missing success counts as accepted, but a success that is not a boolean counts as refused.
  // Example: the string "true" is refused.
  const bool aceito = !success || (success->is_boolean() && success->get<bool>());
  // 1.
  if (pTipo == TTrataRepostaTipo::rtPedido && success && aceito) {
    const TJSON* message = Membro(pResposta, "message");
    if (message && SemAspas(TextoDe(*message)) == SEM_PEDIDOS) return false;
  }
  if (!aceito) {
    // 3.
    const std::string m = MensagemDeFalha(pResposta);
    // A refused envelope with a task is logged and returns false, without reading successes or
    // errors.
    if (pIDTarefa < 1) throw Exception(Mascarar(m));
    Log(pIDTarefa, false, m);
    return false;
  }

  // 2.1 Only what this request sent is acknowledged: the rows it read for that code.
  const auto lidas = [&](const std::string& pCodigo) -> std::optional<TLinhasDaFila> {
    if (!pEnviados) return TLinhasDaFila();
    const auto it = pEnviados->find(pCodigo);
    if (it == pEnviados->end()) return std::nullopt;
    return it->second;
  };
  if (pIDTarefa > 0)
    if (const TJSON* successes = Membro(pResposta, "successes");
        successes && successes->is_array()) {
      std::set<std::string> tratados;
      for (const TJSON& s : *successes) {
        const std::string codigo = SemAspas(TextoDe(s));
        const std::optional<TLinhasDaFila> linhas = lidas(codigo);
        if (!linhas) {
          Trace("O código [" + codigo + "] não foi enviado nesta requisição: não confirmado");
          continue;
        }
        if (!tratados.insert(codigo).second) continue;  // a code repeated: acknowledged once
        const TSucessoConfirmado confirmado;            // the line waits for the acknowledgement
        Reconhecer(pTipo, codigo, *linhas);
        // pTomados gathers the codes acknowledged here, so the caller can release the matching
        // entries of its own queue.
        if (pTomados) pTomados->insert(codigo);
        Log(pIDTarefa, true, "Código [" + codigo + "] -> Atualizado com sucesso");
      }
    }

  // 2.2 and 2.3 Grouped by code, walked in the codes' text order.
  struct TGrupoErros {
    std::string Mensagens;
    int Quantidade = 0;
  };
  std::map<std::string, TGrupoErros> grupos;
  if (const TJSON* errors = Membro(pResposta, "errors"); errors && errors->is_array())
    for (const TJSON& e : *errors) {
      const TJSON* c = Membro(e, "erpCodigo");
      const TJSON* m = Membro(e, "message");
      // Errors without erpCodigo group under the empty code. A code longer than 20 characters is
      // cut, so two long codes that share their first 20 characters fall into one group.
      TGrupoErros& g = grupos[Utf8Left(c ? TextoDe(*c) : std::string(), TAMANHO_CODIGO)];
      // Example: two errors for code 7 join as "msg1\r\nmsg2" with Quantidade 2, logged as "Código
      // [7] \r\n2 Ocorrências: \r\nmsg1\r\nmsg2".
      if (g.Quantidade++ > 0) g.Mensagens += CRLF;
      g.Mensagens += m ? TextoDe(*m) : std::string();
      // The cut follows each append, so once the limit is reached, later messages for that code
      // add nothing.
      g.Mensagens = Utf8Left(g.Mensagens, TAMANHO_MENSAGENS);
    }
  for (const auto& [codigo, g] : grupos) {
    const std::string mensagem = g.Quantidade == 1 ? "Código [" + codigo + "] -> " + g.Mensagens
                                                   : "Código [" + codigo + "] " + CRLF +
                                                         std::to_string(g.Quantidade) +
                                                         " Ocorrências: " + CRLF + g.Mensagens;
    // For invoices, a group whose text starts with '*' and whose code this request carried is
    // treated as taken: it is acknowledged and logged as a success with the platform's text. Any
    // other invoice error is logged, and never raised, even without a task.
    if (pTipo == TTrataRepostaTipo::rtNotaFiscal) {
      const std::optional<TLinhasDaFila> linhas = lidas(codigo);
      if (g.Mensagens.starts_with("*") && linhas) {
        const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
        Reconhecer(pTipo, codigo, *linhas);
        if (pTomados) pTomados->insert(codigo);
        Log(pIDTarefa, true, "Código [" + codigo + "] -> " + g.Mensagens);
      } else {
        Log(pIDTarefa, false, mensagem);
      }
      continue;
    }
    // For the other kinds, when there is no task, the first group in code order raises, and the
    // groups after it are neither logged nor raised.
    if (pIDTarefa < 1) throw Exception(Mascarar(mensagem));
    Log(pIDTarefa, false, mensagem);
  }
  return true;
}

// --- the whole-list sends ------------------------------------------------------------------

void TLvREDAD2I::EnviarLista(const std::string& pCaminho, const std::string& pChave, TJSON pItens,
                             const TEnviados& pEnviados, int pIDTarefa, TTrataRepostaTipo pTipo,
                             std::set<std::string>* pTomados) {
  // Each list request carries the store identificador beside the list under pChave. The answer is
  // handled against this request's codes only.
  TJSON corpo = TJSON::object();
  corpo["identificador"] = FIdentificador;
  corpo[pChave] = std::move(pItens);
  TrataResposta(Post(pCaminho, corpo), pIDTarefa, pTipo, &pEnviados, pTomados);
}

void TLvREDAD2I::AtualizarCarteiras(TList<TCarteira>& pLIstaCarteiras, int pIDTarefa) {
  Trace("Inicio - AtualizarCarteiras");
  // An empty list makes no request.
  if (!pLIstaCarteiras.empty()) {
    TJSON itens = TJSON::array();
    TEnviados enviados;
    // Each code goes once, with all the queue rows its entries read, so the whole list fits one
    // request and one acknowledgement per code.
    for (const auto& [c, linhas] : UmPorCodigo(
             pLIstaCarteiras, [](const TCarteira& x) { return x.CARCOD; },
             [](const TCarteira& x) { return x.UpLoja_Id; })) {
      itens.push_back({{"erpCodigo", std::to_string(c->CARCOD)}, {"descricao", c->CARTIPO}});
      JuntarLinhas(enviados, std::to_string(c->CARCOD), linhas);
    }
    EnviarLista("integracao/formadepagamento", "formadepagamentos", std::move(itens), enviados,
                pIDTarefa, TTrataRepostaTipo::rtFormaDePagamento);
  }
  Trace("Fim - AtualizarCarteira");
}

void TLvREDAD2I::AtualizarCondicaoPgto(TList<TVORNCondicaoPgto>& pListaCondicoesPgto,
                                       int pIDTarefa) {
  Trace("Inicio - AtualizarCondicaoDePagamento");
  if (!pListaCondicoesPgto.empty()) {
    TJSON itens = TJSON::array();
    TEnviados enviados;
    for (const auto& [c, linhas] : UmPorCodigo(
             pListaCondicoesPgto, [](const TVORNCondicaoPgto& x) { return x.CNDCOD; },
             [](const TVORNCondicaoPgto& x) { return x.UpLoja_Id; })) {
      TJSON parcelas = TJSON::array();
      if (c->Parcelamento)
        for (const auto& p : *c->Parcelamento)
          parcelas.push_back({{"parcela", std::to_string(p->Parcela)},
                              {"numeroDiasVcto", std::to_string(p->NumeroDiasVcto)},
                              {"porcentagem", p->Porcentagem}});
      // Installment number and days go as strings and the percentage as a number; ativo is the
      // inverse of CNDINATIVO.
      itens.push_back({{"erpCodigo", std::to_string(c->CNDCOD)},
                       {"descricao", c->CNDDESC},
                       {"valorminimo", c->CNDVALMIN},
                       {"ValorDescontoConcedidoEmpresa", c->D5_PORCENT_DESCONTO_EMPRESA},
                       {"ativo", !c->CNDINATIVO},
                       {"parcelamentos", std::move(parcelas)}});
      JuntarLinhas(enviados, std::to_string(c->CNDCOD), linhas);
    }
    EnviarLista("integracao/condicaodepagamento", "condicaodepagamentos", std::move(itens),
                enviados, pIDTarefa, TTrataRepostaTipo::rtCondicaoDePagamento);
  }
  Trace("Fim - AtualizarCondicaoDePagamento");
}

void TLvREDAD2I::AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) {
  Trace("Inicio - AtualizarGrupos");
  if (!pListaGrupos.empty()) {
    TJSON itens = TJSON::array();
    TEnviados enviados;
    for (const auto& [g, linhas] : UmPorCodigo(
             pListaGrupos, [](const TGrupo& x) { return x.GruCod; },
             [](const TGrupo& x) { return x.UpLoja_Id; })) {
      itens.push_back({{"erpCodigo", std::to_string(g->GruCod)},
                       {"descricao", g->GruNome},
                       {"ativo", g->Ativo}});
      JuntarLinhas(enviados, std::to_string(g->GruCod), linhas);
    }
    EnviarLista("integracao/grupo", "grupos", std::move(itens), enviados, pIDTarefa,
                TTrataRepostaTipo::rtGrupo);
  }
  Trace("Fim - AtualizarGrupos");
}

void TLvREDAD2I::AtualizarFabricantes(TList<TVORNFabricante>& pListaFabricantes, int pIDTarefa) {
  Trace("Inicio - AtualizarFabricantes");
  if (!pListaFabricantes.empty()) {
    TJSON itens = TJSON::array();
    TEnviados enviados;
    for (const auto& [f, linhas] : UmPorCodigo(
             pListaFabricantes, [](const TVORNFabricante& x) { return x.FABCOD; },
             [](const TVORNFabricante& x) { return x.UpLoja_Id; })) {
      // Brands are always sent as active.
      itens.push_back(
          {{"erpCodigo", std::to_string(f->FABCOD)}, {"descricao", f->FABNOME}, {"ativo", true}});
      JuntarLinhas(enviados, std::to_string(f->FABCOD), linhas);
    }
    EnviarLista("integracao/marca", "marcas", std::move(itens), enviados, pIDTarefa,
                TTrataRepostaTipo::rtFabricante);
  }
  Trace("Fim - AtualizarFabricantes");
}

void TLvREDAD2I::AutalizarVendedores(TList<TVendedores>& pListaVendedores, int pIDTarefa) {
  Trace("Inicio - AtualizarVededores");
  if (!pListaVendedores.empty()) {
    TJSON itens = TJSON::array();
    TEnviados enviados;
    for (const auto& [v, linhas] : UmPorCodigo(
             pListaVendedores, [](const TVendedores& x) { return x.VENCOD; },
             [](const TVendedores& x) { return x.UpLoja_Id; })) {
      TJSON marcas = TJSON::array();
      // A seller with no manufacturer list is sent with an empty marcas array.
      if (v->ListaDeFabricantes)
        for (const auto& f : *v->ListaDeFabricantes) marcas.push_back(std::to_string(f->FABCOD));
      itens.push_back({{"erpCodigo", std::to_string(v->VENCOD)},
                       {"ativo", v->VENATIVO},
                       {"CPF_CNPJ", v->VENCPF},
                       {"nome", v->VENNOME},
                       {"apelido", v->VENAPELIDO},
                       {"telefone", v->VENTEL1},
                       {"email", v->VENEMAIL},
                       {"marcas", std::move(marcas)}});
      JuntarLinhas(enviados, std::to_string(v->VENCOD), linhas);
    }
    EnviarLista("integracao/vendedor", "vendedores", std::move(itens), enviados, pIDTarefa,
                TTrataRepostaTipo::rtVendedor);
  }
  Trace("Fim - AtualizarVendedores");
}

// --- products, stock, customers and access keys, ten per request ------------------------

namespace {

// Counted in distinct codes, not in queue rows.
constexpr size_t ITENS_POR_REQUISICAO = 10;

constexpr const char* EMAIL_NAO_CONFIGURADO =
    "Falta configurar o campo de email do cliente (CLIEMAIL, CLICONT1EMAIL, CLICONT2EMAIL, "
    "CLICONT3EMAIL ou Deixe emm Branco";

int64_t InteiroDaNota(const std::string& pNota, const std::string& pValor) {
  // A value InteiroSemBrancos rejects raises with the invoice's number, which stops the whole
  // send; batches already posted keep their acknowledgements.
  const std::optional<int32_t> v = InteiroSemBrancos(pValor);
  if (!v) throw Exception("Nota [" + pNota + "]: '" + pValor + "' não é um valor inteiro válido");
  return *v;
}

}  // namespace

template <class T, class FChave, class FLinhas, class F>
void TLvREDAD2I::EnviarEmLotes(TList<T>& pLista, const std::string& pCaminho,
                               const std::string& pChave, int pIDTarefa, TTrataRepostaTipo pTipo,
                               FChave&& pCodigo, FLinhas&& pLinhas, F&& pItem) {
  // A request counts items: each code once, with all its rows.
  const std::vector<TRegistroLido<T>> unicos = UmPorCodigo(pLista, pCodigo, pLinhas);
  // Example: 25 distinct codes give requests of 10, 10 and 5. A raise in one request leaves the
  // later batches unsent.
  for (size_t inicio = 0; inicio < unicos.size(); inicio += ITENS_POR_REQUISICAO) {
    const size_t fim = std::min(unicos.size(), inicio + ITENS_POR_REQUISICAO);
    TJSON itens = TJSON::array();
    TEnviados enviados;
    for (size_t i = inicio; i < fim; ++i) {
      itens.push_back(pItem(*unicos[i].Registro));
      // The key is the same code the item carries as erpCodigo, which lets TrataResposta match the
      // answer's codes to the rows.
      JuntarLinhas(enviados, pCodigo(*unicos[i].Registro), unicos[i].Linhas);
    }
    EnviarLista(pCaminho, pChave, std::move(itens), enviados, pIDTarefa, pTipo);
  }
}

TLvREDAD2I::TJSON TLvREDAD2I::produto_to_json(const TProduto& p) const {
  TJSON j = TJSON::object();
  // 1. to 3.
  j["erpCodigo"] = std::to_string(p.ProCod);
  j["sku"] = p.ProRef;
  j["EAN"] = p.ProOri;
  j["titulo"] = p.ProNome;
  j["UnidadeMedida"] = p.ProUni;
  j["MultiploDeQuantidade"] = p.QTDE_EMB;
  j["UsoRestrito"] = p.B8_USO_PROFISSIONAL;
  j["ativo"] = p.Ativo;
  // A product without a manufacturer or a group sends "0" for it.
  j["marca"] = std::to_string(p.Fabricante ? p.Fabricante->FabCod : 0);
  j["grupo"] = std::to_string(p.Grupo ? p.Grupo->GruCod : 0);
  // 4.
  const double tabelas[] = {p.PROTAB1, p.PROTAB2, p.PROTAB3, p.PROTAB4,  p.PROTAB5,  p.PROTAB6,
                            p.PROTAB7, p.PROTAB8, p.PROTAB9, p.PROTAB10, p.PROTAB11, p.PROTAB12};
  TJSON precos = TJSON::array();
  // Only positive tables go, each numbered by its position. Example: a PROTAB3 of 5.0 alone gives
  // [{"erpCodigo":"3","valor":5.0}].
  for (size_t n = 0; n < std::size(tabelas); ++n)
    if (tabelas[n] > 0)
      precos.push_back({{"erpCodigo", std::to_string(n + 1)}, {"valor", tabelas[n]}});
  j["TabelasPreco"] = std::move(precos);
  // 5. The promotion of quantity 1 is the sale price, the last one when there are several.
  double precoVenda = 0;
  // Example: promotions (quantity 1, 9.9) and (6, 8.5) with Preco 12 give precoDe 12, precoPor 9.9
  // and one promotion of quantity 6. With the flag off, or a quantity-1 price of 0, precoPor is
  // Preco.
  if (Fenviar_valores_promocionais) {
    j["msgPromocional"] = p.Mensagem;
    TJSON promocoes = TJSON::array();
    for (const auto& pp : p.PrecosPromocionais) {
      if (pp.Quantidade == 1)
        precoVenda = pp.Preco;
      else
        promocoes.push_back({{"preco", pp.Preco}, {"quantidade", pp.Quantidade}});
    }
    j["precosPromocionais"] = std::move(promocoes);
  }
  // 6.
  j["precoDe"] = p.Preco;
  j["precoPor"] = precoVenda > 0 ? precoVenda : p.Preco;
  return j;
}

TLvREDAD2I::TJSON TLvREDAD2I::estoque_to_json(const TProduto& p) {
  TJSON j = TJSON::object();
  j["erpCodigo"] = std::to_string(p.ProCod);
  j["estoque"] = p.ProDisp;
  // 2. The earliest free batch still valid today, the ERP's date asked once per product.
  if (p.Lotes && p.Lotes->Count() > 0) {
    // Not const, because the ERP's date is queried, once per product that has batches.
    const TDate hoje = dbDate(FConnectionVORN);
    std::optional<TDate> validade;
    // Blocked batches and batches already expired are skipped; if none is left, the product is
    // sent without a validity date.
    for (const auto& l : *p.Lotes)
      if (!l->LOTEBLOQ && l->DTVALID.Value >= hoje.Value &&
          (!validade || l->DTVALID.Value < validade->Value))
        validade = l->DTVALID;
    if (validade) j["DateDeValidade"] = FormatDateTime("yyyy-mm-dd", *validade);
  }
  return j;
}

TLvREDAD2I::TJSON TLvREDAD2I::cliente_to_json(const TVORNCliente& c) const {
  TJSON j = TJSON::object();
  // 1. to 3.
  j["cnpj"] = c.CliCGC;
  j["erpCodigo"] = std::to_string(c.CliCod);
  j["razaosocial"] = c.CliNome;
  // An empty brand name falls back to the company name.
  j["nomeFantasia"] = c.CliMarca.empty() ? c.CliNome : c.CliMarca;
  // Only situation "B" marks the customer inactive; any other value, empty included, sends it
  // active.
  j["ativo"] = c.CLISIT != "B";
  j["PermiteComprarProdutosRestritos"] = c.A5_PROFISSIONAL;
  j["ramoDeAtividade"] = c.RAMDESC;
  j["inscricaoEstadual"] = c.CLIINS;
  j["telefone"] = c.CLIFONE1;
  // 4.
  if (Fenviar_tabela_de_preco) j["TabelaPreco"] = {{"erpCodigo", c.CLITAB}};
  // 5. and 6.
  j["enderecoFaturamento"] = {{"logradouro", c.CLIEND},
                              {"numeroEndereco", c.CLINR},
                              {"complemento", c.CLICOMPL},
                              {"bairro", c.CLIBAIRRO},
                              {"uf", c.CLIUF},
                              {"cidade", c.CIDNOME},
                              {"cep", c.CLICEP}};
  TJSON outros = TJSON::array();
  // The delivery address goes only when its street, number and complement all differ from the
  // billing ones; one equal field, such as the same number, leaves outrosEnderecos empty.
  if (c.CLIENDENT != c.CLIEND && c.CLINRENT != c.CLINR && c.CLICOMPLENT != c.CLICOMPL)
    outros.push_back({{"logradouro", c.CLIENDENT},
                      {"numeroEndereco", c.CLINRENT},
                      {"complemento", c.CLICOMPLENT},
                      {"bairro", c.CLIBAIENT},
                      {"uf", c.CLIUFENT},
                      {"cidade", c.CIDNOMEENT},
                      {"cep", c.CLICEPENT}});
  j["outrosEnderecos"] = std::move(outros);
  // 7. The setting was checked when the send began.
  const std::string* email = nullptr;
  // The setting, checked in AtualizarClientes, picks the field; an empty setting sends no email
  // member.
  if (FCampoEmailLogin == "CLIEMAIL") email = &c.CLIEMAIL;
  if (FCampoEmailLogin == "CLICONT1EMAIL") email = &c.CLICONT1EMAIL;
  if (FCampoEmailLogin == "CLICONT2EMAIL") email = &c.CLICONT2EMAIL;
  if (FCampoEmailLogin == "CLICONT3EMAIL") email = &c.CLICONT3EMAIL;
  if (email) j["email"] = LowerAscii(Limpa(*email, 0, true));
  // 8. to 12. Repeated link codes are not merged.
  const auto codigos = [](int32_t pProprio, auto&& pOutros) {
    TJSON lista = TJSON::array();
    lista.push_back(std::to_string(pProprio));
    for (int32_t o : pOutros)
      if (o != pProprio) lista.push_back(std::to_string(o));
    return lista;
  };
  // One vector is reused for each list, hence the clear before each fill.
  std::vector<int32_t> v;
  if (Fcliente_enviar_carteira) {
    v.clear();
    if (c.ListaDeCarteiras)
      for (const auto& x : *c.ListaDeCarteiras) v.push_back(x->R2_CARCOD);
    j["formadepagamentos"] = codigos(c.CARCOD, v);
  }
  if (Fcliente_enviar_condpgto) {
    v.clear();
    if (c.ListaDeCondicaoDePagamentos)
      for (const auto& x : *c.ListaDeCondicaoDePagamentos) v.push_back(x->DW_CNDCOD);
    j["condicaodepagamentos"] = codigos(c.CNDCOD, v);
  }
  if (Fcliente_enviar_grupo) {
    TJSON grupos = TJSON::array();
    if (c.ListaDeGrupos)
      for (const auto& x : *c.ListaDeGrupos) grupos.push_back(std::to_string(x->R1_GRUCOD));
    j["grupos"] = std::move(grupos);
  }
  if (Fcliente_enviar_fabricante) {
    TJSON marcas = TJSON::array();
    if (c.ListaDeFabricantes)
      for (const auto& x : *c.ListaDeFabricantes) marcas.push_back(std::to_string(x->FABCOD));
    j["marcas"] = std::move(marcas);
  }
  v.clear();
  // Sellers are always sent, filtered by b7_redad2i, with the customer's own seller first.
  if (c.ListaDeVendedores)
    for (const auto& x : *c.ListaDeVendedores)
      if (x->b7_redad2i) v.push_back(x->VENCOD);
  j["vendedores"] = codigos(c.VenCod, v);
  return j;
}

TLvREDAD2I::TJSON TLvREDAD2I::nota_to_json(const TNotaFi& n) const {
  TJSON j = TJSON::object();
  j["PedidoVendedorId"] = n.b5_lojavirtual_numero;
  j["ERPCodigo"] = n.notanum_display;
  // An invoice without a model goes with Status 2 and only the order and displayed number; every
  // other invoice goes with Status 1 and its number, model, series and key.
  if (n.b_mod.empty()) {
    j["Status"] = 2;
    return j;
  }
  // A number that is not one fails the invoice rather than filing it as 0.
  const std::string numero = n.notanum_display.size() > 1 ? n.notanum_display.substr(1, 8) : "";
  j["Status"] = 1;
  j["StatusPedido"] = FSTATUS_NFE;
  j["Numero"] = InteiroDaNota(n.notanum_display, numero);
  j["Modelo"] = InteiroDaNota(n.notanum_display, n.b_mod);
  j["Serie"] = InteiroDaNota(n.notanum_display, n.b_serie);
  j["ChaveAcesso"] = n.CHNFE;
  j["ValorMercadoria"] = n.pedvalmer;
  j["ValorTotal"] = n.notatot;
  return j;
}

// These helpers convert whole lists in order, without batching or merging codes.
TLvREDAD2I::TJSON TLvREDAD2I::Produtos_to_jsonArray(const TList<TProduto>& pLista) const {
  TJSON a = TJSON::array();
  for (const auto& p : pLista) a.push_back(produto_to_json(*p));
  return a;
}
TLvREDAD2I::TJSON TLvREDAD2I::estoques_to_jsonArray(const TList<TProduto>& pLista) {
  TJSON a = TJSON::array();
  for (const auto& p : pLista) a.push_back(estoque_to_json(*p));
  return a;
}
TLvREDAD2I::TJSON TLvREDAD2I::clientes_to_jsonArray(const TList<TVORNCliente>& pLista) const {
  TJSON a = TJSON::array();
  for (const auto& c : pLista) a.push_back(cliente_to_json(*c));
  return a;
}
TLvREDAD2I::TJSON TLvREDAD2I::notas_to_jsonArray(const TList<TNotaFi>& pLista) const {
  TJSON a = TJSON::array();
  for (const auto& n : pLista) a.push_back(nota_to_json(*n));
  return a;
}

void TLvREDAD2I::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  Trace("Inicio - AtualizarProdutos");
  // Products are keyed by ProCod and acknowledged with the rows from uploja_id.
  EnviarEmLotes(pListaProdutos, "integracao/produto", "produtos", pIDTarefa,
                TTrataRepostaTipo::rtProduto, CodigoDoProduto, LinhasDoProduto,
                [&](const TProduto& p) { return produto_to_json(p); });
  Trace("Fim - AtualizarProdutos");
}

void TLvREDAD2I::AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  Trace("Inicio - AtualizarEstoque");
  // Stock uses the same codes and rows as the product send, at the stock endpoint.
  EnviarEmLotes(pListaProdutos, "integracao/produto/atualizarEstoque", "produtos", pIDTarefa,
                TTrataRepostaTipo::rtEstoque, CodigoDoProduto, LinhasDoProduto,
                [&](const TProduto& p) { return estoque_to_json(p); });
  Trace("Fim - AtualizarEstoque");
}

void TLvREDAD2I::AtualizarClientes(TList<TVORNCliente>& pListaClientes, int pIDTarefa) {
  // An empty list returns before the email setting is checked.
  if (pListaClientes.empty()) return;
  // A wrong setting sends nothing.
  if (!FCampoEmailLogin.empty() && FCampoEmailLogin != "CLIEMAIL" &&
      FCampoEmailLogin != "CLICONT1EMAIL" && FCampoEmailLogin != "CLICONT2EMAIL" &&
      FCampoEmailLogin != "CLICONT3EMAIL")
    throw Exception(EMAIL_NAO_CONFIGURADO);
  // Customers are keyed by CliCod and batched like products.
  EnviarEmLotes(
      pListaClientes, "integracao/cliente", "clientes", pIDTarefa, TTrataRepostaTipo::rtCliente,
      [](const TVORNCliente& c) { return std::to_string(c.CliCod); },
      [](const TVORNCliente& c) { return c.UpLoja_Id; },
      [&](const TVORNCliente& c) { return cliente_to_json(c); });
}

void TLvREDAD2I::AtualizarChaveAcesso(TList<TNotaFi>& pNotas, int pIDTarefa) {
  Trace("Inicio - AtualizarChaveAcesso");
  TNotasDaFila fila(pNotas);
  const std::vector<const TNotaFi*>& notas = fila.Notas();
  // A batch ends at ten invoices or at the first displayed number already in it, which then starts
  // the next batch. Example: numbers A, B, A, C give the requests [A, B] and [A, C].
  for (size_t inicio = 0; inicio < notas.size();) {
    // The platform answers by displayed number: a request holds one invoice of each, and
    // another invoice of that number goes in a later one.
    std::map<std::string, const TNotaFi*> porNumero;
    TJSON itens = TJSON::array();
    TEnviados enviados;
    for (; inicio < notas.size() && porNumero.size() < ITENS_POR_REQUISICAO; ++inicio) {
      const TNotaFi& n = *notas[inicio];
      if (porNumero.contains(n.notanum_display)) break;
      itens.push_back(nota_to_json(n));
      porNumero.emplace(n.notanum_display, &n);
      // Each invoice is acknowledged with the rows the queue releases for it.
      enviados.emplace(n.notanum_display, fila.Liberadas(n));
    }
    std::set<std::string> tomados;
    EnviarLista("integracao/notafiscal", "pedidonotas", std::move(itens), enviados, pIDTarefa,
                TTrataRepostaTipo::rtNotaFiscal, &tomados);
    // Only the numbers the answer acknowledged are marked taken. Every one is a key of enviados,
    // and so of porNumero, which means at() always finds it.
    for (const std::string& numero : tomados) fila.Tomada(*porNumero.at(numero));
  }
  Trace("Fim - AtualizarChaveAcesso");
}
