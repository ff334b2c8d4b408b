#pragma once

#include <string>

// The text files exchanged with the Olmira portal: UTF-8 with a byte-order mark, every line
// (the last included) ending with CR LF, fields separated by '|'.
class TArquivoOlmira {
public:
  void Linha(const std::string& pLinha) { FTexto += pLinha + "\r\n"; }
  // Raises when the file cannot be written whole.
  void Gravar(const std::string& pCaminho) const;

private:
  std::string FTexto = "\xEF\xBB\xBF";
};

// A text as one field: '|', CR and LF become blanks, so the record keeps its fields.
std::string CampoOlmira(std::string pTexto);
// pValor as "###0.######" with pCasas decimals at most and ',' before them (what the portal
// has received from Portuguese machines), whatever the process locale.
std::string DecimalOlmira(double pValor, int pCasas = 6);
// pValor with exactly pCasas decimals and '.' before them ("##0.00").
std::string DecimalPonto(double pValor, int pCasas);
