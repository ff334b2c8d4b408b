#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/uFunLoja.h"

namespace {

// Names a case by its text, control and stray bytes spelled out.
std::string Shown(const std::string& pText) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char c : pText) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || b == 0xFF) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// ---- EAN-13 check digit ----

struct TEanCase {
  std::string Codigo;
  char Expected;
};

const std::vector<TEanCase> kEanCases = {
    {"7891000315507", '7'},
    {"4006381333931", '1'},
    {"5901234123457", '7'},
    {"9780306406157", '7'},
    {"0012345678905", '5'},
    {"7622210449283", '3'},
    {"789100031550", '7'},   // the twelve digits alone
    {"7891000315500", '7'},  // the 13th character is not part of the sum
    {"0000000000000", '0'},  // sum 0 gives 0, not 10
    {"123", '0'},            // missing characters count 0
    {"12a4", '1'},           // so does a non-digit
    {"", '0'},
};

void PrintTo(const TEanCase& c, std::ostream* os) { *os << Shown(c.Codigo); }

class EanTable : public ::testing::TestWithParam<TEanCase> {};

TEST_P(EanTable, GivesTheCheckDigit) {
  EXPECT_EQ(Calcula_ean13(GetParam().Codigo), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(FunLoja, EanTable, ::testing::ValuesIn(kEanCases));

// ---- GTIN validation ----

struct TGtinCase {
  std::string Codigo;
  bool Valid;
};

const std::vector<TGtinCase> kGtinCases = {
    {"96385074", true},        {"55123457", true},
    {"96385075", false},       {"7891000315507", true},
    {"0012345678905", true},   {"7891000315508", false},
    {"789100031550", false},    // 12 digits, though its check digit fits a 13th
    {"07891000315507", false},  // 14 digits
    {"0000000", false},        {"", false},
    {"ABCDEFGH", false},       {"9638507-", false},
    {"789100031550X", false},  {"ç963850", false},  // eight bytes, seven characters
    {" 9638507", false},
};

void PrintTo(const TGtinCase& c, std::ostream* os) { *os << Shown(c.Codigo); }

class GtinTable : public ::testing::TestWithParam<TGtinCase> {};

TEST_P(GtinTable, AcceptsOnlyWellFormedCodes) {
  EXPECT_EQ(Valida_GTIN(GetParam().Codigo), GetParam().Valid);
}

INSTANTIATE_TEST_SUITE_P(FunLoja, GtinTable, ::testing::ValuesIn(kGtinCases));

// ---- Formatar ----

struct TFormatarCase {
  std::string Texto;
  int Tamanho;
  bool Direita;
  char Caracter;
  bool Upper;
  std::string Expected;
};

const std::vector<TFormatarCase> kFormatarCases = {
    // filling and cutting
    {"abc", 5, true, '0', false, "abc00"},
    {"abc", 5, false, '0', false, "00abc"},
    {"abc", 3, false, '0', false, "abc"},
    {"abcdef", 3, true, '0', false, "abc"},
    {"abcdef", 3, false, '0', false, "def"},
    {"abc", 0, true, '0', false, ""},
    {"abc", -2, true, '0', false, ""},
    {"abc", -2, false, '0', false, ""},
    {"", 3, false, '0', false, "000"},
    // fill characters
    {"7", 3, false, '*', false, "**7"},
    {"7", 3, true, '.', false, "7.."},
    {"7", 3, false, '9', false, "997"},
    {"7", 3, true, 'x', false, "7xx"},
    {"7", 3, true, 'x', true, "7XX"},
    {"7", 3, false, '-', false, "  7"},
    {"7", 3, true, '#', false, "7  "},
    {"7", 3, true, '\t', false, "7  "},
    {"7", 3, true, '\xE7', false, "7  "},
    // accents, either case, whatever upperCase says
    {"ÁÀÂÃÄ ÉÈÊË ÍÌÎÏ ÓÒÔÕÖ ÚÙÛÜ Ç Ñ", 30, true, ' ', false, "AAAAA EEEE IIII OOOOO UUUU C N"},
    {"áàâãä éèêë íìîï óòôõö úùûü ç ñ", 30, true, ' ', false, "AAAAA EEEE IIII OOOOO UUUU C N"},
    {"ação", 4, true, ' ', false, "aCAo"},
    {"ação", 4, true, ' ', true, "ACAO"},
    // everything else outside printable ASCII, and '?', is a blank
    {"xÅÆÐ×ØÝåæðøýx", 13, true, '.', false, "x           x"},
    {"a€bßc¿d😀e", 9, true, '.', false, "a b c d e"},
    {"ok?", 3, true, '.', false, "ok "},
    {"a\tb\x7F", 4, true, '.', false, "a b "},
    {"a\xFF"
     "b",
     4, true, '.', false, "a b."},
    {"a-b/c,d;e@f[g]h~i_j", 19, true, '.', false, "a-b/c,d;e@f[g]h~i_j"},
    // widths count characters, not bytes
    {"ação", 6, false, '0', true, "00ACAO"},
    {"ãçéxyz", 2, true, ' ', false, "AC"},
    {"xyzãçé", 2, false, ' ', false, "CE"},
    // trimming comes first; a no-break space is not trimmed, it becomes a blank
    {"  ab \t\r\n", 4, true, '.', false, "ab.."},
    {"\x01\x1F ab", 4, false, '.', false, "..ab"},
    {"\xC2\xA0"
     "ab",
     4, false, '.', false, ". ab"},
    {" \t ", 2, true, '.', false, ".."},
    // upperCase
    {"Abc", 4, true, '.', false, "Abc."},
    {"Abc", 4, true, '.', true, "ABC."},
};

void PrintTo(const TFormatarCase& c, std::ostream* os) {
  *os << Shown(c.Texto) << " " << c.Tamanho << (c.Direita ? " right " : " left ")
      << Shown(std::string(1, c.Caracter)) << (c.Upper ? " upper" : " as is");
}

class FormatarTable : public ::testing::TestWithParam<TFormatarCase> {};

TEST_P(FormatarTable, FillsOrCutsPlainText) {
  const auto& c = GetParam();
  EXPECT_EQ(Formatar(c.Texto, c.Tamanho, c.Direita, c.Caracter, c.Upper), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(FunLoja, FormatarTable, ::testing::ValuesIn(kFormatarCases));

// ---- barcode to publish ----

struct TCodBarraCase {
  const char* Name;
  int64_t ProCod;
  std::string ProRef, ProOri, Expected;
};

const std::vector<TCodBarraCase> kCodBarraCases = {
    {"ValidEan13", 1, "REF1", "7891000315507", "7891000315507"},
    {"DigitsOfTheOrigin", 1, "REF1", "789-1000-31550-7", "7891000315507"},
    {"OriginIsTheReference", 1, "SKU 96385074", "SKU 96385074", ""},
    {"DigitsAreTheReference", 1, "7891000315507", "789-1000-31550-7", ""},
    {"ReferenceIsNotReducedToDigits", 1, "789-1000-31550-7", "7891000315507", "7891000315507"},
    {"WrongCheckDigit", 1, "REF1", "7891000315508", ""},
    {"Leading000", 1, "REF1", "0001234567895", ""},
    {"NineAndTheProductCode", 123456, "REF1", "9123456000019", ""},
    {"NineAndAnotherCode", 123457, "REF1", "9123456000019", "9123456000019"},
    {"NineAndTheShortProductCode", 42, "REF1", "9000042000014", ""},
    {"Prefix7890AndTheProductCode", 123456, "REF1", "7890123456784", ""},
    {"Prefix7890AndAnotherCode", 999999, "REF1", "7890123456784", "7890123456784"},
    {"Prefix7890AndTheLastThree", 123456, "REF1", "7890999456123", ""},
    {"Prefix7890AndZeroPaddedCode", 1, "REF1", "7890000001120", ""},
    {"SevenDigitCodeAfterNine", 1234567, "REF1", "9234567000017", "9234567000017"},
    {"SevenDigitCodeAfter7890", 1234567, "REF1", "7890234567126", "7890234567126"},
    {"SevenDigitCodeLastThree", 1234567, "REF1", "7890999567126", "7890999567126"},
    {"NegativeCode", -1, "REF1", "7890000001120", "7890000001120"},
    {"ValidGtin8", 1, "REF1", "96385074", "96385074"},
    {"InvalidGtin8", 1, "REF1", "96385075", ""},
    {"TwelveDigits", 1, "REF1", "789100031550", ""},
    {"FourteenDigits", 1, "REF1", "07891000315507", ""},
    {"NoDigits", 1, "REF1", "sem codigo", ""},
    {"Empty", 1, "REF1", "", ""},
};

void PrintTo(const TCodBarraCase& c, std::ostream* os) { *os << c.Name; }

class CodBarraTable : public ::testing::TestWithParam<TCodBarraCase> {};

TEST_P(CodBarraTable, PublishesOnlyRealBarcodes) {
  const auto& c = GetParam();
  EXPECT_EQ(fncCodBarraNFe(c.ProCod, c.ProRef, c.ProOri), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(FunLoja, CodBarraTable, ::testing::ValuesIn(kCodBarraCases),
                         [](const auto& pInfo) { return std::string(pInfo.param.Name); });

}  // namespace
