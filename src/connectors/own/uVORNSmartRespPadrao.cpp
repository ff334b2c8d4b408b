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

std::unique_ptr<TVORNSmartRespPadrao> TVORNSmartRespPadrao::Ler(const std::string& pTexto) {
  const TJSONValue objeto = TJSONValue::parse(pTexto, nullptr, false);
  if (objeto.is_discarded() || !objeto.is_object()) return std::make_unique<TVORNSmartRespPadrao>();
  auto resposta = TJsonUtil::ParseToObject<TVORNSmartRespPadrao>(pTexto);
  resposta->Retorno = TJsonUtil::ExisteCampo(objeto, "Retorno")
                          ? TJsonUtil::LerCampo(objeto, "Retorno", true)
                          : std::string();
  return resposta;
}
