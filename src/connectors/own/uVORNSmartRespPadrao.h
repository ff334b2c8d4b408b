#pragma once

#include <memory>
#include <string>

#include "data/uBaseData.h"
#include "data/uJsonUtil.h"

struct TClassInfo;

// The platform's standard answer envelope. Like every VORNSmart transfer class it maps only
// its own properties, whose names are the platform's JSON keys.
class TVORNSmartRespPadrao final : public TBaseData {
public:
  std::string Mensagem;
  bool isValid = false;
  std::string Retorno;  // the JSON text of the returned value, an object or an array

  void SetMensagem(const std::string& pValue) { Mensagem = pValue; }
  void SetisValid(bool pValue) { isValid = pValue; }
  void SetRetorno(const std::string& pValue) { Retorno = pValue; }
  std::string GetRetorno() const { return Retorno; }

  // Why the answer body is not an envelope; "" when it is one. Not a platform key.
  std::string Ilegivel;
  // The returned value as parsed with the envelope, so that reading it into a record
  // parses nothing again. Not a platform key.
  TJSONValue RetornoValor;

  // The envelope of an answer body; a body that is not one gives isValid false, an empty
  // Mensagem and the reason in Ilegivel.
  static std::unique_ptr<TVORNSmartRespPadrao> Ler(const std::string& pTexto);

  // The platform's message, or why its answer could not be read.
  const std::string& Motivo() const { return Ilegivel.empty() ? Mensagem : Ilegivel; }
  // Whether Retorno holds a JSON object, or an array.
  bool RetornoObjeto() const { return !Retorno.empty() && Retorno.front() == '{'; }
  bool RetornoLista() const { return !Retorno.empty() && Retorno.front() == '['; }

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
