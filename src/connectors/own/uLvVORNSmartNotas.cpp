// The VORNSmart invoices: each queued invoice sent, replaced or deleted, and the check
// that queues what the platform or the ERP lacks.
#include <cmath>
#include <optional>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "common/uDateTime.h"
#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"
#include "common/uParada.h"
#include "common/uTextoAscii.h"
#include "common/uUrl.h"
#include "connectors/own/uLvVORNSmart.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonEscritor.h"
#include "data/uJsonUtil.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uVORNNotaFi.h"
#include "model/uVORNNotaPro.h"

namespace {

// Each path is appended to FURL. The delete and check paths end in a slash, so the invoice id or
// the issuer's CNPJ can follow as one encoded segment.
constexpr const char* CAMINHO_NOTA = "api/v2/notafiscal/createorupdate";
constexpr const char* CAMINHO_APAGAR_NOTA = "api/v2/notafiscal/";
constexpr const char* CAMINHO_CONFERIR = "api/v2/notafiscal/conferir/";

// "0.00#######": two decimals at least, nine at most, trailing zeros beyond the second
// dropped.
std::string QuantidadeNota(double pValor) {
  // Rounding to nine places and adding 0.0 turn a negative zero into a plain one, and the zero
  // test prints it as 0.0, so it never shows as -0.00. Example: 1.5 formats as 1.500000000 and
  // loses zeros down to 1.50. 3 gives 3.00. 2.1234567891 rounds to 2.123456789 and keeps all nine
  // digits.
  const double v = detail::ArredondarDecimal(pValor, 9) + 0.0;
  std::string s = fmt::format("{:.9f}", v == 0 ? 0.0 : v);
  // The loop stops at the point plus two digits, so the second decimal survives even when it is
  // zero.
  const size_t ponto = s.find('.');
  while (s.size() > ponto + 3 && s.back() == '0') s.pop_back();
  return s;
}

// A platform value read as the ERP's text: a string as it is, a number by its digits.
std::string TextoDoValor(const TJSONValue& pObjeto, const char* pChave) {
  return TJsonUtil::LerCampo(pObjeto, pChave);
}

}  // namespace

// --- sending -------------------------------------------------------------------------------

