/*
 * Sends the ERP's groups, products, stock and customer users to the Marvek store as JSON and
 * clears the matching queue rows only for the codes the answer lists as taken. The constructor
 * must run first: it reads the company code from CadEmp and the key and URL of store 16. Each
 * Atualizar method reduces its list to one record per code through UmPorCodigo, then EnviarEmLotes
 * cuts that into batches and Enviar wraps each batch under its key. Post sends the batch with the
 * key in the query and returns the parsed answer. TrataResposta then acknowledges the codes taken
 * through Reconhecer and logs or raises the errors, so a raise at any step ends the remaining
 * batches.
 */
#include "connectors/other/uLvMarvek.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "common/uCharset.h"
#include "common/uException.h"
#include "common/uFuncoes.h"
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"
#include "common/uMascaraSegredos.h"
#include "common/uTextoAscii.h"
#include "common/uUrl.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonUtil.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uProduto.h"
#include "model/uUsuario.h"

namespace {

using TJSON = TLvMarvek::TJSON;
using TTipo = TLvMarvek::TTrataRepostaTipo;

constexpr const char* CRLF = "\r\n";
// Each request waits 20 ms before it is built and sent.
constexpr auto PAUSA_ANTES_DO_POST = std::chrono::milliseconds(20);
// Limits used when grouping errors: a code is cut to 20 characters and a group's joined messages
// to 3000.
constexpr size_t TAMANHO_CODIGO = 20;
constexpr size_t TAMANHO_MENSAGENS = 3000;
constexpr const char* CAMINHO_ESTOQUE = "Produto/Estoque";

constexpr const char* SEM_EMPRESA =
    "A tabela CadEmp não tem o código da empresa (EMPCOD), que a loja Marvek envia em cada "
    "registro";

// Removes every double quote, so a code that arrives as "12" with quotes becomes 12.
std::string SemAspas(std::string pTexto) {
  std::erase(pTexto, '"');
  return pTexto;
}

// A value's text: a string's content, else its JSON text (a number's digits).
std::string TextoDe(const TJSON& pValor) {
  if (pValor.is_string()) return pValor.get<std::string>();
  return TJsonUtil::ToText(pValor);
}

// A missing field gives an empty string, so errors without erpCodigo all group under the empty
// code.
std::string TextoDoCampo(const TJSON& pObjeto, const char* pNome) {
  const TJSON* v = TJsonUtil::Campo(pObjeto, pNome);
  return v ? TextoDe(*v) : std::string();
}

// A missing "success" counts as true.
bool Aceito(const TJSON& pResposta) {
  // A success that is present but not a boolean also counts as accepted; only an explicit false is
  // a refusal.
  const TJSON* success = TJsonUtil::Campo(pResposta, "success");
  return !success || !success->is_boolean() || success->get<bool>();
}

// The refusal: its message, then the key and value of each detail unless "data" is null.
std::string MensagemDeRecusa(const TJSON& pResposta) {
  std::string m = SemAspas(TextoDoCampo(pResposta, "message"));
  const TJSON* data = TJsonUtil::Campo(pResposta, "data");
  // A data that is not null but not an array adds only the line break and no details.
  if (data && !data->is_null()) {
    m += CRLF;
    if (data->is_array())
      for (const TJSON& d : *data)
        m += TextoDoCampo(d, "key") + ": " + TextoDoCampo(d, "value") + CRLF;
  }
  return m;
}

std::optional<int64_t> Inteiro(const std::string& pTexto) {
  int64_t v = 0;
  // The whole text must parse: "0042" gives 42, while "12a", "" and a value beyond int64 give no
  // value, because of the end-pointer check, the emptiness check and the error code.
  const auto [ptr, ec] = std::from_chars(pTexto.data(), pTexto.data() + pTexto.size(), v);
  if (pTexto.empty() || ec != std::errc() || ptr != pTexto.data() + pTexto.size())
    return std::nullopt;
  return v;
}

int64_t CodigoInteiro(const std::string& pCodigo) {
  const std::optional<int64_t> v = Inteiro(pCodigo);
  if (!v) throw Exception("'" + pCodigo + "' não é um valor inteiro válido");
  return *v;
}

void JuntarLinhas(TLvMarvek::TEnviados& pEnviados, int64_t pCodigo,
                  const TLinhasDaFila& pUpLojaId) {
  // operator[] creates the code's entry on first use, and Adicionar puts this record's queue rows
  // into it.
  pEnviados[pCodigo].Adicionar(pUpLojaId);
}

int32_t CodigoDoProduto(const TProduto& p) { return p.ProCod; }
int32_t LinhasDoProduto(const TProduto& p) { return p.uploja_id; }

// A negative or zero availability is sent as 0; for example -3 becomes 0.
double Estoque(double pProDisp) { return pProDisp > 0 ? pProDisp : 0.0; }

}  // namespace

