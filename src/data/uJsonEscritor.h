#pragma once

#include <string>
#include <string_view>
#include <vector>

// Writes one JSON text token by token, keys in the order they are given. Unlike a JSON
// value it keeps a number as written: "0.00" sends 5 as 5.00, which the platforms' bodies
// require.
class TJsonEscritor {
public:
  TJsonEscritor& AbrirObjeto();
  TJsonEscritor& FecharObjeto();
  TJsonEscritor& AbrirLista();
  TJsonEscritor& FecharLista();
  // The key of the next value, inside an object.
  TJsonEscritor& Chave(std::string_view pChave);

  // A string, escaped by the JSON rules; text that is not UTF-8 raises.
  TJsonEscritor& Texto(std::string_view pValor);
  TJsonEscritor& Booleano(bool pValor);
  // A bare number with exactly pCasas decimals, '.' as separator, rounded as the ERP shows
  // it ("0.00" is 2, "0.0" is 1, "0" is 0).
  TJsonEscritor& Numero(double pValor, int pCasas);
  TJsonEscritor& Nulo();
  // A value that is JSON text already (an object another writer made), taken as it is.
  TJsonEscritor& Bruto(std::string_view pJson);

  // The text so far; complete once every object and list is closed.
  const std::string& Resultado() const { return FTexto; }

private:
  void AntesDoValor();

  std::string FTexto;
  // Per open object or list: whether it holds a member already.
  std::vector<bool> FAbertos;
  bool FDepoisDaChave = false;
};
