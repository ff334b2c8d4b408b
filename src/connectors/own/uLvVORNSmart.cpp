/*
 * Sends ERP units, products, stock, groups and manufacturers to the platform's REST API, and
 * records each outcome in the task log and the ERP tables. The constructor reads the store and
 * operation parameters, the issuing company and the order-price rule, then builds one HTTP client
 * with the same headers for every request. Each send builds a JSON body and posts it through
 * Enviar. Enviar keeps the raw answer in FResposta and the parsed envelope in xResp. Products and
 * groups are acknowledged only when a valid answer returns the platform id, and stock only on a
 * valid answer. Item failures are logged with the received body attached, and ContarSemConexao
 * ends a send after three items in a row that found no connection.
 */
#include "connectors/own/uLvVORNSmart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uFuncoes.h"
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"
#include "common/uMascaraSegredos.h"
#include "common/uParada.h"
#include "connectors/own/uVORNSmartFabricante.h"
#include "connectors/own/uVORNSmartGrupo.h"
#include "connectors/own/uVORNSmartProduto.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonEscritor.h"
#include "data/uJsonUtil.h"
#include "model/uEnvioEmCurso.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uInventario.h"
#include "model/uPedido.h"
#include "model/uProduto.h"
#include "model/uVORNFabricante.h"