TLvMarvek::TLvMarvek(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : FConnectionLojaVirtual(pConnectionLojaVirutal), FConnectionVORN(pConnectionVORN) {
  {
    TDBCommand cmd(&FConnectionVORN);
    cmd.SetCommandText("Select EMPCOD from CadEmp");
    const TDataPacket empresas = cmd.ExecuteReader();
    // Only the first CadEmp row is read; if it is missing or null, construction raises.
    if (empresas.Rows.empty() || empresas.Rows[0][0].IsNull()) throw Exception(SEM_EMPRESA);
    FERPCodigoEmitente = empresas.Rows[0][0].AsInteger();
  }
  TDBCommand cmd(&FConnectionLojaVirtual);
  // Rows are read in PARID order, and the flags keep the first API_KEY and the first url, so any
  // later duplicates are ignored.
  cmd.SetCommandText(
      " Select PARNAME, PARVALUE From PARAMETROS_LOJAS Where IDLoja = 16 order by PARID");
  bool temChave = false, temUrl = false;
  for (const auto& row : cmd.ExecuteReader().Rows) {
    const std::string nome = row[0].AsString();
    if (!temChave && SameTextAscii(nome, "API_KEY")) {
      FApiKey = row[1].AsString();
      temChave = true;
    } else if (!temUrl && SameTextAscii(nome, "url")) {
      FUrl = row[1].AsString();
      temUrl = true;
    }
  }
  // Ensures the URL ends with a slash so that paths can be appended; an empty URL becomes "/".
  if (FUrl.empty() || FUrl.back() != '/') FUrl += '/';
  // Registering the key lets the tracing mask it wherever it appears.
  RegistrarSegredo(FApiKey);
}

std::string TLvMarvek::Mascarar(const std::string& pTexto) const {
  return MascararLimitado(pTexto, {FApiKey});
}

// The key is a registered secret: DebugTXT masks it, and bounds a huge answer before it
// masks, so each entry costs what a small one does.
void TLvMarvek::Trace(const std::string& pTexto) const { DebugTXT(pTexto); }

void TLvMarvek::Log(int pIDTarefa, bool pOK, const std::string& pMensagem) {
  // The message is masked before it is written to the store log.
  GravaLog(FConnectionLojaVirtual, pOK, pIDTarefa, Mascarar(pMensagem));
}

// --- the request ---------------------------------------------------------------------------

TLvMarvek::TJSON TLvMarvek::Post(const std::string& pCaminho, const TJSON& pCorpo) {
  // 1. The key travels in the query only, encoded; the trace shows it masked.
  Trace("Inicio Post -> " + pCaminho);
  const std::string corpo = TJsonUtil::ToText(pCorpo);
  // The key is encoded as a URL segment so that reserved characters survive in the query.
  const std::string endereco = FUrl + pCaminho + "?key=" + CodificarSegmentoUrl(FApiKey);
  Trace(endereco + " ->  " + corpo);
  // 2. and 3. Every request has a client of its own.
  std::this_thread::sleep_for(PAUSA_ANTES_DO_POST);
  // A fresh client is created for each request, so no connection state carries over between
  // batches.
  const std::unique_ptr<THttpClient> http = Create_IdHTTP();
  long status = 0;
  std::string texto;
  try {
    // The stock path is sent with PUT; every other path is sent with POST.
    const THttpResponse r = pCaminho == CAMINHO_ESTOQUE
                                ? http->Put(endereco, corpo, "application/json")
                                : http->Post(endereco, corpo, "application/json");
    status = r.StatusCode;
    texto = r.Body;
  } catch (const EHttpError& e) {
    // 4.
    if (e.Kind() != THttpErrorKind::Status || e.Body().empty()) throw Exception(Mascarar(e.what()));
    Trace("HTTPError - LResultCode -> " + std::to_string(e.StatusCode()));
    Trace("HTTPError - LResultString -> " + e.Body());
    Trace("Ex.Message -> " + std::string(e.what()));
    const TJSON envelope = TJsonUtil::Parse(e.Body());
    // A status error whose body is a refusal envelope raises with the refusal's message and
    // details.
    if (envelope.is_object() && !Aceito(envelope))
      throw Exception(Mascarar(MensagemDeRecusa(envelope)));
    // Any other error body falls through to the status check below, which raises with that body
    // unless the status is 200.
    status = e.StatusCode();
    texto = e.Body();
  }
  // 5.
  Trace("LResultCode -> " + std::to_string(status));
  Trace("LResultString -> " + texto);
  // Any status other than 200 raises with the masked body.
  if (status != 200) throw Exception(Mascarar(texto));
  TJSON resposta = TJsonUtil::Parse(texto);
  if (!resposta.is_object())
    throw Exception("A resposta da loja Marvek não é um objeto JSON: " + Mascarar(texto));
  // 6.
  Trace("Fim Post -> " + pCaminho);
  return resposta;
}

// --- the answer ----------------------------------------------------------------------------

void TLvMarvek::Reconhecer(TTrataRepostaTipo pTipo, int64_t pCodigo,
                           const TLinhasDaFila& pUpLojaId) {
  switch (pTipo) {
    case TTipo::rtProduto:
      CadastroEnviado(pCodigo, FConnectionVORN, "", CodigoLoja, pUpLojaId);
      break;
    case TTipo::rtUsuario: UsuarioEnviado(pCodigo, FConnectionVORN, CodigoLoja, pUpLojaId); break;
    case TTipo::rtGrupo: GrupoEnviado(pCodigo, FConnectionVORN, "", CodigoLoja, pUpLojaId); break;
    case TTipo::rtEstoque: EstoqueEnviado(pCodigo, FConnectionVORN, CodigoLoja, pUpLojaId); break;
    // An answer of kind rtError acknowledges nothing.
    case TTipo::rtError: break;
  }
}

bool TLvMarvek::TrataResposta(const TJSON& pResposta, int pIDTarefa, TTrataRepostaTipo pTipo,
                              const TEnviados* pEnviados) {
  // 1.
  if (!Aceito(pResposta)) {
    const std::string m = MensagemDeRecusa(pResposta);
    // Without a task (an id below 1) a refusal raises; with a task it is logged and false is
    // returned.
    if (pIDTarefa < 1) throw Exception(Mascarar(m));
    Log(pIDTarefa, false, m);
    return false;
  }

  // 2. Only codes this request carried, and the queue rows it read for them: a code the
  // answer names wrongly must not delete changes never sent.
  if (pIDTarefa > 0)
    if (const TJSON* successes = TJsonUtil::Campo(pResposta, "successes");
        successes && successes->is_array()) {
      std::set<int64_t> tratados;
      for (const TJSON& s : *successes) {
        const std::string texto = SemAspas(TextoDe(s));
        // A code that is not an integer raises here, ending this answer's handling; codes
        // acknowledged before it stay acknowledged.
        const int64_t codigo = CodigoInteiro(texto);
        TLinhasDaFila linhas;
        if (pEnviados) {
          const auto it = pEnviados->find(codigo);
          // A listed code the request did not carry is skipped. With pEnviados null, every code is
          // taken and acknowledged with an empty set of rows.
          if (it == pEnviados->end()) {
            Trace("O código [" + texto + "] não foi enviado nesta requisição: não confirmado");
            continue;
          }
          linhas = it->second;
        }
        // A second success for the same code neither acknowledges nor logs again.
        if (!tratados.insert(codigo).second) continue;  // a code repeated: acknowledged once
        const TSucessoConfirmado confirmado;            // the line waits for the acknowledgement
        Reconhecer(pTipo, codigo, linhas);
        Log(pIDTarefa, true, "Código [" + texto + "] -> Atualizado com sucesso");
      }
    }

  // 3. and 4. Grouped by code, walked in the codes' text order.
  struct TErros {
    std::string Mensagens;
    int Quantidade = 0;
  };
  std::map<std::string, TErros> grupos;
  if (const TJSON* errors = TJsonUtil::Campo(pResposta, "errors"); errors && errors->is_array())
    for (const TJSON& e : *errors) {
      // Errors are grouped by their cut code. For example, two errors for code 15 end up in one
      // group with a count of 2 and their messages joined by CRLF.
      TErros& g = grupos[Utf8Left(TextoDoCampo(e, "erpCodigo"), TAMANHO_CODIGO)];
      if (g.Quantidade++ > 0) g.Mensagens += CRLF;
      // The cap is applied again after each append, so a group never exceeds 3000 characters.
      g.Mensagens = Utf8Left(g.Mensagens + TextoDoCampo(e, "message"), TAMANHO_MENSAGENS);
    }
  for (const auto& [codigo, g] : grupos) {
    // One error gives "Código [15] -> msg". Three errors give the code, a line break, "3
    // Ocorrências:", a line break and the joined messages.
    const std::string mensagem = g.Quantidade == 1 ? "Código [" + codigo + "] -> " + g.Mensagens
                                                   : "Código [" + codigo + "] " + CRLF +
                                                         std::to_string(g.Quantidade) +
                                                         " Ocorrências: " + CRLF + g.Mensagens;
    // Without a task, the first group in the map's string order raises ("10" sorts before "9"), so
    // later groups are neither logged nor raised.
    if (pIDTarefa < 1) throw Exception(Mascarar(mensagem));
    Log(pIDTarefa, false, mensagem);
  }
  // 5.
  return true;
}

// --- the sends -----------------------------------------------------------------------------

void TLvMarvek::Enviar(const std::string& pCaminho, const std::string& pChave, TJSON pItens,
                       const TEnviados& pEnviados, int pIDTarefa, TTrataRepostaTipo pTipo) {
  // The body is a single object whose key holds the item array, for example {"produtos":[...]}.
  TJSON corpo = TJSON::object();
  corpo[pChave] = std::move(pItens);
  // The boolean result is discarded, so only a raise from Post or TrataResposta stops the batches
  // that follow.
  TrataResposta(Post(pCaminho, corpo), pIDTarefa, pTipo, &pEnviados);
}

template <class T, class FChave, class FLinhas, class F>
void TLvMarvek::EnviarEmLotes(TList<T>& pLista, const std::string& pCaminho,
                              const std::string& pChave, int pIDTarefa, TTrataRepostaTipo pTipo,
                              FChave&& pCodigo, FLinhas&& pLinhas, F&& pItem) {
  // A batch counts items: each code once, with all its rows.
  const std::vector<TRegistroLido<T>> unicos = UmPorCodigo(pLista, pCodigo, pLinhas);
  // The batch size is taken from FQtdRegParaEnviar: with 20 and 45 unique codes, items 0–19, 20–39
  // and 40–44 go out as three requests.
  const size_t lote = static_cast<size_t>(FQtdRegParaEnviar);
  for (size_t inicio = 0; inicio < unicos.size(); inicio += lote) {
    const size_t fim = std::min(unicos.size(), inicio + lote);
    TJSON itens = TJSON::array();
    TEnviados enviados;
    for (size_t i = inicio; i < fim; ++i) {
      auto [item, codigo] = pItem(*unicos[i].Registro);
      itens.push_back(std::move(item));
      // An item without a whole-number code is still sent, but it records no rows, so it is never
      // acknowledged.
      if (codigo) JuntarLinhas(enviados, *codigo, unicos[i].Linhas);
    }
    Enviar(pCaminho, pChave, std::move(itens), enviados, pIDTarefa, pTipo);
  }
}

void TLvMarvek::AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) {
  Trace("Inicio - AtualizarGrupos");
  // An empty list sends nothing. Otherwise every group goes out in one request with no batching.
  if (!pListaGrupos.empty()) {
    TJSON itens = TJSON::array();
    TEnviados enviados;
    for (const auto& [g, linhas] : UmPorCodigo(
             pListaGrupos, [](const TGrupo& x) { return x.GruCod; },
             [](const TGrupo& x) { return x.UpLoja_Id; })) {
      itens.push_back({{"erpCodigoEmpresa", std::to_string(FERPCodigoEmitente)},
                       {"erpCodigo", std::to_string(g->GruCod)},
                       {"descricao", g->GruNome},
                       {"ativo", g->Ativo}});
      JuntarLinhas(enviados, g->GruCod, linhas);
    }
    Enviar("Colecao", "colecoes", std::move(itens), enviados, pIDTarefa, TTipo::rtGrupo);
  }
  Trace("Fim - AtualizarGrupos");
}

