// Rich text to plain text, as a rich-text box shows it.
#include <gtest/gtest.h>

#include "common/uRtf.h"

TEST(Rtf, DocumentsGiveTheTextABoxShows) {
  const struct {
    const char* Caso;
    std::string Rtf;
    std::string Texto;
  } casos[] = {
      {"not rich text", "Pagar em 30 dias {sem} \\par", "Pagar em 30 dias {sem} \\par"},
      {"plain", R"({\rtf1\ansi Pagamento especial})", "Pagamento especial"},
      {"two paragraphs",
       R"({\rtf1\ansi\deff0 {\fonttbl{\f0\fswiss Arial;}{\f1 Courier New;}})"
       R"({\colortbl;\red255\green0\blue0;}\pard\f0\fs20 Primeira linha\par)"
       "\r\n"
       R"(\cf1 Segunda\tab linha\par})",
       "Primeira linha\r\nSegunda\tlinha"},
      {"accents as code page bytes", R"({\rtf1\ansi\ansicpg1252 Condi\'e7\'e3o \'c0 vista})",
       "Condição À vista"},
      {"another code page", R"({\rtf1\ansi\ansicpg1251 \'c4\'e0})", "Да"},
      {"unicode with its fallback", R"({\rtf1\ansi\uc1 a\u231?b\u-3913?c\uc2\u8364??d})",
       "açb\uF0B7c€d"},
      {"a fallback that is a hex byte", R"({\rtf1\ansi a\u231\'e7b})", "açb"},
      {"nested destinations",
       R"({\rtf1{\*\generator Riched20 10.0;}{\info{\title T}{\author A}}{\stylesheet{\s0 Normal;}})"
       R"(Texto{\*\bkmkstart x{\b nada}} final\line fim})",
       "Texto final\r\nfim"},
      {"escaped braces and backslash", R"({\rtf1 a\{b\}c\\d \~e})",
       "a{b}c\\d \xC2\xA0"
       "e"},
      {"formatting groups keep their text", R"({\rtf1 {\b negrito} e {\i it\'e1lico}\par\par})",
       "negrito e itálico\r\n"},
      {"raw UTF-8 from the column",
       "{\\rtf1 Cr\xC3\xA9"
       "dito}",
       "Cr\xC3\xA9"
       "dito"},
      {"an unbalanced brace", R"({\rtf1 {\b aberto sem fechar \par mais)",
       "aberto sem fechar \r\nmais"},
      {"a cut-off hex byte", R"({\rtf1 abc\'e)", "abc"},
      {"a cut-off control word", R"({\rtf1 abc\)", "abc"},
      {"text after the end", R"({\rtf1 dentro} fora)", "dentro"},
      {"a huge parameter", R"({\rtf1 a\u99999999999999999999?b})", "ab"},
  };
  for (const auto& c : casos) EXPECT_EQ(TextoDeRtf(c.Rtf), c.Texto) << c.Caso;
}

TEST(Rtf, DeepNestingAndLongInputEndQuickly) {
  std::string rtf = "{\\rtf1 ";
  for (int i = 0; i < 100000; ++i) rtf += "{\\b ";
  rtf += "x";
  for (int i = 0; i < 200000; ++i) rtf += "\\'";
  EXPECT_EQ(TextoDeRtf(rtf), "x");
}