namespace {

// Relative paths appended to FURL; the constructor makes FURL end in '/', so the join needs no
// separator.
constexpr const char* CAMINHO_PRODUTO = "api/v2/produto/createorupdate";
constexpr const char* CAMINHO_UNIDADES = "api/v2/unidade/createorupdatelist";
constexpr const char* CAMINHO_ESTOQUE = "api/v2/produto/atualizarestoque2";
constexpr const char* CAMINHO_GRUPO = "api/v2/grupoproduto/createorupdate";
constexpr const char* CAMINHO_FABRICANTES = "api/v2/fabricante/createorupdatelist";

// Keys of the twelve price tables, paired by index with the tabelas array built per product: index
// 0 sends PROTAB1 as "proTab1".
constexpr const char* CHAVES_TABELAS[12] = {"proTab1", "proTab2",  "proTab3",  "proTab4",
                                            "proTab5", "proTab6",  "proTab7",  "proTab8",
                                            "proTab9", "proTab10", "proTab11", "proTab12"};

// A valid answer whose Retorno is not the record the ERP stores the platform's id from.
constexpr const char* RETORNO_INESPERADO =
    "A plataforma aceitou, mas o Retorno da resposta não é o cadastro esperado";

// Items in a row whose request found no connection at all before the send gives up.
constexpr int ITENS_SEM_CONEXAO_MAXIMO = 3;
// The {} takes the count of items in a row; the connection error's masked message is appended
// after the trailing space.
constexpr const char* ENVIO_SEM_CONEXAO =
    "Envio interrompido: {} itens seguidos sem conexão com a plataforma. ";

// Bytes of an answer quoted in a message (the log keeps 4000 characters of it). Masking
// looks a little past the cut, so a secret across it is still found.
constexpr size_t TRECHO_MENSAGEM = 4000;
// Used by the stock send: a status error's body is cut to 4000 + 1024 = 5024 bytes before it
// becomes the failure reason.
constexpr size_t MARGEM_MASCARA = 1024;

// Raised by the constructor when parameter 64 is outside 0..12.
constexpr const char* ERRO_PARAMETRO_64 =
    "Favor configurar o parametro IGNORAR_PRECO_PEDIDO_USAR_PRECO_DEFAULT da Operação Receber "
    "Pedido";

// Fixed decimals with '.', rounded on the decimal form as the ERP shows the number; a
// negative zero prints as zero.
std::string Decimais(double pValor, int pCasas) { return FormatarDecimais(pValor, pCasas); }

// "0.######": up to six decimals, trailing zeros and a bare point dropped.
std::string AteSeisDecimais(double pValor) {
  // With six decimals there is always a point, so trimming stops at it at worst: 2.5 gives
  // "2.500000", then "2.5"; 3 gives "3.000000", then "3.", then "3"; 0 gives "0".
  std::string s = Decimais(pValor, 6);
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

const char* TextoBooleano(bool pValor) { return pValor ? "true" : "false"; }

// Replaces each occurrence of one character with a string; products use it to escape quotes in the
// reference and to turn quotes in the name into two apostrophes.
std::string Substituir(const std::string& pTexto, char pDe, const std::string& pPara) {
  std::string s;
  s.reserve(pTexto.size());
  for (char c : pTexto) {
    if (c == pDe)
      s += pPara;
    else
      s += c;
  }
  return s;
}

// Only ASCII a-z are changed; other bytes, UTF-8 accented letters included, pass unchanged, so
// comparisons built on this ignore case for ASCII letters only.
std::string MaiusculasAscii(std::string pTexto) {
  for (char& c : pTexto)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return pTexto;
}

// Case-insensitive match used for parameter names.
bool MesmoNome(const std::string& pA, const std::string& pB) {
  return MaiusculasAscii(pA) == MaiusculasAscii(pB);
}

// A whole number, blanks around it ignored, or 0 for anything else (an empty or missing
// value included).
int InteiroOuZero(const std::string& pTexto) { return InteiroSemBrancos(pTexto).value_or(0); }

// Strict parse: the whole text must be one int32, so "12 " or "" raise, "-7" gives -7, and a value
// past the int32 range raises through result_out_of_range.
int32_t InteiroOuErro(const std::string& pTexto) {
  int32_t v = 0;
  const auto [ptr, ec] = std::from_chars(pTexto.data(), pTexto.data() + pTexto.size(), v);
  if (pTexto.empty() || ec != std::errc() || ptr != pTexto.data() + pTexto.size())
    throw Exception("'" + pTexto + "' não é um valor inteiro válido");
  return v;
}

// Wraps the attachment text in the stream type GravaLog takes.
TStringStream Anexo(const std::string& pTexto) { return TStringStream{pTexto}; }

// The first pBytes of the text at most, not cutting a UTF-8 character.
std::string Inicio(const std::string& pTexto, size_t pBytes) {
  // A text that fits is returned whole.
  if (pTexto.size() <= pBytes) return pTexto;
  size_t corte = pBytes;
  while (corte > 0 && (static_cast<unsigned char>(pTexto[corte]) & 0xC0) == 0x80) --corte;
  return pTexto.substr(0, corte);
}

}  // namespace

// The pointer refers into the error object or into pUltima, so it is only valid while both live;
// callers pass it straight to Log.
const std::string* TLvVORNSmart::Recebida(const std::exception& pErro, const std::string& pUltima) {
  const auto* http = dynamic_cast<const EHttpError*>(&pErro);
  const std::string& corpo = http ? http->Body() : pUltima;
  return corpo.empty() ? nullptr : &corpo;
}

TLvVORNSmart::TLvVORNSmart(TDBConnection& pConnectionLojaVirutal, TDBConnection& pConnectionVORN)
    : FConnectionLojaVirutal(pConnectionLojaVirutal), FConnectionVORN(pConnectionVORN) {
  // 1. The installment-character table.
  CodigoLoja = 10;
  // Characters '1'..'9' map to 1..9, 'A'..'Z' to 10..35, and the 17 extras to 36..52 in their
  // order ('$' is 36, ']' is 52). '0' is absent, so ConverteParcela gives it 1.
  for (int i = 1; i <= 9; ++i) GambiParcela[std::to_string(i)] = i;
  for (char c = 'A'; c <= 'Z'; ++c) GambiParcela[std::string(1, c)] = 10 + (c - 'A');
  const std::string extras = "$@#)+-!?<^>&({}[]";
  for (size_t i = 0; i < extras.size(); ++i)
    GambiParcela[std::string(1, extras[i])] = 36 + static_cast<int>(i);

  // 3. Store parameters together with those of operation 10; the first row of a name wins.
  {
    ICommandPtr cmd = FConnectionLojaVirutal.CreateCommand();
    // A parameter missing from both tables gives an empty string; ENVIAR_CONTAS_RECEBER is true
    // only for an exact "S".
    cmd->SetCommandText(
        " Select PARNAME, PARVALUE From PARAMETROS_LOJAS Where IDLoja = 10 union  Select "
        "PARNAME, PARVALUE FROM PARAMETROS_OPERACAO WHERE IDOPERACAO = 10");
    const TDataPacket linhas = cmd->ExecuteReader();
    auto valor = [&](const std::string& pNome) -> std::string {
      for (const auto& linha : linhas.Rows)
        if (MesmoNome(linha[0].AsString(), pNome)) return linha[1].AsString();
      return {};
    };
    FID_Empresa = valor("ID_EMPRESA");
    FURL = valor("URL");
    FApiKey = valor("APIKEY");
    // The key goes to RegistrarSegredo before the client is built or any line is logged.
    RegistrarSegredo(FApiKey);
    ENVIAR_CONTAS_RECEBER = valor("ENVIAR_CONTAS_RECEBER") == "S";
    // An empty URL becomes "/", so every path still joins.
    if (FURL.empty() || FURL.back() != '/') FURL += '/';
  }

  // 4. There is no COM on this platform.

  // 5. The issuing company.
  {
    ICommandPtr cmd = FConnectionVORN.CreateCommand();
    // Only the first row is read; with no rows the emitter fields stay empty and go empty in every
    // stock body.
    cmd->SetCommandText("Select EMPNOME, EMPCGC, EMPCOD from CadEmp");
    const TDataPacket emp = cmd->ExecuteReader();
    if (!emp.Rows.empty()) {
      cnpjEmitente = SomenteNumero(emp.Value(0, "EMPCGC").AsString());
      RazaoSocialEmitente = emp.Value(0, "EMPNOME").AsString();
      ERPCodigoEmitente = emp.Value(0, "EMPCOD").AsString();
    }
  }

  // 6. The order-price rule; out of range, no task of this store may run.
  {
    ICommandPtr cmd = FConnectionLojaVirutal.CreateCommand();
    cmd->SetCommandText("Select PARVALUE from PARAMETROS_OPERACAO where PARID = 64");
    const TDataPacket par = cmd->ExecuteReader();
    // A missing row or a non-integer value gives 0; blanks around a number are ignored, so " 5 "
    // gives 5.
    FIGNORAR_PRECO_PEDIDO_USAR_PRECO_DEFAULT =
        par.Rows.empty() ? 0 : InteiroOuZero(par.Rows[0][0].AsString());
    if (FIGNORAR_PRECO_PEDIDO_USAR_PRECO_DEFAULT < 0 ||
        FIGNORAR_PRECO_PEDIDO_USAR_PRECO_DEFAULT > 12)
      throw Exception(ERRO_PARAMETRO_64);
  }

  // One client for the run: the headers are the same on every request.
  FHttp = Create_IdHTTP();
  // Set once on the client, so every later Post and Delete carries the key and the company id.
  FHttp->SetRequestHeader("apiKey", FApiKey);
  FHttp->SetRequestHeader("empresaId", FID_Empresa);
  FHttp->SetRequestHeader("Content-Encoding", "utf-8");
  // Decided once for the run: without the file the client does no trace work at all.
  FDebug = DebugAtivo();
  // The callback captures this; the client is a member, so it is destroyed with the connector.
  if (FDebug) FHttp->SetTrace([this](const std::string& pLinha) { Trace(pLinha); });
}

TLvVORNSmart::~TLvVORNSmart() = default;

// Applies to every later request of this connector's client.
void TLvVORNSmart::SetTempoLimite(std::chrono::milliseconds pTempo) { FHttp->SetTimeout(pTempo); }

// Upper-cased first, so "a" and "A" both give 10; a code of more than one character is not in the
// table and gives 1.
int TLvVORNSmart::ConverteParcela(const std::string& pParcela) const {
  const auto it = GambiParcela.find(MaiusculasAscii(pParcela));
  return it == GambiParcela.end() ? 1 : it->second;
}

// Only '"' is removed; backslashes and other characters stay.
std::string TLvVORNSmart::RemoveSujeiraJSON(const std::string& pTexto) {
  std::string s = pTexto;
  s.erase(std::remove(s.begin(), s.end(), '"'), s.end());
  return s;
}

// Masks the API key only.
std::string TLvVORNSmart::Mascarar(const std::string& pTexto) const {
  return MascararSegredos(pTexto, {FApiKey});
}

void TLvVORNSmart::Trace(const std::string& pTexto) const {
  if (!FDebug) return;
  // The connector's mask, then the trace's: where the first changed nothing, the second
  // would not either.
  const std::string mascarado = AnexoLimitado(pTexto);
  // AnexoLimitado may also shorten the text, so any change, not only a masked key, takes the
  // DebugTXT branch.
  if (mascarado == pTexto)
    DebugTXTMascarado(mascarado);
  else
    DebugTXT(mascarado);
}

std::string TLvVORNSmart::Trecho(const std::string& pResposta) const {
  // MascararLimitado gets the limit and the key, so the cut and the mask happen in one call.
  constexpr size_t TRECHO_RESPOSTA = 4000;
  return MascararLimitado(pResposta, {FApiKey}, TRECHO_RESPOSTA);
}

std::string TLvVORNSmart::AnexoLimitado(const std::string& pTexto) const {
  return TextoLimitado(pTexto,
                       [this](std::string_view pParte) { return Mascarar(std::string(pParte)); });
}

// dynamic_cast of a null pointer gives null, so a null pErro also resets the count.
void TLvVORNSmart::ContarSemConexao(const std::exception* pErro, int& pSeguidos) const {
  const auto* http = dynamic_cast<const EHttpError*>(pErro);
  // Any outcome other than a connection failure (an HTTP status error, a parse failure, a database
  // error) resets the run: fail, status error, fail counts 1, 0, 1.
  if (!http || http->Kind() != THttpErrorKind::Connection) {
    pSeguidos = 0;
    return;
  }
  // The third connection failure in a row raises from inside the caller's catch block, so the
  // error leaves the item loop and ends the send.
  if (++pSeguidos >= ITENS_SEM_CONEXAO_MAXIMO)
    throw Exception(fmt::format(ENVIO_SEM_CONEXAO, pSeguidos) + Mascarar(http->Message()));
}

void TLvVORNSmart::Log(int pIDTarefa, bool pOK, const std::string& pMensagem,
                       const std::string* pAnexo, int64_t pUpLojaId) {
  // Wraps the single queue row; 0 is used for lines that belong to no row.
  Log(pIDTarefa, pOK, pMensagem, pAnexo, TLinhasDaFila(pUpLojaId));
}

void TLvVORNSmart::Log(int pIDTarefa, bool pOK, const std::string& pMensagem,
                       const std::string* pAnexo, const TLinhasDaFila& pLinhas) {
  // The stream is always built, empty when no attachment is given, but GravaLog only receives it
  // when pAnexo is set.
  const TStringStream anexo = Anexo(pAnexo ? AnexoLimitado(*pAnexo) : std::string());
  // The log masks the message with this connector's mask and its own, in one pass.
  GravaLog(FConnectionLojaVirutal, FConnectionVORN, pOK, pIDTarefa, pMensagem,
           pAnexo ? &anexo : nullptr, pLinhas, TMascaraMensagem::ConectorELog);
}

// The body is sent as JSON to FURL + pCaminho with the client's fixed headers.
THttpResponse TLvVORNSmart::Post(const std::string& pCaminho, const std::string& pCorpo) {
  return FHttp->Post(FURL + pCaminho, pCorpo, "application/json");
}

void TLvVORNSmart::Apagar(const std::string& pCaminho) {
  Trace(FURL + pCaminho);
  // Cleared before the request, so when Delete raises, FResposta is empty rather than still
  // holding an earlier answer.
  FResposta.clear();
  FResposta = FHttp->Delete(FURL + pCaminho).Body;
  // A refusal in the platform's envelope is no deletion.
  const auto resp = TVORNSmartRespPadrao::Ler(FResposta);
  // An unreadable answer (Ilegivel set) counts as done; only a readable envelope with isValid
  // false raises, with its Mensagem.
  if (resp->Ilegivel.empty() && !resp->isValid) throw Exception(resp->Mensagem);
}

TVORNSmartRespPadrao& TLvVORNSmart::Enviar(const std::string& pCaminho, const std::string& pCorpo) {
  // Cleared first so that, if Post raises, Recebida cannot fall back to an earlier item's answer.
  FResposta.clear();
  FResposta = Post(pCaminho, pCorpo).Body;
  // xResp is replaced on each call, so a reference returned by an earlier Enviar dangles after the
  // next one.
  xResp = TVORNSmartRespPadrao::Ler(FResposta);
  return *xResp;
}

// --- products ---------------------------------------------------------------------------

void TLvVORNSmart::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  // An empty list returns before the stop check, the log line and the unit send.
  if (pListaProdutos.empty()) return;
  // A stop that came while the list was read: no unit request, no list line.
  PararSeSolicitado();