void TLvVORNSmart::AtualizarNotas(TList<TNotaFi>& pNotas, int pIDTarefa) {
  // Each invoice is handled on its own. A failure is logged against its queue row and the loop
  // goes on to the next invoice, with PararSeSolicitado checked before each one.
  for (const auto& item : pNotas) {
    PararSeSolicitado();
    const TNotaFi& n = *item;
    // The action is upper-cased first, so a lower-case u, i or d is treated like its capital.
    const std::string acao = UpperAscii(n.ACAO);
    const std::string numero = n.notanum_display;
    if (acao == "U" || acao == "I") {
      // 1.
      TJsonEscritor w;
      w.AbrirObjeto();
      // pedidoId is sent only when the invoice came from a store order and that order belongs to
      // this store; otherwise the key is left out of the body.
      if (!n.b5_lojavirtual_numero.empty() && n.B5_AK_ID == CodigoLoja)
        w.Chave("pedidoId").Texto(PedidoNaPlataforma(n.b5_lojavirtual_numero));
      w.Chave("clienteId").Texto(n.A5_loja_id);
      w.Chave("PedidoNoERP").Texto(std::to_string(n.pednum));
      w.Chave("NumeroDocumento").Texto(numero);
      w.Chave("Modelo").Texto(n.b_mod);
      w.Chave("Serie").Texto(n.b_serie);
      w.Chave("dataEmissao").Texto(FormatDateTime("yyyy-mm-dd", n.notadata));
      w.Chave("ValorMercadoria").Numero(n.pedvalmer, 2);
      w.Chave("ValorContabil").Numero(n.notatot, 2);
      w.Chave("Emitente")
          .AbrirObjeto()
          .Chave("cnpj")
          .Texto(cnpjEmitente)
          .Chave("RazaoSocial")
          .Texto(RazaoSocialEmitente)
          .Chave("ERPCodigo")
          .Texto(ERPCodigoEmitente)
          .FecharObjeto();
      w.Chave("itens").AbrirLista();
      if (n.Itens)
        for (const auto& p : *n.Itens) {
          w.AbrirObjeto();
          w.Chave("sequencia").Numero(p->notaseq, 0);
          w.Chave("produto")
              .AbrirObjeto()
              .Chave("ERPCodigo")
              .Texto(std::to_string(p->procod))
              .FecharObjeto();
          // The quantity goes in raw, as QuantidadeNota formats it, so it keeps up to nine
          // decimals. Every money value goes through Numero with two decimals.
          w.Chave("quantidade").Bruto(QuantidadeNota(p->proqtd));
          w.Chave("precoUnitario").Numero(p->provalor, 2);
          w.Chave("ValorMercadoria").Numero(p->protot, 2);
          w.Chave("ValorIpi").Numero(p->ipi_vipi, 2);
          w.Chave("ValorST").Numero(p->icms_subsvalor, 2);
          w.Chave("ValorDespesa").Numero(p->rateio_despesa, 2);
          w.Chave("ValorIpiNaoTributado").Numero(p->ipi_naotrib, 2);
          w.Chave("ValorFrete").Numero(p->rateio_frete, 2);
          w.Chave("ValorSeguro").Numero(p->rateio_seguro, 2);
          w.Chave("ValorDesoneracao").Numero(p->desconto_suframa, 2);
          w.Chave("ReservaTecnica").Numero(p->reserva_tecnica, 2);
          w.Chave("ValorDesconto").Numero(p->rateio_desconto, 2);
          w.Chave("ValorContabil").Numero(p->vl_total_item, 2);
          // The invoice's salesperson is repeated on every item. supervisorId is written only for
          // items that carry one.
          w.Chave("vendedorId").Texto(n.b7_lojavirtual_id);
          if (!p->b7_lojavirtual_id.empty()) w.Chave("supervisorId").Texto(p->b7_lojavirtual_id);
          w.Chave("Tipo").Texto(std::to_string(p->TipoMovimento));
          w.Chave("CFOP").AbrirObjeto().Chave("codigo").Texto(p->natope).FecharObjeto();
          w.FecharObjeto();
        }
      w.FecharLista().FecharObjeto();
      Trace("JSON Envia Nota");
      Trace(w.Resultado());
      Trace("FIM DO JSON EnviaNoata");
      Trace(FURL + CAMINHO_NOTA);
      const std::string rotulo = "Tabela: [NOTAFI] - Número: [" + numero + "] --> ";
      try {
        const TVORNSmartRespPadrao& resp = Enviar(CAMINHO_NOTA, w.Resultado());
        // An answer that is not the expected envelope is turned into an exception, so it is logged
        // below together with what was received.
        if (!resp.Ilegivel.empty()) throw Exception(resp.Ilegivel);
        // A refusal logs the platform's message and skips NotaFiEnviado, so this queue row is not
        // acknowledged.
        if (!resp.isValid) {
          Log(pIDTarefa, false, "Nota [" + numero + "] -> " + resp.Mensagem, &FResposta,
              n.UpLoja_Id);
          continue;
        }
        // An empty id would clear the one the ERP holds: not acknowledged.
        const std::optional<TJSONValue> retorno = TJsonUtil::StringToJson(resp.Retorno);
        const std::string id = retorno ? TJsonUtil::LerCampo(*retorno, "id") : std::string();
        if (id.empty()) throw Exception("O Retorno da plataforma não traz o id da nota");
        const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
        // The returned id is handed to NotaFiEnviado together with the invoice's number and its
        // queue row.
        NotaFiEnviado(n.NOTANUM, id, FConnectionVORN, CodigoLoja, numero, n.UpLoja_Id);
        Log(pIDTarefa, true, "Nota [" + numero + "] enviada com sucesso", &FResposta, n.UpLoja_Id);
      } catch (const std::exception& e) {
        Log(pIDTarefa, false, rotulo + e.what(), Recebida(e, FResposta), n.UpLoja_Id);
      }
    } else if (acao == "D") {
      // 2. A deletion the check queued names the platform's invoice by its id; the row read
      // is its only one.
      if (n.A3_LOJA_ID.empty()) {
        // Without a platform id there is nothing to delete remotely. The row is acknowledged with
        // an empty id, and no request is made.
        NotaFiEnviado(n.NOTANUM, "", FConnectionVORN, CodigoLoja, numero, n.UpLoja_Id);
        continue;
      }
      // If Apagar throws, NotaFiEnviado is never reached, and the error is logged with what the
      // platform returned.
      try {
        Apagar(CAMINHO_APAGAR_NOTA + CodificarSegmentoUrl(n.A3_LOJA_ID));
        const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
        NotaFiEnviado(n.NOTANUM, "", FConnectionVORN, CodigoLoja, numero, n.UpLoja_Id);
        Log(pIDTarefa, true, "Nota [" + numero + "] excluida com sucesso", nullptr, n.UpLoja_Id);
      } catch (const std::exception& e) {
        Log(pIDTarefa, false, "Erro ao tentar excluir a nota [" + numero + "] --> " + e.what(),
            Recebida(e, FResposta), n.UpLoja_Id);
      }
    } else {
      // 3.
      Log(pIDTarefa, false,
          "Operação [" + n.ACAO + "] desconhecida verifique a tabel up_lojavirtual", nullptr,
          n.UpLoja_Id);
    }
  }
}

