// The VORNSmart receivables: single receivables as the change queue asks (sent, replaced
// or deleted), and the whole set of open receivables of each customer.
#include "common/uException.h"
#include "common/uFuncoes.h"
#include "common/uHttpClient.h"
#include "common/uParada.h"
#include "common/uUrl.h"
#include "common/uUtf8.h"
#include "connectors/own/uLvVORNSmart.h"
#include "connectors/own/uVORNSmartTitulo.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonEscritor.h"
#include "data/uJsonUtil.h"
#include "model/uFuncoesERP.h"
#include "model/uGravacaoEmParalelo.h"
#include "model/uVORNCliente.h"
#include "model/uVORNDupRec.h"

namespace {

constexpr const char* CAMINHO_TITULO = "api/v2/contareceber/createorupdate";
constexpr const char* CAMINHO_APAGAR_TITULO = "api/v2/contareceber/";
constexpr const char* CAMINHO_TITULOS_CLIENTE = "api/v2/contareceber/atualizar";

}  // namespace

void TLvVORNSmart::PreencherTitulo(TVORNSmartTitulo& pTitulo, const std::string& pNumero) const {
  // The receivable number: nine characters of document, then the installment's code.
  const std::u32string numero = Utf8ToCodePoints(pNumero);
  pTitulo.empresaId = FID_Empresa;
  pTitulo.NumeroDocumento = CodePointsToUtf8(numero.substr(0, 9));
  pTitulo.NumeroParcela =
      ConverteParcela(numero.size() > 9 ? CodePointsToUtf8(numero.substr(9, 1)) : std::string());
}

std::string TLvVORNSmart::TituloDe(const TDupRec& pDupRec) const {
  TVORNSmartTitulo t;
  PreencherTitulo(t, pDupRec.DUPRNUM_DISPLAY);
  t.DataEmissao = pDupRec.DUPREMI;
  t.DataVencimento = pDupRec.DUPRVENC;
  t.ValorDocumento = pDupRec.DUPRVAL;
  t.Id = pDupRec.E9_LOJA_ID;
  t.ClienteId = pDupRec.a5_loja_id;
  t.VendedorId = pDupRec.B7_LOJAVIRTUAL_ID;
  return TJsonUtil::ObjectToString(t);
}

void TLvVORNSmart::AtualizarContasAReceber(TList<TDupRec>& pDupRecs, int pIDTarefa) {
  for (const auto& item : pDupRecs) {
    PararSeSolicitado();
    const TDupRec& d = *item;
    if (d.ACAO == "U" || d.ACAO == "u" || d.ACAO == "I" || d.ACAO == "i") {
      // 1.
      const std::string rotulo = "Conta a receber [" + d.DUPRNUM_DISPLAY + "] - Cliente: [" +
                                 std::to_string(d.CLICOD) + "] -> ";
      const std::string corpo = TituloDe(d);
      Trace(FURL + CAMINHO_TITULO);
      const TVORNSmartRespPadrao* resp = nullptr;
      try {
        resp = &Enviar(CAMINHO_TITULO, corpo);
      } catch (const std::exception& e) {
        // A failed request ends the send; the rows not reached stay for the next run.
        const std::string motivo = Mascarar(e.what());
        Log(pIDTarefa, false, rotulo + motivo, Recebida(e, FResposta), d.UpLoja_Id);
        throw Exception(motivo);
      }
      // An answer that is not the envelope is an invalid answer of this receivable only.
      if (!resp->Ilegivel.empty()) {
        Log(pIDTarefa, false, rotulo + Mascarar(resp->Ilegivel), &FResposta, d.UpLoja_Id);
        continue;
      }
      if (!resp->isValid) {
        Log(pIDTarefa, false, rotulo + resp->Mensagem, &FResposta, d.UpLoja_Id);
        continue;
      }
      try {
        // An empty id would clear the one the ERP holds: not acknowledged.
        const std::optional<TJSONValue> retorno = TJsonUtil::StringToJson(resp->Retorno);
        const std::string id = retorno ? TJsonUtil::LerCampo(*retorno, "id") : std::string();
        if (id.empty()) throw Exception("O Retorno da plataforma não traz o id da conta a receber");
        const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
        DupRecEnviado(d.DUPRID, FConnectionVORN, id, CodigoLoja, d.UpLoja_Id);
        TVORNSmartTitulo t;
        PreencherTitulo(t, d.DUPRNUM_DISPLAY);
        Log(pIDTarefa, true,
            "Conta a receber [" + t.NumeroDocumento + "-" + std::to_string(t.NumeroParcela) +
                "] atualizada com sucesso",
            nullptr, d.UpLoja_Id);
      } catch (const std::exception& e) {
        Log(pIDTarefa, false, rotulo + e.what(), &FResposta, d.UpLoja_Id);
      }
    } else if (d.ACAO == "D" && !d.E9_LOJA_ID.empty()) {
      // 2. The platform's id is one path segment, whatever it holds.
      try {
        Apagar(CAMINHO_APAGAR_TITULO + CodificarSegmentoUrl(d.E9_LOJA_ID));
        {
          TTransacao t(FConnectionVORN);
          TDBCommand cmd(&FConnectionVORN);
          cmd.SetCommandText("Delete from UP_LOJA_VIRTUAL where TABELA = 'DUPREC_ID' and "
                             "VALOR_CHAVE = :CHAVE and AN_AK_ID = :LOJA and ID = :ID");
          cmd.SetParam("CHAVE", std::to_string(d.DUPRID));
          cmd.SetParam("LOJA", CodigoLoja);
          cmd.SetParam("ID", d.UpLoja_Id);
          cmd.ExecuteWithoutCount();
          t.Commit();
        }
        Log(pIDTarefa, true, "Conta a receber [" + d.DUPRNUM_DISPLAY + "] apagada com sucesso",
            nullptr, d.UpLoja_Id);
      } catch (const std::exception& e) {
        Log(pIDTarefa, false, "Conta a receber [" + d.DUPRNUM_DISPLAY + "] : " + e.what(),
            Recebida(e, FResposta), d.UpLoja_Id);
      }
    }
    // 3. Any other action is left in the queue untouched.
  }
}