  // 1.
  Log(pIDTarefa, true,
      "Lista com [" + std::to_string(pListaProdutos.size()) + "] produtos para enviar", nullptr, 0);

  // 2. The units of the list, each read once.
  TObjectList<TVORNSmartUnidade> unidades;
  {
    // One command, reused with a new UNDCOD parameter for each unit read.
    TDBCommand cmd(&FConnectionVORN);
    cmd.SetCommandText("Select UNDCOD, UNDNOME, CASADEC, D1_ID from CADUND where UNDCOD = :UNDCOD");
    // Duplicates are detected by exact Sigla. A code with no CADUND row is skipped silently; its
    // products then send an empty unidadeId.
    auto juntar = [&](const std::string& pSigla) {
      for (const auto& u : unidades)
        if (u->Sigla == pSigla) return;
      cmd.SetParam("UNDCOD", pSigla);
      const TDataPacket und = cmd.ExecuteReader();
      if (und.Rows.empty()) return;
      auto u = std::make_unique<TVORNSmartUnidade>();
      u->ERPCodigo = und.Value(0, "D1_ID").AsString();
      u->Descricao = und.Value(0, "UNDNOME").AsString();
      u->Sigla = und.Value(0, "UNDCOD").AsString();
      u->QuantidadeDecimais = und.Value(0, "CASADEC").AsInteger();
      unidades.Add(std::move(u));
    };
    // Main units first, then packaging units, so the unit list follows that order.
    for (const auto& p : pListaProdutos) juntar(p->ProUni);
    for (const auto& p : pListaProdutos)
      if (!p->PROUND2.empty()) juntar(p->PROUND2);
  }

