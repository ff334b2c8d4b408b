#include "common/uRtf.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uCharset.h"
#include "common/uUtf8.h"

namespace {

// A control word from this list marks its whole group as producing no text, together with every
// group nested inside it.
constexpr std::string_view DESTINOS_OMITIDOS[] = {"fonttbl", "colortbl", "stylesheet", "info"};

struct TGrupo {
  bool Omitido = false;
  int Uc = 1;  // fallback characters after each \uN
};

class TLeitorRtf {
public:
  explicit TLeitorRtf(const std::string& pRtf) : FTexto(pRtf) {}

  std::string Ler() {
    std::vector<TGrupo> grupos;
    TGrupo atual;
    bool inicioDeGrupo = false;
    while (FPos < FTexto.size()) {
      const char c = FTexto[FPos];
      if (c == '{') {
        ++FPos;
        grupos.push_back(atual);
        inicioDeGrupo = true;
        FPular = 0;
        continue;
      }
      if (c == '}') {
        ++FPos;
        // A '}' that empties the stack, or one with nothing to close, ends the reading, so
        // anything after the document's closing brace is ignored.
        if (grupos.empty()) break;
        atual = grupos.back();
        grupos.pop_back();
        if (grupos.empty()) break;  // the document's end
        inicioDeGrupo = false;
        FPular = 0;
        continue;
      }
      // "\*" marks a group to leave out only as the group's first token: "{\*\x text}" shows
      // nothing, while "a\*" is ignored.
      const bool eraInicio = inicioDeGrupo;
      inicioDeGrupo = false;
      if (c == '\\') {
        ++FPos;
        if (FPos >= FTexto.size()) break;
        const char s = FTexto[FPos];
        if (Letra(s)) {
          const auto [palavra, parametro] = PalavraDeControle();
          Controle(palavra, parametro, atual);
          continue;
        }
        ++FPos;
        switch (s) {
          case '\\':
          case '{':
          case '}': Caractere(s, atual); break;
          case '\'': Hexa(atual); break;
          case '*':
            if (eraInicio) atual.Omitido = true;
            break;
          case '~': Unicode(0x00A0, atual); break;
          case '_': Caractere('-', atual); break;
          case '\r':
          case '\n': Quebra(atual); break;
          default: break;  // "\-" and symbols the text does not show
        }
        continue;
      }
      ++FPos;
      // Raw line breaks are only layout in the RTF source and are not text; NUL bytes are dropped
      // too.
      if (c == '\r' || c == '\n' || c == '\0') continue;
      Caractere(c, atual);
    }
    Esvaziar();
    // One trailing CR LF is cut, so "{\rtf1 a\par}" gives "a".
    if (FSaida.size() >= 2 && FSaida.compare(FSaida.size() - 2, 2, "\r\n") == 0)
      FSaida.resize(FSaida.size() - 2);
    return FSaida;
  }

private:
  static bool Letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool Digito(char c) { return c >= '0' && c <= '9'; }

  std::pair<std::string_view, std::optional<long>> PalavraDeControle() {
    const size_t inicio = FPos;
    while (FPos < FTexto.size() && Letra(FTexto[FPos])) ++FPos;
    const std::string_view palavra(FTexto.data() + inicio, FPos - inicio);
    std::optional<long> parametro;
    bool negativo = false;
    if (FPos < FTexto.size() && FTexto[FPos] == '-' && FPos + 1 < FTexto.size() &&
        Digito(FTexto[FPos + 1])) {
      negativo = true;
      ++FPos;
    }
    if (FPos < FTexto.size() && Digito(FTexto[FPos])) {
      long v = 0;
      // Long runs of digits are cut, so a hostile number cannot overflow.
      for (int n = 0; FPos < FTexto.size() && Digito(FTexto[FPos]); ++FPos, ++n)
        if (n < 9) v = v * 10 + (FTexto[FPos] - '0');
      parametro = negativo ? -v : v;
    }
    if (FPos < FTexto.size() && FTexto[FPos] == ' ') ++FPos;  // the delimiter
    return {palavra, parametro};
  }

