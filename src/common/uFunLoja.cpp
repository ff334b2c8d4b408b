/*
 * Checks and formats product codes for store documents. Formatar trims a text, turns each
 * character into printable ASCII, then pads or cuts it to a width. Valida_GTIN uses it to left-pad
 * an 8-digit code with zeros to 13, then compares the last digit with Calcula_ean13.
 * fncCodBarraNFe keeps only the digits of the original code and drops them when they repeat the
 * reference or follow the store's own numbering for the product code; otherwise it returns them
 * only when the check digit holds.
 */
#include "common/uFunLoja.h"

#include <algorithm>
#include <optional>

#include "common/uTextoAscii.h"
#include "common/uUtf8.h"

namespace {

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool IsTrimmed(char32_t c) { return c <= U' '; }

bool AllDigits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return IsDigit(char32_t(c)); });
}

// Printable ASCII stays, but '?' is what a failed conversion leaves, so it goes too.
char32_t PlainChar(char32_t c) {
  if (c >= U' ' && c <= U'~' && c != U'?') return c;
  switch (c) {
    case U'ç':
    case U'Ç': return U'C';
    case U'ñ':
    case U'Ñ': return U'N';
    default: break;
  }
  // Accented vowels lose the accent, and any other character outside printable ASCII becomes a
  // blank.
  const char32_t vogal = VogalSemAcento(c);
  return vogal ? vogal : U' ';
}

// The product code as the six digits stores embed in their own barcodes; a code that does
// not fit in six digits is never embedded.
std::optional<std::string> SixDigits(int64_t pProCod) {
  // Example: 123 gives "000123". A negative code, or 1000000, gives no value, so only the "000"
  // rule of IsInStoreEan13 can apply.
  if (pProCod < 0 || pProCod > 999999) return std::nullopt;
  const std::string digits = std::to_string(pProCod);
  return std::string(6 - digits.size(), '0') + digits;
}

// A code the store made up itself (and so must not publish) rather than a real EAN-13.
bool IsInStoreEan13(const std::string& pCodigo, const std::optional<std::string>& pSix) {
  // pCodigo must hold 13 characters. It counts as in-store with a "000" prefix, with a '9'
  // followed by the six digits at 1-6, or with a "7890" prefix followed by the six digits at 4-9
  // or by their last three at 7-9.
  if (pCodigo.compare(0, 3, "000") == 0) return true;
  if (!pSix) return false;
  if (pCodigo[0] == '9' && pCodigo.compare(1, 6, *pSix) == 0) return true;
  return pCodigo.compare(0, 4, "7890") == 0 &&
         (pCodigo.compare(4, 6, *pSix) == 0 || pCodigo.compare(7, 3, *pSix, 3, 3) == 0);
}

}  // namespace

char Calcula_ean13(const std::string& codigo) {
  int soma = 0;
  // Only the first twelve characters count, so a full code may be passed with its check digit.
  // Example: "400638133393" sums 20 over even i plus 3 × 23 over odd i, giving 89, and (10 - 9) %
  // 10 = 1.
  for (size_t i = 0; i < 12 && i < codigo.size(); ++i) {
    if (!IsDigit(char32_t(codigo[i]))) continue;
    const int digito = codigo[i] - '0';
    soma += i % 2 == 0 ? digito : 3 * digito;  // i is 0-based: even i is an odd position
  }
  return char('0' + (10 - soma % 10) % 10);
}

std::string Formatar(const std::string& Texto, int TamanhoDesejado, bool AcrescentarADireita,
                     char CaracterAcrescentar, bool upperCase) {
  // The char is read as unsigned, so a byte above 127 does not become a negative code point.
  const char32_t fill = char32_t(static_cast<unsigned char>(CaracterAcrescentar));
  const char32_t preenchimento =
      fill == U'*' || fill == U'.' || IsDigit(fill) || IsAsciiLetter(fill) ? fill : U' ';

  const std::u32string todo = Utf8ToCodePoints(Texto);
  const auto first = std::find_if_not(todo.begin(), todo.end(), IsTrimmed);
  const auto last = std::find_if_not(todo.rbegin(), todo.rend(), IsTrimmed).base();
  std::u32string texto = first < last ? std::u32string(first, last) : std::u32string();
  for (char32_t& c : texto) c = PlainChar(c);

  const size_t tamanho = size_t(std::max(TamanhoDesejado, 0));
  const std::u32string acrescimo(tamanho > texto.size() ? tamanho - texto.size() : 0,
                                 preenchimento);
  // Right padding keeps the start of a long text and left padding keeps its end: "12345" at width
  // 3 gives "123" or "345". A negative width counts as zero.
  const size_t corte = std::min(tamanho, texto.size());
  const std::u32string resultado = AcrescentarADireita
                                       ? texto.substr(0, corte) + acrescimo
                                       : acrescimo + texto.substr(texto.size() - corte);
  const std::string saida = CodePointsToUtf8(resultado);
  return upperCase ? UpperAscii(saida) : saida;
}

bool Valida_GTIN(const std::string& codigo) {
  if (codigo.size() != 8 && codigo.size() != 13) return false;
  // Left padding keeps each digit's distance from the check digit, so the EAN-13 weights also fit
  // a GTIN-8.
  const std::string completo = Formatar(codigo, 13, false, '0', true);
  return completo.size() == 13 && AllDigits(completo) && completo[12] == Calcula_ean13(completo);
}

std::string fncCodBarraNFe(int64_t pProCod, const std::string& pProRef,
                           const std::string& pProOri) {
  // Digits only, so trimming is already done.
  const std::string codigo = SomenteNumero(pProOri);
  if (pProOri == pProRef || codigo == pProRef) return {};

  if (codigo.size() == 13) {
    if (IsInStoreEan13(codigo, SixDigits(pProCod))) return {};
    return codigo[12] == Calcula_ean13(codigo) ? codigo : std::string();
  }
  if (codigo.size() == 8) return Valida_GTIN(codigo) ? codigo : std::string();
  return {};
}