  // 3. The whole send ends when the units fail.
  try {
    // A unit send that raises is rethrown masked and no product is sent. An invalid answer only
    // logs and returns, and the products still go.
    RunInTransaction(FConnectionVORN, [&] { AtualizarUnidades(unidades, pIDTarefa); });
  } catch (const std::exception& e) {
    throw Exception(Mascarar(e.what()));
  }

  // 4. The store ids of the units, as the unit send left them.
  std::map<std::string, std::string> idUnidade;  // upper-cased UNDCOD -> D1_LOJA_ID
  {
    ICommandPtr cmd = FConnectionVORN.CreateCommand();
    // Reread after the unit send, so D1_LOJA_ID holds the ids AtualizarUnidades just wrote.
    cmd->SetCommandText("Select * From CadUnd");
    const TDataPacket und = cmd->ExecuteReader();
    const int undcod = und.IndexOf("UNDCOD"), lojaId = und.IndexOf("D1_LOJA_ID");
    // The columns are found by name, since the query selects every column.
    if (undcod < 0 || lojaId < 0) throw Exception("CADUND sem as colunas UNDCOD e D1_LOJA_ID");
    // emplace keeps the first row when two codes differ only in case.
    for (const auto& linha : und.Rows)
      idUnidade.emplace(MaiusculasAscii(linha[static_cast<size_t>(undcod)].AsString()),
                        linha[static_cast<size_t>(lojaId)].AsString());
  }
  auto lojaIdDe = [&](const std::string& pSigla) -> const std::string* {
    const auto it = idUnidade.find(MaiusculasAscii(pSigla));
    return it == idUnidade.end() ? nullptr : &it->second;
  };

