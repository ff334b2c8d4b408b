/*
 * Builds the JSON text in one string as calls arrive. Each key or value first passes through
 * AntesDoValor, which places commas using a stack with one flag per open object or list; a flag
 * set by Chave makes the value right after it skip that step.
 */
#include "data/uJsonEscritor.h"

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "data/uJsonUtil.h"

// Example: AbrirObjeto, Chave("a"), Nulo, Chave("b") gives {"a":null,"b": because the second key
// finds its object's flag set and writes the comma, while the value after a key only clears the
// key flag.
void TJsonEscritor::AntesDoValor() {
  if (FDepoisDaChave) {
    FDepoisDaChave = false;
    return;
  }
  if (!FAbertos.empty()) {
    if (FAbertos.back()) FTexto += ',';
    FAbertos.back() = true;
  }
}

TJsonEscritor& TJsonEscritor::AbrirObjeto() {
  AntesDoValor();
  FTexto += '{';
  FAbertos.push_back(false);
  return *this;
}

TJsonEscritor& TJsonEscritor::FecharObjeto() {
  // Closing while a key still waits for its value, or with nothing open, raises instead of writing
  // invalid text.
  if (FAbertos.empty() || FDepoisDaChave) throw Exception("JSON: objeto fechado fora de lugar");
  FAbertos.pop_back();
  FTexto += '}';
  return *this;
}

TJsonEscritor& TJsonEscritor::AbrirLista() {
  AntesDoValor();
  FTexto += '[';
  FAbertos.push_back(false);
  return *this;
}

TJsonEscritor& TJsonEscritor::FecharLista() {
  if (FAbertos.empty() || FDepoisDaChave) throw Exception("JSON: lista fechada fora de lugar");
  FAbertos.pop_back();
  FTexto += ']';
  return *this;
}

TJsonEscritor& TJsonEscritor::Chave(std::string_view pChave) {
  AntesDoValor();
  TJsonUtil::AcrescentarTexto(FTexto, pChave);
  FTexto += ':';
  FDepoisDaChave = true;
  return *this;
}

TJsonEscritor& TJsonEscritor::Texto(std::string_view pValor) {
  AntesDoValor();
  TJsonUtil::AcrescentarTexto(FTexto, pValor);
  return *this;
}

TJsonEscritor& TJsonEscritor::Booleano(bool pValor) {
  AntesDoValor();
  FTexto += pValor ? "true" : "false";
  return *this;
}

TJsonEscritor& TJsonEscritor::Numero(double pValor, int pCasas) {
  AntesDoValor();
  FTexto += FormatarDecimais(pValor, pCasas);
  return *this;
}

TJsonEscritor& TJsonEscritor::Nulo() {
  AntesDoValor();
  FTexto += "null";
  return *this;
}

TJsonEscritor& TJsonEscritor::Bruto(std::string_view pJson) {
  AntesDoValor();
  FTexto += pJson;
  return *this;
}
