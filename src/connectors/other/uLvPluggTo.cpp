/*
 * Connects the ERP to the Plugg.To API with a bearer token that every request carries. The
 * constructor reads the base URL from Connection.INI and calls PostTokenPluggTo, so credentials
 * and token exist before any other method runs. The token is reused from a file beside the program
 * while its stored expiry lies ahead; otherwise it comes from the password grant and is written
 * back to that file. Products and stock go as PUT skus/{sku}. Invoice keys are sent per queued
 * note only after GET orders?id= shows the order without a key. Secrets are registered for
 * masking, and log and trace text passes through Mascarar.
 */
#include "connectors/other/uLvPluggTo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "common/uException.h"
#include "common/uFuncoes.h"
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"
#include "common/uIniFile.h"
#include "common/uMascaraSegredos.h"
#include "common/uParada.h"
#include "common/uTextoAscii.h"
#include "common/uUrl.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonUtil.h"
#include "model/uEnvioEmCurso.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uNotasDaFila.h"
#include "model/uProduto.h"
#include "model/uVORNNotaFi.h"

namespace {

using TJSON = TLvPluggTo::TJSON;

// Used when the INI's URL is blank. The constructor then ensures a trailing '/', so paths such as
// "oauth/token" are appended directly.
constexpr const char* URL_PADRAO = "https://api.plugg.to/";
constexpr const char* ARQUIVO_TOKEN = "token_PluggTo.txt";
constexpr const char* FORMATO_VALIDADE = "dd/mm/yyyy hh:nn:ss";
constexpr const char* SEM_STATUS = "Favor configurar o parametro STATUS no Envio da Chave da NFE";

// The value of the first row of that name (rows in PARID order), in any case; "" when none.
std::string Valor(const TDataPacket& pLinhas, const char* pNome) {
  for (const auto& linha : pLinhas.Rows)
    if (SameTextAscii(SemBrancos(linha[0].AsString()), pNome)) return linha[1].AsString();
  return {};
}

TDataPacket Linhas(TDBConnection& pConexao, const char* pSQL) {
  TDBCommand cmd(&pConexao);
  cmd.SetCommandText(pSQL);
  return cmd.ExecuteReader();
}

// The form encoding of application/x-www-form-urlencoded values: the unreserved bytes as
// they are, every other byte percent-encoded ('+' and '&' included).
std::string Form(const std::string& pValor) { return CodificarSegmentoUrl(pValor); }

// "dd/mm/yyyy hh:nn:ss" exactly; nothing for any other text.
std::optional<TDateTime> LerValidade(const std::string& pTexto) {
  const std::string t = SemBrancos(pTexto);
  if (t.size() != 19 || t[2] != '/' || t[5] != '/' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
    return std::nullopt;
  const auto parte = [&](size_t pInicio, size_t pTamanho) -> int {
    int v = 0;
    for (size_t i = pInicio; i < pInicio + pTamanho; ++i) {
      if (t[i] < '0' || t[i] > '9') return -1;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  TDateTimeParts p;
  p.Day = parte(0, 2);
  p.Month = parte(3, 2);
  p.Year = parte(6, 4);
  p.Hour = parte(11, 2);
  p.Minute = parte(14, 2);
  p.Second = parte(17, 2);
  if (p.Day < 0 || p.Month < 0 || p.Year < 0 || !IsValidDate(p.Year, p.Month, p.Day) ||
      p.Hour < 0 || p.Hour > 23 || p.Minute < 0 || p.Minute > 59 || p.Second < 0 || p.Second > 59)
    return std::nullopt;
  return EncodeDateTime(p);
}

// `expires_in` as a whole number of seconds; 0 when missing or not a number.
int64_t Segundos(const TJSON* pValor) {
  if (!pValor) return 0;
  if (pValor->is_number_integer()) return pValor->get<int64_t>();
  if (pValor->is_number_float()) {
    const double v = pValor->get<double>();
    return std::isfinite(v) ? static_cast<int64_t>(v) : 0;
  }
  if (pValor->is_string()) return InteiroSemBrancos(pValor->get<std::string>()).value_or(0);
  return 0;
}

// Strings come back as they are, other values as JSON text, and null or a missing field as "".
std::string TextoDe(const TJSON& pObjeto, const char* pNome) {
  const TJSON* v = TJsonUtil::Campo(pObjeto, pNome);
  if (!v || v->is_null()) return {};
  if (v->is_string()) return v->get<std::string>();
  return TJsonUtil::ToText(*v);
}

// The answer of a request the client reported as failed, when it has one.
struct TResposta {
  long Status = 0;
  std::string Texto;
};

}  // namespace

// Values outside the four cases fall through to "Erro".
const char* NomeResultConsultaPedido(TResultConsultaPedido pResultado) {
  switch (pResultado) {
    case TResultConsultaPedido::PedidoNaoEncontrado: return "PedidoNaoEncontrado";
    case TResultConsultaPedido::PedidoEncontradoSemNota: return "PedidoEncontradoSemNota";
    case TResultConsultaPedido::PedidoEncontradoComNota: return "PedidoEncontradoComNota";
    case TResultConsultaPedido::Erro: return "Erro";
  }
  return "Erro";
}

std::string TLvPluggTo::ArquivoToken() {
  return (std::filesystem::path(ProgramFolder()) / ARQUIVO_TOKEN).string();
}

// The token is fetched here, so missing credentials or a failed token request throw from
// construction.
TLvPluggTo::TLvPluggTo(TDBConnection& pConnectionLojaVirtual, TDBConnection& pConnectionVORN)
    : FConnectionLojaVirtual(pConnectionLojaVirtual), FConnectionVORN(pConnectionVORN) {
  const TIniFile ini((std::filesystem::path(ProgramFolder()) / "Connection.INI").string());
  FURL = SemBrancos(ini.ReadString("PluggTo", "URL"));
  if (FURL.empty()) FURL = URL_PADRAO;
  if (FURL.back() != '/') FURL += '/';
  FHttp = Create_IdHTTP();
  PostTokenPluggTo();
}

TLvPluggTo::~TLvPluggTo() = default;

// Hides the client secret, the password and the token. The token is empty until it is read or
// fetched.
std::string TLvPluggTo::Mascarar(const std::string& pTexto) const {
  return MascararLimitado(pTexto, {FClientSecret, FPassword, FToken});
}

// Bounded before it is masked (Mascarar), and without Debug.txt not masked at all.
void TLvPluggTo::Trace(const std::string& pTexto) const {
  if (DebugAtivo()) DebugTXT(Mascarar(pTexto));
}

void TLvPluggTo::Log(int pIDTarefa, bool pOK, const std::string& pMensagem) {
  GravaLog(FConnectionLojaVirtual, pOK, pIDTarefa, Mascarar(pMensagem));
}

// Clearing first drops the form headers of the token request. Authorization uses the current
// FToken.
void TLvPluggTo::CabecalhosJson(bool pComContentType) {
  FHttp->ClearRequestHeaders();
  FHttp->SetRequestHeader("Accept", "application/json");
  FHttp->SetRequestHeader("Authorization", "Bearer " + FToken);
  if (pComContentType) FHttp->SetRequestHeader("Content-Type", "application/json");
}

// --- the token -----------------------------------------------------------------------------

std::string TLvPluggTo::TokenDoArquivo(TDateTime pAgora) const {
  const std::string arquivo = ArquivoToken();
  struct stat st {};
  if (::stat(arquivo.c_str(), &st) != 0) return {};
  // A token that other accounts can read or change is not trusted: a new one replaces it.
  if (!S_ISREG(st.st_mode) || (st.st_mode & 077) != 0) {
    Trace("Arquivo " + std::string(ARQUIVO_TOKEN) +
          " acessível a outros usuários ou inválido: um novo token será solicitado");
    return {};
  }
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) return {};
  std::string token, validade, linha;
  bool primeira = true;
  while (std::getline(in, linha)) {
    if (primeira && linha.rfind("\xEF\xBB\xBF", 0) == 0) linha.erase(0, 3);
    primeira = false;
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    const size_t igual = linha.find('=');
    if (igual == std::string::npos) continue;
    const std::string nome = SemBrancos(linha.substr(0, igual));
    if (SameTextAscii(nome, "token") && token.empty()) token = linha.substr(igual + 1);
    if (SameTextAscii(nome, "validade") && validade.empty()) validade = linha.substr(igual + 1);
  }
  const std::optional<TDateTime> ate = LerValidade(validade);
  // !(agora < ate) treats an expiry equal to now as expired.
  if (token.empty() || !ate || !(pAgora < *ate)) return {};
  return token;
}

void TLvPluggTo::GravarToken(TDateTime pValidade) const {
  // Written aside and renamed over the old file, so a run reading it at the same moment
  // sees either the old file or the new one, never half of one.
  const std::filesystem::path destino = ArquivoToken();
  std::random_device rd;
  const std::filesystem::path temporario =
      destino.string() + "." + std::to_string(::getpid()) + "-" + std::to_string(rd()) + ".tmp";
  const std::string conteudo =
      "token=" + FToken + "\r\nvalidade=" + FormatDateTime(FORMATO_VALIDADE, pValidade) + "\r\n";
  const auto falha = [&](const std::string& pPasso) {
    const int erro = errno;
    std::error_code ec;
    std::filesystem::remove(temporario, ec);
    throw Exception("Não foi possível gravar o arquivo " + destino.string() + " (" + pPasso +
                    "): " + std::strerror(erro));
  };
  // Mode 0600 satisfies the permission check in TokenDoArquivo on the next run.
  const int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) falha("criação");
  size_t escrito = 0;
  while (escrito < conteudo.size()) {
    const ssize_t n = ::write(fd, conteudo.data() + escrito, conteudo.size() - escrito);
    if (n < 0) {
      // An interrupted write is retried. falha reads errno before removing the temporary file, so
      // the message reports the failing call.
      if (errno == EINTR) continue;
      ::close(fd);
      falha("escrita");
    }
    escrito += static_cast<size_t>(n);
  }
  // fsync before rename, so the renamed file already holds its data.
  if (::fsync(fd) != 0 || ::close(fd) != 0) falha("escrita");
  if (::rename(temporario.c_str(), destino.c_str()) != 0) falha("substituição");
}

void TLvPluggTo::PostTokenPluggTo() {
  // 1.
  const TDataPacket loja =
      Linhas(FConnectionLojaVirtual,
             "Select PARNAME, PARVALUE From PARAMETROS_LOJAS Where IDLoja = 18 and PARID "
             "between 80 and 83 order by PARID");
  // Secrets are registered before any request, so errors raised below are already masked.
  FClientId = Valor(loja, "client_id");
  FClientSecret = Valor(loja, "client_secret");
  FUsername = Valor(loja, "username");
  FPassword = Valor(loja, "password");
  RegistrarSegredo(FClientSecret);
  RegistrarSegredo(FPassword);
  const TDataPacket operacao =
      Linhas(FConnectionLojaVirtual, "Select PARNAME, PARVALUE From PARAMETROS_OPERACAO Where "
                                     "PARID in (3, 8, 37) order by PARID");
  // An empty STATUS is only checked in EnviarNota, when a key has to be sent.
  Fstatus_Download = SemBrancos(Valor(operacao, "STATUS_DOWNLOAD"));
  FStatus_EnvioChave = SemBrancos(Valor(operacao, "STATUS"));

  // 2. and 3.
  FToken.clear();
  // The database clock, not the local one, is used both to check and to compute the expiry.
  const TDateTime agora = FConnectionLojaVirtual.GetCurrentDateTime();
  FToken = TokenDoArquivo(agora);
  if (!FToken.empty()) {
    RegistrarSegredo(FToken);
    return;
  }

  // 4. and 5.
  const std::string corpo =
      "client_id=" + Form(FClientId) + "&client_secret=" + Form(FClientSecret) +
      "&username=" + Form(FUsername) + "&password=" + Form(FPassword) + "&grant_type=password";
  FHttp->ClearRequestHeaders();
  FHttp->SetRequestHeader("Accept", "application/json");
  TResposta r;
  try {
    const THttpResponse h =
        FHttp->Post(FURL + "oauth/token", corpo, "application/x-www-form-urlencoded");
    r = {h.StatusCode, h.Body};
  } catch (const EHttpError& e) {
    // A status error from the client is turned into an answer for the check below. Any other
    // client error is rethrown masked.
    if (e.Kind() != THttpErrorKind::Status) throw Exception(Mascarar(e.what()));
    r = {e.StatusCode(), e.Body()};
  }
  // Only 200 is accepted.
  if (r.Status != 200)
    throw Exception(Mascarar("Erro HTTP " + std::to_string(r.Status) + ": " + r.Texto));

  // 6. A token that cannot be read is no token: nothing is stored.
  const std::optional<TJSON> resposta = [&]() -> std::optional<TJSON> {
    try {
      return TJsonUtil::StringToJson(r.Texto);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }();
  if (!resposta)
    throw Exception("A resposta de oauth/token da Plugg.To não é um objeto JSON: " +
                    Mascarar(MascararLimitado(r.Texto)));
  const TJSON* access = TJsonUtil::Campo(*resposta, "access_token");
  if (!access || !access->is_string() || access->get<std::string>().empty())
    throw Exception("A resposta de oauth/token da Plugg.To não traz o access_token");
  FToken = access->get<std::string>();
  RegistrarSegredo(FToken);
  // Never used, but a later answer may echo it.
  RegistrarSegredo(TJsonUtil::LerCampo(*resposta, "refresh_token"));
  const int64_t segundos = Segundos(TJsonUtil::Campo(*resposta, "expires_in"));
  // Expiry = now + seconds / 86400 days, so 3600 adds 1/24 day. A failure writing the file throws
  // with FToken already set.
  const TDateTime validade(agora.Value + static_cast<double>(segundos) / 86400.0);

  // 7.
  GravarToken(validade);
}

// --- products and stock --------------------------------------------------------------------

void TLvPluggTo::AtualizarProdutos(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  EnviarProdutos(pListaProdutos, TEnvioDeProduto::Cadastro, pIDTarefa);
}

void TLvPluggTo::EnviarProdutos(TList<TProduto>& pListaProdutos, TEnvioDeProduto pEnvio,
                                int pIDTarefa) {
  // An empty list returns before any trace.
  if (pListaProdutos.empty()) return;
  Trace("AtualizarProdutos - Inicio");
  for (const auto& p : pListaProdutos) {
    PararSeSolicitado();
    try {
      // Products whose posse is not taken are skipped. A failure on one product is logged and the
      // loop goes on.
      const TPosseDoProduto posse(*p);
      if (!posse.Tomada()) continue;
      AtualizarProdutoPluggTo(*p, pEnvio, pIDTarefa);
    } catch (const std::exception& e) {
      Log(pIDTarefa, false,
          "Erro ao atualizar Produto [" + p->ProRef + "] [" + p->ProNome + "]: " + CR + e.what());
    }
  }
  Trace("AtualizarProdutos - Fim");
}

void TLvPluggTo::AtualizarEstoque(TList<TProduto>& pListaProdutos, int pIDTarefa) {
  EnviarProdutos(pListaProdutos, TEnvioDeProduto::Estoque, pIDTarefa);
}

void TLvPluggTo::AtualizarProdutoPluggTo(const TProduto& pProduto, TEnvioDeProduto pEnvio,
                                         int pIDTarefa) {
  // cost is sent only when positive. The Content-Type header is left out because Put passes the
  // type itself.
  TJSON corpo = TJSON::object();
  corpo["sku"] = pProduto.ProRef;
  corpo["price"] = pProduto.Preco;
  corpo["quantity"] = pProduto.ProDisp;
  if (pProduto.ProCusto > 0) corpo["cost"] = pProduto.ProCusto;
  CabecalhosJson(false);
  TResposta r;
  try {
    const THttpResponse h = FHttp->Put(FURL + "skus/" + CodificarSegmentoUrl(pProduto.ProRef),
                                       TJsonUtil::ToText(corpo), "application/json");
    r = {h.StatusCode, h.Body};
  } catch (const EHttpError& e) {
    // The platform refuses an update that changes nothing; the product is up to date.
    if (e.Kind() != THttpErrorKind::Status || e.StatusCode() != 400 ||
        e.Body().find("No changes found") == std::string::npos)
      throw Exception(Mascarar(e.what()));
    r = {200, e.Body()};
  }
  Trace("PUT skus/" + pProduto.ProRef + " -> " + std::to_string(r.Status) + " " + r.Texto);
  const std::string produto = "Produto [" + pProduto.ProRef + "] [" + pProduto.ProNome + "]";
  // 200 or 201 marks the product sent in the ERP. Any other status is only logged and the product
  // stays pending.
  if (r.Status == 200 || r.Status == 201) {
    const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
    ProdutoEnviado(pEnvio, pProduto.ProCod, FConnectionVORN, "", FCodigoLoja, pProduto.uploja_id);
    Log(pIDTarefa, true, produto + " atualizado com sucesso");
  } else {
    Log(pIDTarefa, false, produto + " erro ao atualizar");
  }
}

// --- invoice data --------------------------------------------------------------------------

TResultConsultaPedido TLvPluggTo::consultaPedido(const std::string& pIdPedido) {
  // A client error gives Erro. An unreadable body or a missing "result" array leaves
  // PedidoNaoEncontrado. Any element raises the result to PedidoEncontradoSemNota, and any
  // shipment with a non-empty nfe_key to PedidoEncontradoComNota.
  const std::string endereco = FURL + "orders?id=" + CodificarSegmentoUrl(pIdPedido);
  Trace(endereco);
  CabecalhosJson(true);
  TResultConsultaPedido resultado = TResultConsultaPedido::PedidoNaoEncontrado;
  std::string texto;
  try {
    texto = FHttp->Get(endereco).Body;
  } catch (const std::exception& e) {
    Trace("Erro ao consultar o pedido " + pIdPedido + ": " + e.what());
    resultado = TResultConsultaPedido::Erro;
  }
  if (resultado != TResultConsultaPedido::Erro) {
    std::optional<TJSON> resposta;
    try {
      resposta = TJsonUtil::StringToJson(texto);
    } catch (const std::exception&) {
    }
    const TJSON* lista = resposta ? TJsonUtil::Campo(*resposta, "result") : nullptr;
    if (lista && lista->is_array()) {
      Trace(TJsonUtil::ToText(*lista));
      for (const TJSON& elemento : *lista) {
        if (resultado == TResultConsultaPedido::PedidoNaoEncontrado)
          resultado = TResultConsultaPedido::PedidoEncontradoSemNota;
        const TJSON* pedido = TJsonUtil::Campo(elemento, "Order");
        const TJSON* envios = pedido ? TJsonUtil::Campo(*pedido, "shipments") : nullptr;
        if (!envios || !envios->is_array()) continue;
        for (const TJSON& envio : *envios) {
          const std::string chave = TextoDe(envio, "nfe_key");
          if (chave.empty()) continue;
          Trace("nfe_key: " + chave);
          resultado = TResultConsultaPedido::PedidoEncontradoComNota;
        }
      }
    }
  }
  Trace(std::string("Situacao do Pedido: ") + NomeResultConsultaPedido(resultado));
  return resultado;
}

void TLvPluggTo::EnviarNota(const TNotaFi& pNota, TNotasDaFila& pFila, int pIDTarefa) {
  const std::string& id = pNota.b5_lojavirtual_numero;
  const std::string pedido = "Pedido: " + std::to_string(pNota.pednum) + " ID Pedido: " + id;
  // 1. and 2.
  Trace("Consultando pedido: " + id + " da nota: " + pNota.NOTANUM);
  const TResultConsultaPedido resultado = consultaPedido(id);
  // 4. An order that could not be asked for stays queued: the next run asks again.
  if (resultado != TResultConsultaPedido::PedidoEncontradoSemNota) {
    Log(pIDTarefa, false, pedido + " Situacao Encontrada: " + NomeResultConsultaPedido(resultado));
    if (resultado != TResultConsultaPedido::Erro) {
      ChaveAcessoEnviada(pNota.notanum_display, FConnectionVORN, FCodigoLoja,
                         pFila.Liberadas(pNota));
      pFila.Tomada(pNota);
    }
    return;
  }
  // 3.
  if (FStatus_EnvioChave.empty()) throw Exception(SEM_STATUS);
  TJSON corpo = TJSON::object();
  // external is the ERP order number as text. nfe_date always carries the fixed time 08:00 UTC.
  corpo["external"] = std::to_string(pNota.pednum);
  corpo["status"] = FStatus_EnvioChave;
  corpo["shipments"] = TJSON::array(
      {{{"nfe_key", pNota.CHNFE},
        {"nfe_number", pNota.notanum_display},
        {"nfe_serie", pNota.b_serie},
        {"nfe_date", FormatDateTime("yyyy-mm-dd", pNota.notadata) + "T08:00:00.000Z"}}});
  CabecalhosJson(true);
  try {
    FHttp->Put(FURL + "orders/" + CodificarSegmentoUrl(id), TJsonUtil::ToText(corpo),
               "application/json");
  } catch (const std::exception& e) {
    // A failed PUT throws a masked message before anything is marked, so the note stays queued.
    throw Exception(Mascarar(e.what()));
  }
  Trace("Pedido atualizado na Plugg.To");
  {
    const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
    ChaveAcessoEnviada(pNota.notanum_display, FConnectionVORN, FCodigoLoja, pFila.Liberadas(pNota));
    pFila.Tomada(pNota);
    Log(pIDTarefa, true, pedido + " ChNFE: " + pNota.CHNFE);
  }
  Trace("Pedido removido do Up_Loja_Virtual - com sucesso na Plugg.To");
}

// Notes are sent in queue order. An exception from EnviarNota ends the loop for the remaining
// notes.
void TLvPluggTo::AtualizarChaveAcesso(TList<TNotaFi>& pListaNotas, int pIDTarefa) {
  TNotasDaFila fila(pListaNotas);
  for (const TNotaFi* nota : fila.Notas()) {
    PararSeSolicitado();
    EnviarNota(*nota, fila, pIDTarefa);
  }
}