  // 5 to 9, one product after the other.
  int semConexao = 0;
  for (const auto& p : pListaProdutos) {
    PararSeSolicitado();
    try {
      const TPosseDoProduto posse(*p);
      // A product whose posse is not Tomada is skipped with no log line.
      if (!posse.Tomada()) continue;
      const std::string referencia = Substituir(p->ProRef, '"', "\\\"");
      const std::string* unidade = lojaIdDe(p->ProUni);
      // A packaging unit is used only when PROUND2 is set and has a store id. Otherwise the
      // packaging id falls back to the unit's id and the quantity per package sends 0.
      const std::string* embalagem = p->PROUND2.empty() ? nullptr : lojaIdDe(p->PROUND2);
      const std::string unidadeId = unidade ? *unidade : std::string();
      const std::string embalagemId = embalagem ? *embalagem : unidadeId;
      const double porEmbalagem = embalagem ? p->QTDE_EMB : 0.0;

      // Written token by token, in the keys' order: no JSON value is built for it.
      TJsonEscritor corpo;
      // Every value, numbers included, is written as a JSON string.
      const auto campo = [&](const char* pChave, std::string_view pValor) {
        corpo.Chave(pChave).Texto(pValor);
      };
      corpo.AbrirObjeto();
      campo("erpCodigo", std::to_string(p->ProCod));
      campo("descricao", Substituir(p->ProNome, '"', "''"));
      campo("referencia", referencia);
      campo("codigoBarra", p->ProOri);
      corpo.Chave("venderApenasNoMultiploDaEmbalagem").Booleano(false);
      campo("mensagemAlerta", p->B8_MSG_ALERTA);
      campo("CST_ICMS", p->b8_i5_cod_cst_icms);
      // Decimals differ per field: stock 6, minimum 3, prices 2, promotional quantity 4.
      campo("saldoEmEstoque", Decimais(p->ProDisp, 6));
      campo("fabricanteId", p->Fabricante ? p->Fabricante->C1_Loja_Id : std::string());
      campo("grupoProdutoId", p->Grupo ? p->Grupo->B9_LOJA_ID_STRING : std::string());
      campo("estoqueMinimo", Decimais(p->PROMIN, 3));
      const double tabelas[12] = {p->PROTAB1, p->PROTAB2,  p->PROTAB3,  p->PROTAB4,
                                  p->PROTAB5, p->PROTAB6,  p->PROTAB7,  p->PROTAB8,
                                  p->PROTAB9, p->PROTAB10, p->PROTAB11, p->PROTAB12};
      for (int i = 0; i < 12; ++i) campo(CHAVES_TABELAS[i], Decimais(tabelas[i], 2));
      corpo.Chave("precosPromocionais").AbrirLista();
      for (const TPrecoPromocao& pp : p->PrecosPromocionais) {
        corpo.AbrirObjeto();
        campo("preco", Decimais(pp.Preco, 2));
        campo("quantidade", Decimais(pp.Quantidade, 4));
        corpo.FecharObjeto();
      }
      corpo.FecharLista();
      campo("mensagemPromocional", p->Mensagem);
      campo("unidadeEmbalagemId", embalagemId);
      campo("quantidadePorEmbalagem", Decimais(porEmbalagem, 3));
      campo("unidadeId", unidadeId);
      campo("usoProfissional", TextoBooleano(p->B8_USO_PROFISSIONAL));
      // Active only when the product is available and not blocked.
      campo("ativo", TextoBooleano(p->Disponivel && !p->Bloqueado));
      corpo.FecharObjeto();
      const std::string& texto = corpo.Resultado();

      // The check spares building the concatenated text; Trace would test FDebug again.
      if (FDebug) {
        Trace(texto);
        Trace(FURL + CAMINHO_PRODUTO + " -> " + texto);
      }
      const TVORNSmartRespPadrao& resp = Enviar(CAMINHO_PRODUTO, texto);
      // Any request that returned resets the counter, even when its answer is a refusal.
      semConexao = 0;
      // Acknowledged only with the product's id on the platform.
      std::unique_ptr<TVORNSmartProduto> produto;
      // The answer must be valid and its Retorno an object before a product record is filled.
      if (resp.isValid && resp.RetornoObjeto()) {
        // Read from the value the envelope parsed: the answer is parsed once.
        produto = std::make_unique<TVORNSmartProduto>();
        TJsonUtil::FillRecord(resp.RetornoValor, *produto, TVORNSmartProduto::ClassInfo());
      }
      // Without a non-empty Id nothing is acknowledged; CadastroEnviado stores that Id for the
      // product.
      if (produto && !produto->Id.empty()) {
        Log(pIDTarefa, true,
            "Produto [" + produto->Referencia + "] [" + produto->Descricao +
                "] Atualizado com sucesso",
            nullptr, p->uploja_id);
        CadastroEnviado(p->ProCod, FConnectionVORN, produto->Id, CodigoLoja, p->uploja_id);
      } else {
        // Reason: the envelope's Motivo for a refusal, RETORNO_INESPERADO for a valid answer
        // without the record. The raw answer is attached.
        Log(pIDTarefa, false,
            "Produto [" + p->ProRef + "] [" + p->ProNome + "] " +
                (resp.isValid ? RETORNO_INESPERADO : resp.Motivo()),
            &FResposta, p->uploja_id);
      }
    } catch (const std::exception& e) {
      // Any item failure lands here, from taking the product through CadastroEnviado, and is
      // logged with the error's body or the last answer, then counted.
      Log(pIDTarefa, false,
          "Erro no produto [" + p->ProRef + "] [" + p->ProNome + "] -> " + e.what(),
          Recebida(e, FResposta), p->uploja_id);
      ContarSemConexao(&e, semConexao);
    }
  }
}

