// The Tray REST store's invoices: each attached to its store order, then the order's status.
#include <charconv>
#include <cstdint>
#include <optional>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uParada.h"
#include "common/uUrl.h"
#include "connectors/tray/uLvTrayAPI.h"
#include "data/uJsonEscritor.h"
#include "data/uJsonUtil.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uVORNNotaFi.h"

namespace {

// Compared with each text in the "causes" array of a failed answer. A 400 that carries it is taken
// to mean the order already holds an invoice.
constexpr const char* JA_ANEXADA = "This value has already been taken.";

// Parses through InteiroSemBrancos, which gives 32 bits, and widens the result to 64 bits. A text
// it rejects raises an Exception quoting that text, and AtualizarNotas catches it for this invoice
// alone.
int64_t InteiroDaNota(const std::string& pValor) {
  const std::optional<int32_t> v = InteiroSemBrancos(pValor);
  if (!v) throw Exception("'" + pValor + "' não é um valor inteiro válido");
  return *v;
}

// Accepts only a text that from_chars consumes whole. "", "12a", "+5" and values beyond int64_t
// give none, while "-7" parses.
std::optional<int64_t> Inteiro64(const std::string& pTexto) {
  int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(pTexto.data(), pTexto.data() + pTexto.size(), v);
  if (pTexto.empty() || ec != std::errc() || ptr != pTexto.data() + pTexto.size())
    return std::nullopt;
  return v;
}

}  // namespace

// Builds the invoice body as one JSON object, with number, series and value written as JSON
// strings. A number or series that is not an integer raises before anything is sent.
std::string TLvTrayAPI::GetNotaToPayLoad(const TNotaFi& n) {
  // Drops the first character and keeps up to eight after it: "N00012345" gives "00012345", which
  // goes out as "12345". A display of one character or none gives "".
  const std::string numero = n.notanum_display.size() > 1 ? n.notanum_display.substr(1, 8) : "";
  TJsonEscritor j;
  j.AbrirObjeto();
  j.Chave("issue_date").Texto(FormatDateTime("yyyy-mm-dd", n.notadata));
  j.Chave("number").Texto(std::to_string(InteiroDaNota(numero)));
  j.Chave("serie").Texto(std::to_string(InteiroDaNota(n.b_serie)));
  // Two decimals with '.', whatever the locale, as a JSON string.
  j.Chave("value").Texto(TJsonEscritor().Numero(n.notatot, 2).Resultado());
  j.Chave("key").Texto(n.CHNFE);
  j.Chave("xml_danfe").Texto(n.XML_NFE);
  j.FecharObjeto();
  return j.Resultado();
}

// The base class runs first. Then each invoice is handled on its own, and each continue below
// moves to the next invoice without stopping the batch.
void TLvTrayAPI::AtualizarNotas(TList<TNotaFi>& pNotas, int pIDTarefa) {
  TLvAbstrata::AtualizarNotas(pNotas, pIDTarefa);
  for (const auto& item : pNotas) {
    PararSeSolicitado();
    const TNotaFi& n = *item;
    const std::string nota = "Nota [" + n.notanum_display + "]";
    // Acknowledges the invoice through NotaFiEnviado. It runs only on step 1, on the two answers
    // of step 4 taken as settled, and on success.
    const auto reconhecer = [&] {
      NotaFiEnviado(n.NOTANUM, "", FConnectionVORN, CodigoLoja, n.notanum_display, n.UpLoja_Id);
    };
    // 1.
    if (n.b5_lojavirtual_numero.empty()) {
      // An invoice with no store order number is acknowledged without any request.
      reconhecer();
      continue;
    }
    // 2. A number that is not one fails this invoice alone.
    std::string corpo;
    try {
      corpo = GetNotaToPayLoad(n);
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, nota + " -> " + e.what(), n.UpLoja_Id);
      continue;
    }
    // 3.
    if (SemBrancos(n.XML_NFE).empty()) {
      Log(pIDTarefa, false, nota + " sem XML", n.UpLoja_Id, &corpo);
      continue;
    }
    // 4. and 5. Only a request that got no answer at all ends the send.
    const std::string endereco =
        Endereco("orders/" + CodificarSegmentoUrl(n.b5_lojavirtual_numero) + "/invoices", "");
    DebugTXT("POST " + endereco + CR + corpo);
    // An exception here leaves the loop and ends the whole send. An HTTP error comes back in
    // ErroHttp instead.
    const TTransmissao t = Transmitir("POST", endereco, &corpo, {});
    const TJSON resposta = TJsonUtil::Parse(t.Texto);
    if (!t.ErroHttp.empty()) {
      bool jaAnexada = false;
      // Any element of "causes" equal to JA_ANEXADA marks the invoice as already attached. A
      // missing or non-array "causes" leaves it false.
      if (const TJSON* causas = TJsonUtil::Campo(resposta, "causes"); causas && causas->is_array())
        for (const TJSON& c : *causas) jaAnexada = jaAnexada || (c.is_string() && c == JA_ANEXADA);
      // Both settled cases are acknowledged yet logged as failures, so the line still shows what
      // the store answered.
      if (t.Status == 400 && jaAnexada) {
        reconhecer();
        Log(pIDTarefa, false, nota + " este pedido já consta uma nota anexada", n.UpLoja_Id,
            &corpo);
      } else if (t.Status == 404 && TJsonUtil::LerCampo(resposta, "name") == "Not Found") {
        reconhecer();
        Log(pIDTarefa, false, nota + " -> Pedido nao localizado na base da Tray", n.UpLoja_Id,
            &corpo);
      } else {
        // Any other HTTP error is only logged, and the invoice stays unacknowledged.
        Log(pIDTarefa, false, nota + " -> " + t.ErroHttp, n.UpLoja_Id, &corpo);
      }
      continue;
    }
    // 6.
    const std::string codigo = TJsonUtil::LerCampo(resposta, "code");
    // A reply counts only with a "code" of "200" or "201". Any other body is logged whole and the
    // invoice is not acknowledged.
    if (!resposta.is_object() || (codigo != "200" && codigo != "201")) {
      Log(pIDTarefa, false, nota + " -> " + t.Texto, n.UpLoja_Id, &corpo);
      continue;
    }
    {
      const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
      reconhecer();
      Log(pIDTarefa, true, nota + " enviada com sucesso", n.UpLoja_Id, &corpo);
    }
    // 7.
    try {
      // The order number is parsed only now, after the acknowledgement, so a bad one fails the
      // status change alone.
      const std::optional<int64_t> numero = Inteiro64(n.b5_lojavirtual_numero);
      if (!numero)
        throw Exception("'" + n.b5_lojavirtual_numero + "' não é um valor inteiro válido");
      // status_faturamento holds a status name, which TLvTrayAPI::MudarSituacaoPedido resolves to
      // an id before the PUT.
      MudarSituacaoPedido(*numero, status_faturamento, "");
    } catch (const std::exception& e) {
      // A failed status change is logged, and the invoice stays acknowledged.
      Log(pIDTarefa, false,
          "Atualizando Status para [" + status_faturamento + "]-> " + nota + " -> " + e.what(),
          n.UpLoja_Id, &corpo);
    }
  }
}
