/*
 * Reads the platform's standard answer. Ler parses the body as JSON and refuses anything that is
 * not an object, giving the reason in Ilegivel. Otherwise it fills Mensagem and isValid through
 * the class description and keeps Retorno both as JSON text and as the parsed value. ClassInfo
 * registers Retorno only as a computed property with a getter, so Ler sets it itself.
 */
#include "connectors/own/uVORNSmartRespPadrao.h"

#include "data/uCustomAttributes.h"
#include "data/uJsonUtil.h"

const TClassInfo& TVORNSmartRespPadrao::ClassInfo() {
  // Retorno is not written by the mapper, which reads scalars only; Ler keeps its JSON text.
  static const TClassInfo info =
      TClassBuilder<TVORNSmartRespPadrao>("TVORNSmartRespPadrao")
          .Prop("Mensagem", &TVORNSmartRespPadrao::Mensagem, &TVORNSmartRespPadrao::SetMensagem)
          .Prop("isValid", &TVORNSmartRespPadrao::isValid, &TVORNSmartRespPadrao::SetisValid)
          .Computed("Retorno", &TVORNSmartRespPadrao::GetRetorno)
          .Build();
  return info;
}

namespace {

constexpr const char* RESPOSTA_ILEGIVEL = "A resposta da plataforma não pôde ser lida: ";

// Builds an answer left at its defaults (isValid false, empty Mensagem), with the reason prefixed
// by RESPOSTA_ILEGIVEL, so Motivo reports it.
std::unique_ptr<TVORNSmartRespPadrao> RespostaIlegivel(const std::string& pMotivo) {
  auto resposta = std::make_unique<TVORNSmartRespPadrao>();
  resposta->Ilegivel = RESPOSTA_ILEGIVEL + pMotivo;
  return resposta;
}

}  // namespace

std::unique_ptr<TVORNSmartRespPadrao> TVORNSmartRespPadrao::Ler(const std::string& pTexto) {
  TJSONValue objeto;
  try {
    objeto = TJsonUtil::Parse(pTexto);
  } catch (const std::exception& e) {
    return RespostaIlegivel(e.what());
  }
  // A parse that fails without throwing gives a discarded value; an empty body is reported as
  // empty rather than as not JSON.
  if (objeto.is_discarded()) return RespostaIlegivel(pTexto.empty() ? "veio vazia" : "não é JSON");
  if (!objeto.is_object()) return RespostaIlegivel("não é um objeto JSON");
  auto resposta = std::make_unique<TVORNSmartRespPadrao>();
  TJsonUtil::FillRecord(objeto, *resposta, ClassInfo());
  resposta->Retorno = TJsonUtil::ExisteCampo(objeto, "Retorno")
                          ? TJsonUtil::LerCampo(objeto, "Retorno", true)
                          : std::string();
  // The pair LerCampo read: the first whose key matches.
  for (auto& [chave, valor] : objeto.items())
    if (TJsonUtil::SameKey(chave, "Retorno")) {
      // Moved rather than copied because objeto is dropped on return. When Retorno is absent,
      // Retorno stays empty and RetornoValor keeps its default.
      resposta->RetornoValor = std::move(valor);
      break;
    }
  return resposta;
}