void TLvVORNSmart::AtualizarUnidades(TObjectList<TVORNSmartUnidade>& pListaUnidades,
                                     int pIDTarefa) {
  // All units go in one body.
  const std::string corpo = TJsonUtil::ToText(TJsonUtil::ListToJSONArray(pListaUnidades));
  const TVORNSmartRespPadrao& resp = Enviar(CAMINHO_UNIDADES, corpo);
  // Logged with the sent body as attachment whether the answer is valid or not, under row 0.
  Log(pIDTarefa, resp.isValid, resp.Motivo(), &corpo, 0);
  // A refusal stores no ids and does not raise.
  if (!resp.isValid) return;
  const auto devolvidas = TJsonUtil::ParceToListObject<TVORNSmartUnidade>(resp.Retorno);
  TDBCommand cmd(&FConnectionVORN);
  cmd.SetCommandText("Update CADUND set D1_LOJA_ID = :ID where D1_ID = :D1_ID");
  for (const auto& u : *devolvidas) {
    // Returned units without an Id are skipped; the update finds the ERP unit by ERPCodigo as
    // D1_ID.
    if (u->Id.empty()) continue;
    cmd.SetParam("ID", u->Id);
    cmd.SetParam("D1_ID", u->ERPCodigo);
    cmd.ExecuteCommand();
  }
}

// --- stock ------------------------------------------------------------------------------

