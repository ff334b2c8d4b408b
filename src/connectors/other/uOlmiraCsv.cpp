/*
 * Builds the text of an Olmira file in memory, writes it to disk, and formats values for its
 * fields. CampoOlmira blanks the characters that would split a record. DecimalPonto rounds a
 * number and prints it with a point. DecimalOlmira trims that text's trailing zeros and puts a
 * comma in place of the point.
 */
#include "connectors/other/uOlmiraCsv.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"

void TArquivoOlmira::Gravar(const std::string& pCaminho) const {
  std::ofstream out(pCaminho, std::ios::binary | std::ios::trunc);
  out.write(FTexto.data(), static_cast<std::streamsize>(FTexto.size()));
  out.close();
  // The stream is closed before it is tested, so a failure while flushing at close also raises.
  if (!out) throw Exception("Não foi possível gravar o arquivo " + pCaminho);
}

std::string CampoOlmira(std::string pTexto) {
  for (char& c : pTexto)
    if (c == '|' || c == '\r' || c == '\n') c = ' ';
  return pTexto;
}

std::string DecimalPonto(double pValor, int pCasas) {
  if (!std::isfinite(pValor)) pValor = 0;
  const double arredondado = detail::ArredondarDecimal(pValor, pCasas);
  char texto[64];
  // A value that rounds to zero is printed as plain 0.0, so -0.001 with 2 decimals gives "0.00"
  // and not "-0.00".
  std::snprintf(texto, sizeof texto, "%.*f", pCasas, arredondado == 0 ? 0.0 : arredondado);
  return texto;
}

std::string DecimalOlmira(double pValor, int pCasas) {
  std::string texto = DecimalPonto(pValor, pCasas);
  const size_t ponto = texto.find('.');
  if (ponto != std::string::npos) {
    // Example: "12.500000" loses its zeros to become "12.5", then "12,5". "3.000000" becomes "3."
    // and then "3". With pCasas 0 there is no point, and the text stays as printed.
    texto.erase(texto.find_last_not_of('0') + 1);
    if (texto.back() == '.')
      texto.pop_back();
    else
      texto[ponto] = ',';
  }
  return texto;
}