  void Controle(std::string_view pPalavra, std::optional<long> pParametro, TGrupo& pGrupo) {
    FPular = 0;
    for (std::string_view d : DESTINOS_OMITIDOS)
      if (pPalavra == d) {
        pGrupo.Omitido = true;
        return;
      }
    if (pPalavra == "par" || pPalavra == "line") {
      Quebra(pGrupo);
    } else if (pPalavra == "tab") {
      Caractere('\t', pGrupo);
    } else if (pPalavra == "ansicpg" && pParametro && *pParametro > 0) {
      FCodigoPagina = *pParametro;
    } else if (pPalavra == "uc" && pParametro && *pParametro >= 0) {
      pGrupo.Uc = static_cast<int>(*pParametro);
    } else if (pPalavra == "u" && pParametro) {
      long v = *pParametro;
      if (v < 0) v += 65536;
      Unicode(static_cast<char32_t>(v), pGrupo);
      FPular = pGrupo.Uc;
    }
  }

  // A fallback character of a \uN counts as shown already.
  bool Pulado() {
    if (FPular <= 0) return false;
    --FPular;
    return true;
  }

  void Caractere(char c, const TGrupo& pGrupo) {
    if (Pulado() || pGrupo.Omitido) return;
    // Bytes above 127 outside \'hh came with the column's text, which is UTF-8 already.
    Esvaziar();
    FSaida += c;
  }

  // Needs exactly two hex digits. On a non-hex character it stops there, and that character is
  // then read as ordinary text.
  void Hexa(const TGrupo& pGrupo) {
    int v = 0;
    for (int i = 0; i < 2; ++i) {
      if (FPos >= FTexto.size()) return;
      const char h = FTexto[FPos];
      int d;
      if (Digito(h))
        d = h - '0';
      else if (h >= 'a' && h <= 'f')
        d = h - 'a' + 10;
      else if (h >= 'A' && h <= 'F')
        d = h - 'A' + 10;
      else
        return;  // a cut-off \'h shows nothing
      v = v * 16 + d;
      ++FPos;
    }
    if (Pulado() || pGrupo.Omitido) return;
    // Raw bytes are gathered so that a character written as several \'hh escapes is converted as
    // one run.
    FBytes += static_cast<char>(v);
  }

  void Unicode(char32_t pCodigo, const TGrupo& pGrupo) {
    if (pGrupo.Omitido) return;
    Esvaziar();
    // Code 0, values above U+10FFFF and surrogate halves produce no output.
    if (pCodigo == 0 || pCodigo > 0x10FFFF || (pCodigo >= 0xD800 && pCodigo <= 0xDFFF)) return;
    FSaida += CodePointsToUtf8(std::u32string(1, pCodigo));
  }

  void Quebra(const TGrupo& pGrupo) {
    if (pGrupo.Omitido) return;
    Esvaziar();
    FSaida += "\r\n";
  }

  // The bytes of the code page gathered so far, as UTF-8; one that the page does not hold
  // shows as "?".
  void Esvaziar() {
    if (FBytes.empty()) return;
    // For code page 65001, valid UTF-8 bytes go to the output unchanged. Invalid bytes fall
    // through to conversion.
    if (FCodigoPagina == 65001 && IsValidUtf8(FBytes)) {
      FSaida += FBytes;
    } else {
      const std::string pagina = "CP" + std::to_string(FCodigoPagina);
      try {
        FSaida += ConvertCharset(FBytes, pagina, "UTF-8");
      } catch (const std::exception&) {
        // When the whole run fails to convert, each byte is tried in the page, then in CP1252, and
        // shows as '?' if both fail.
        for (char b : FBytes) {
          try {
            FSaida += ConvertCharset(std::string(1, b), pagina, "UTF-8");
          } catch (const std::exception&) {
            try {
              FSaida += ConvertCharset(std::string(1, b), "CP1252", "UTF-8");
            } catch (const std::exception&) {
              FSaida += '?';
            }
          }
        }
      }
    }
    FBytes.clear();
  }

  const std::string& FTexto;
  size_t FPos = 0;
  long FCodigoPagina = 1252;
  int FPular = 0;
  std::string FBytes;
  std::string FSaida;
};

}  // namespace

std::string TextoDeRtf(const std::string& pRtf) {
  // Only text that begins with "{\rtf" at position 0 is parsed.
  if (pRtf.rfind("{\\rtf", 0) != 0) return pRtf;
  return TLeitorRtf(pRtf).Ler();
}