void TLvVORNSmart::AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  int semConexao = 0;
  for (const auto& p : pListaProdutos) {
    PararSeSolicitado();
    const std::string item = "Produto: [" + p->ProRef + "] [" + p->ProNome + "] -> ";
    std::optional<TPosseDoProduto> posse;
    try {
      // Taken inside try so a failure to take the product logs that item and moves on; optional
      // lets the posse outlive the try block.
      posse.emplace(*p);
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, item + e.what(), nullptr, p->uploja_id);
      continue;
    }
    if (!posse->Tomada()) continue;
    // 1.
    TJSONValue corpo = TJSONValue::object();
    corpo["ERPCodigo"] = std::to_string(p->ProCod);
    corpo["Emitente"] = {{"cnpj", cnpjEmitente},
                         {"RazaoSocial", RazaoSocialEmitente},
                         {"ERPCodigo", ERPCodigoEmitente}};
    // Lots go only for variable lot control; a null Lotes list sends an empty array.
    if (p->TipoControleLote == TControleLote::clVariavel) {
      TJSONValue lotes = TJSONValue::array();
      if (p->Lotes)
        for (const auto& l : *p->Lotes) {
          TJSONValue lote = TJSONValue::object();
          lote["lote"] = l->LOTE;
          lote["validade"] = FormatDateTime("yyyy-mm-dd", l->DTVALID);
          lote["Bloqueado"] = TextoBooleano(l->LOTEBLOQ);
          lote["MensagemBloqueio"] = l->MOTIVO_BLOQUEIO;
          // A manufacturing date is sent only when its Value is above 0.
          if (l->DTFABRIC.Value > 0)
            lote["DataFabricacao"] = FormatDateTime("yyyy-mm-dd", l->DTFABRIC);
          lote["Volumes"] = std::to_string(l->QTDVOL);
          lote["Endereco"] = l->ENDERECO;
          // Quantities use the "0.######" form, 2.5 as "2.5".
          lote["Quantidade"] = AteSeisDecimais(l->QTDE);
          lotes.push_back(std::move(lote));
        }
      corpo["lotes"] = std::move(lotes);
    }
    corpo["estoqueMinimo"] = AteSeisDecimais(p->PROMIN);
    corpo["Propend"] = AteSeisDecimais(p->ProPend);
    corpo["Proatu"] = AteSeisDecimais(p->ProAtu);
    corpo["SaldoEstoque"] = AteSeisDecimais(p->ProDisp);
    const std::string texto = TJsonUtil::ToText(corpo);

    // 2.
    Trace(std::string(CAMINHO_ESTOQUE) + " - JSON -> " + texto);
    try {
      const TVORNSmartRespPadrao& resp = Enviar(CAMINHO_ESTOQUE, texto);
      semConexao = 0;
      if (resp.isValid) {
        const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
        EstoqueEnviado(p->ProCod, FConnectionVORN, CodigoLoja, p->uploja_id);
        Log(pIDTarefa, true,
            "Produto referência [" + p->ProRef + "], estoque atualizado com sucesso", nullptr,
            p->uploja_id);
      } else {
        Log(pIDTarefa, false, item + resp.Motivo(), &FResposta, p->uploja_id);
      }
    } catch (const std::exception& e) {
      // Any failure fails its item, a lost connection or time-out included; only several
      // items in a row without any connection end the send.
      const auto* http = dynamic_cast<const EHttpError*>(&e);
      // For an HTTP status error the answer body, cut to 5024 bytes at a character boundary, is
      // the reason. Any other error uses what().
      const std::string motivo = http && http->Kind() == THttpErrorKind::Status
                                     ? Inicio(http->Body(), TRECHO_MENSAGEM + MARGEM_MASCARA)
                                     : std::string(e.what());
      Log(pIDTarefa, false, item + motivo, Recebida(e, FResposta), p->uploja_id);
      ContarSemConexao(&e, semConexao);
    }
  }
}

// --- groups -----------------------------------------------------------------------------

void TLvVORNSmart::AtualizarGrupos(TList<TGrupo>& pListaGrupos, int pIDTarefa) {
  const std::string total = std::to_string(pListaGrupos.size());
  int n = 0;
  int semConexao = 0;
  for (const auto& g : pListaGrupos) {
    PararSeSolicitado();
    // Counted before the try, so a failed group still takes its number: the third of ten logs
    // "3/10".
    const std::string contagem = std::to_string(++n) + "/" + total;
    try {
      TJSONValue corpo = TJSONValue::object();
      corpo["ERPCodigo"] = std::to_string(g->GruCod);
      corpo["ativo"] = TextoBooleano(g->Ativo);
      corpo["tabelasPreco"] = g->B9_TABELAS_PRECO;
      corpo["descricao"] = g->GruNome;
      const std::string texto = TJsonUtil::ToText(corpo);
      Trace(FURL + CAMINHO_GRUPO + " -> " + texto);
      const TVORNSmartRespPadrao& resp = Enviar(CAMINHO_GRUPO, texto);
      semConexao = 0;
      // Acknowledged only with the group's id on the platform, which the products carry.
      std::unique_ptr<TVORNSmartGrupo> grupo;
      // Unlike products, the group is parsed again from the Retorno text.
      if (resp.isValid && resp.RetornoObjeto())
        grupo = TJsonUtil::ParseToObject<TVORNSmartGrupo>(resp.Retorno);
      if (grupo && !grupo->Id.empty()) {
        Log(pIDTarefa, true, "Grupo " + contagem + " [" + g->GruNome + "] atualizado com sucesso",
            &FResposta, g->UpLoja_Id);
        // GrupoEnviado stores the platform id that products later send as grupoProdutoId.
        GrupoEnviado(g->GruCod, FConnectionVORN, grupo->Id, CodigoLoja, g->UpLoja_Id);
      } else {
        Log(pIDTarefa, false,
            "Erro ao grupo " + contagem + " [" + g->GruNome + "]" + CR +
                (resp.isValid ? RETORNO_INESPERADO : resp.Motivo()),
            &FResposta, g->UpLoja_Id);
      }
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, "Erro ao atualizar grupo " + g->GruNome + CR + e.what(),
          Recebida(e, FResposta), g->UpLoja_Id);
      ContarSemConexao(&e, semConexao);
    }
  }
}