// --- the check -----------------------------------------------------------------------------

void TLvVORNSmart::ConferirNotasFiscais(TList<TNotaFi>& pNotas, int pIDTarefa) {
  // With no ERP invoices in the list nothing is requested at all, so platform invoices that are
  // missing from the ERP are not looked for either.
  if (pNotas.empty()) return;

  // 1. and 2.
  int dias = 0;
  {
    TDBCommand cmd(&FConnectionLojaVirutal);
    cmd.SetCommandText("Select PARNAME, PARVALUE FROM PARAMETROS_OPERACAO WHERE PARID = 36");
    const TDataPacket r = cmd.ExecuteReader();
    // The period's length in days comes from the parameter's value. A missing row, or a value that
    // is not a whole number, gives 0, so the period is the current date alone.
    if (!r.Rows.empty()) dias = InteiroSemBrancos(r.Value(0, "PARVALUE").AsString()).value_or(0);
  }
  const TDate fim = FConnectionVORN.getCurrentDate();
  // The period counts back from the database's current date. With 7 days, inicio is seven days
  // before fim.
  const TDate inicio(fim.Value - dias);
  TJsonEscritor periodo;
  periodo.AbrirObjeto()
      .Chave("inicio")
      .Texto(FormatDateTime("yyyy-mm-dd", inicio))
      .Chave("fim")
      .Texto(FormatDateTime("yyyy-mm-dd", fim))
      .FecharObjeto();

  // 3. and 4.
  const std::string caminho = CAMINHO_CONFERIR + CodificarSegmentoUrl(cnpjEmitente);
  Trace("Inicio -> Post " + FURL + caminho);
  THttpResponse resposta;
  try {
    resposta = Post(caminho, periodo.Resultado());
  } catch (const EHttpError& e) {
    // A failure without an HTTP status ends the check with an exception. A status error is logged
    // with its body, or with its message when there is no body, and the check stops without
    // queuing anything.
    if (e.Kind() != THttpErrorKind::Status) throw Exception(Mascarar(e.what()));
    Log(pIDTarefa, false, e.Body().empty() ? std::string(e.what()) : e.Body(),
        e.Body().empty() ? nullptr : &e.Body(), 0);
    return;
  }
  Trace("Fim -> Post " + FURL + caminho);

  // 5.
  if (resposta.StatusCode != 200) return;
  // This is reached only with status 200. Any other status that did not throw ends the check with
  // no log line.
  Trace(resposta.Body);
  const TJSONValue lista = TJsonUtil::Parse(resposta.Body);
  if (!lista.is_array())
    throw Exception("A resposta de " + caminho +
                    " não é uma lista JSON de notas fiscais: " + Trecho(resposta.Body));
  using TChaveNota = std::tuple<std::string, std::string, std::string>;
  // An invoice is matched by number, model and series together, each compared as exact text. The
  // same number under another series counts as a different invoice.
  std::set<TChaveNota> naPlataforma, noErp;
  // Elements that are not objects are left out of the platform's set.
  for (const TJSONValue& e : lista)
    if (e.is_object())
      naPlataforma.insert({TextoDoValor(e, "numeroDocumento"), TextoDoValor(e, "modelo"),
                           TextoDoValor(e, "serie")});
  for (const auto& n : pNotas) noErp.insert({n->notanum_display, n->b_mod, n->b_serie});

  // Each row added with its existence check in a transaction of its own: a check that
  // stops is completed by the next.
  TDBCommand existe(&FConnectionVORN), incluir(&FConnectionVORN), naNotaFi(&FConnectionVORN);
  // The existence test covers table, store, action and key, so a check run twice still queues each
  // invoice only once.
  existe.SetCommandText(
      "Select first 1 ID from UP_LOJA_VIRTUAL where TABELA = 'NOTAFI' and AN_AK_ID = :LOJA and "
      "ACAO = :ACAO and VALOR_CHAVE = :CHAVE");
  incluir.SetCommandText(
      "Insert into UP_LOJA_VIRTUAL (TABELA, ACAO, VALOR_CHAVE, VALOR_CHAVE_NA_LOJA, AN_AK_ID) "
      "values ('NOTAFI', :ACAO, :CHAVE, :NA_LOJA, :LOJA)");
  naNotaFi.SetCommandText(
      "Select first 1 NOTANUM from NOTAFI where NOTANUM_DISPLAY = cast(:NUMERO as varchar(8191))");
  const auto enfileirar = [&](const std::string& pAcao, const std::string& pChave,
                              const std::string& pNaLoja) {
    TTransacao t(FConnectionVORN);
    existe.SetParam("LOJA", CodigoLoja);
    existe.SetParam("ACAO", pAcao);
    existe.SetParam("CHAVE", pChave);
    if (existe.ExecuteReader().Rows.empty()) {
      incluir.SetParam("ACAO", pAcao);
      incluir.SetParam("CHAVE", pChave);
      // An empty platform id is stored as NULL, which is how the insertions below are queued.
      incluir.SetParam("NA_LOJA", pNaLoja.empty() ? Variant() : Variant(pNaLoja));
      incluir.SetParam("LOJA", CodigoLoja);
      incluir.ExecuteWithoutCount();
    }
    t.Commit();
  };

  // 6.
  for (const auto& n : pNotas) {
    PararSeSolicitado();
    // An ERP invoice that is absent from the platform is queued for insertion under its display
    // number and logged.
    if (naPlataforma.contains({n->notanum_display, n->b_mod, n->b_serie})) continue;
    enfileirar("I", n->notanum_display, "");
    Log(pIDTarefa, false, "A nota fiscal [" + n->notanum_display + "] não consta no portal",
        nullptr, 0);
  }
  // 7. A platform invoice without a number cannot be queued: a deletion by an empty key
  // would find the wrong one.
  for (const TJSONValue& e : lista) {
    PararSeSolicitado();
    const std::string numero = e.is_object() ? TextoDoValor(e, "numeroDocumento") : std::string();
    if (!numero.empty() &&
        noErp.contains({numero, TextoDoValor(e, "modelo"), TextoDoValor(e, "serie")}))
      continue;
    if (!numero.empty()) {
      naNotaFi.SetParam("NUMERO", numero);
      // Before a deletion is queued, NOTAFI is searched by display number alone. An invoice the
      // ERP holds outside this list, or under another model or series, is therefore never queued
      // for deletion.
      if (!naNotaFi.ExecuteReader().Rows.empty()) continue;
      enfileirar("D", numero, TextoDoValor(e, "id"));
    }
    // This line is reached both for a queued deletion and for an element without a number. The
    // latter is logged with empty brackets and not queued.
    Log(pIDTarefa, false, "A nota fiscal [" + numero + "] não consta no VORN-Corp", nullptr, 0);
  }
}