void TLvMarvek::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  Trace("Inicio - AtualizarProduto");
  EnviarEmLotes(pListaProdutos, "Produto", "produtos", pIDTarefa, TTipo::rtProduto, CodigoDoProduto,
                LinhasDoProduto, [&](const TProduto& p) {
                  TJSON j = {{"erpCodigoEmpresa", std::to_string(FERPCodigoEmitente)},
                             {"erpCodigo", std::to_string(p.ProCod)},
                             {"referencia", p.ProRef},
                             {"descricao", p.ProNome},
                             {"erpCodigoColecao", std::to_string(p.Grupo ? p.Grupo->GruCod : 0)},
                             {"estoque", Estoque(p.ProDisp)},
                             {"ativo", p.Disponivel},
                             {"previsao", p.PrevisaoDeEntrega},
                             {"observacoes", p.Mensagem}};
                  return std::pair{std::move(j), std::optional<int64_t>(p.ProCod)};
                });
  Trace("Fim - AtualizarProduto");
}

void TLvMarvek::AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  Trace("Inicio - AtualizarEstoque");
  EnviarEmLotes(pListaProdutos, CAMINHO_ESTOQUE, "produtos", pIDTarefa, TTipo::rtEstoque,
                CodigoDoProduto, LinhasDoProduto, [&](const TProduto& p) {
                  TJSON j = {{"erpCodigoEmpresa", std::to_string(FERPCodigoEmitente)},
                             {"erpCodigo", std::to_string(p.ProCod)},
                             {"estoque", Estoque(p.ProDisp)}};
                  return std::pair{std::move(j), std::optional<int64_t>(p.ProCod)};
                });
  Trace("Fim - AtualizarEstoque");
}

void TLvMarvek::AtualizarUsuario(TList<TUsuario>& pListaUsuario, int pIDTarefa) {
  Trace("Inicio - AtualizarUsuarios");
  // Senha holds the customer code (the store-user operation puts it there); a taken user's
  // customer rows read with it go.
  EnviarEmLotes(
      pListaUsuario, "Cliente", "clientes", pIDTarefa, TTipo::rtUsuario,
      [](const TUsuario& u) { return u.Senha; },
      [](const TUsuario& u) -> const TLinhasDaFila& { return u.LinhasDaFila; },
      [&](const TUsuario& u) {
        TJSON j = {{"erpCodigoEmpresa", std::to_string(FERPCodigoEmitente)},
                   {"razaoSocial", u.Nome},
                   {"erpCodigo", u.Senha},
                   {"cpf_CNPJ", u.Login},
                   {"ativo", u.Ativo}};
        return std::pair{std::move(j), Inteiro(u.Senha)};
      });
  Trace("Fim - AtualizarUsuarios");
}