void TLvVORNSmart::AtualizarContrasARceber_Por_Cliente(TList<TVORNCliente>& pClientes,
                                                       int pIDTarefa) {
  for (const auto& cliente : pClientes) {
    PararSeSolicitado();
    const TVORNCliente& c = *cliente;
    const std::string codigo = std::to_string(c.CliCod);
    const std::string rotulo = "Erro ao atualizar contas a receber do cliente [" + codigo + "] -> ";
    try {
      // 1.
      TJsonEscritor corpo;
      corpo.AbrirObjeto()
          .Chave("clienteId")
          .Texto(c.A5_LOJA_ID)
          .Chave("Emitente")
          .AbrirObjeto()
          .Chave("cnpj")
          .Texto(cnpjEmitente)
          .Chave("RazaoSocial")
          .Texto(RazaoSocialEmitente)
          .Chave("ERPCodigo")
          .Texto(ERPCodigoEmitente)
          .FecharObjeto()
          .Chave("contasReceber")
          .AbrirLista();
      if (c.DupRecs)
        for (const auto& d : *c.DupRecs) corpo.Bruto(TituloDe(*d));
      corpo.FecharLista().FecharObjeto();

      // 2. The customer's code goes in this request's agent only: the client serves the run.
      Trace("Post em " + FURL + CAMINHO_TITULOS_CLIENTE);
      Trace("JSON -> " + corpo.Resultado());
      struct TAgente {
        THttpClient& Http;
        ~TAgente() { Http.SetUserAgent(USER_AGENT_INDY); }
      } agente{*FHttp};
      FHttp->SetUserAgent("CliCod:" + codigo + ",EmpresaId:" + FID_Empresa);
      const TVORNSmartRespPadrao* resp = nullptr;
      try {
        resp = &Enviar(CAMINHO_TITULOS_CLIENTE, corpo.Resultado());
      } catch (const EHttpError& e) {
        // 3. The error's body first; its own message follows from the customer's guard.
        if (e.Kind() == THttpErrorKind::Status)
          Log(pIDTarefa, false, rotulo + e.Body(), e.Body().empty() ? nullptr : &e.Body(),
              c.UpLoja_Id);
        throw;
      }
      if (!resp->Ilegivel.empty()) throw Exception(resp->Ilegivel);
      if (resp->isValid) {
        // 4. No store id: the customer's own id stays, only the queue rows go.
        TLinhasDaFila linhas = c.LinhasDaFila;
        linhas.Adicionar(c.UpLoja_Id);
        const TSucessoConfirmado confirmado;  // the line waits for the acknowledgement
        ClienteEnviado(c.CliCod, FConnectionVORN, "", CodigoLoja, "DUPREC_CLICOD", linhas);
        Log(pIDTarefa, true, "Contas a receber do cliente [" + codigo + "] atualizada com sucesso",
            &FResposta, 0);
      } else {
        // 5.
        Log(pIDTarefa, false, rotulo + resp->Mensagem, &FResposta, c.UpLoja_Id);
      }
    } catch (const std::exception& e) {
      // 6.
      const auto* http = dynamic_cast<const EHttpError*>(&e);
      Log(pIDTarefa, false, rotulo + e.what(),
          http && !http->Body().empty() ? &http->Body() : nullptr, c.UpLoja_Id);
    }
  }
}