// --- manufacturers ----------------------------------------------------------------------

void TLvVORNSmart::AtualizarFabricantes(TList<TVORNFabricante>& pListaFabricantes, int pIDTarefa) {
  if (pListaFabricantes.empty()) return;

  // 1.
  TObjectList<TVORNSmartFabricante> lista;
  std::map<int32_t, TLinhasDaFila> lidasPorCodigo;  // FABCOD -> the queue rows read for it
  // One entry per FABCOD, paired with every queue row read for it, so a manufacturer queued twice
  // is sent once.
  const std::vector<TRegistroLido<TVORNFabricante>> fabricantes = UmPorCodigo(
      pListaFabricantes, [](const TVORNFabricante& x) { return x.FABCOD; },
      [](const TVORNFabricante& x) { return x.UpLoja_Id; });
  for (const auto& [f, linhas] : fabricantes) {
    auto v = std::make_unique<TVORNSmartFabricante>();
    v->ERPCodigo = std::to_string(f->FABCOD);
    v->NomeFantasia = f->FABNOME;
    v->TabelasPreco = f->C1_TABELAS_PRECO;
    // Active only when it is marked for the web and not blocked for sale.
    v->Ativo = f->C1_ENVIAR_WEB && !f->BLOQVEN;
    lista.Add(std::move(v));
    // Lets a returned code be checked against what was sent and acknowledged with all its rows.
    lidasPorCodigo.emplace(f->FABCOD, linhas);
  }
  // What the platform answered for and the ERP acknowledged is never logged failed.
  std::set<int32_t> confirmados;
  // Fails each manufacturer not yet confirmed, with all of its rows, so a failure after some
  // acknowledgements only fails the rest.
  auto falharPendentes = [&](const std::string& pMotivo, const std::string* pAnexo) {
    for (const auto& [f, linhas] : fabricantes)
      if (!confirmados.contains(f->FABCOD))
        Log(pIDTarefa, false, "Erro no fabricante " + f->FABNOME + CR + pMotivo, pAnexo, linhas);
  };

  try {
    // 2.
    const std::string texto = TJsonUtil::ToText(TJsonUtil::ListToJSONArray(lista));
    Trace(FURL + CAMINHO_FABRICANTES + " -> " + texto);
    const TVORNSmartRespPadrao& resp = Enviar(CAMINHO_FABRICANTES, texto);
    // A refusal, or a valid answer whose Retorno is not a list, fails every manufacturer with the
    // answer attached.
    if (!resp.isValid || !resp.RetornoLista()) {
      // 5.
      falharPendentes(resp.isValid ? RETORNO_INESPERADO : resp.Motivo(), &FResposta);
      return;
    }
    // 4. Only the rows this run read are acknowledged.
    Log(pIDTarefa, true, resp.Mensagem, &FResposta, 0);
    const auto devolvidos = TJsonUtil::ParceToListObject<TVORNSmartFabricante>(resp.Retorno);
    for (const auto& f : *devolvidos) {
      // A returned code that is not an integer raises, and the catch fails every manufacturer
      // still unconfirmed.
      const int32_t fabcod = InteiroOuErro(f->ERPCodigo);
      const auto lida = lidasPorCodigo.find(fabcod);
      // A code that was not sent is only traced, never logged or acknowledged.
      if (lida == lidasPorCodigo.end()) {
        Trace("O Retorno da plataforma traz o ERPCodigo [" + f->ERPCodigo +
              "], que não foi enviado: não confirmado");
        continue;
      }
      if (confirmados.contains(fabcod)) continue;  // returned twice: acknowledged once
      const TSucessoConfirmado confirmado;         // the line waits for the acknowledgement
      FabricanteEnviado(fabcod, FConnectionVORN, f->Id, CodigoLoja, lida->second);
      // Inserted after FabricanteEnviado, so if that raises the code stays pending and gets a
      // failure line.
      confirmados.insert(fabcod);
      // The success line uses the UpLoja_Id of the returned object, not the rows that were read.
      Log(pIDTarefa, true, "Fabricante [" + f->NomeFantasia + "] atualizado com sucesso", nullptr,
          f->UpLoja_Id);
    }
  } catch (const std::exception& e) {
    // 3., or a failure while reading a valid answer.
    falharPendentes(e.what(), Recebida(e, FResposta));
  }
}
