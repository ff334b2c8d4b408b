#include <gtest/gtest.h>

#include "common/uCharset.h"
#include "common/uException.h"

namespace {

TEST(Charset, Cp1252RoundTrip) {
  const std::string utf8 = "AÇÃO é ü €";
  const std::string cp = ConvertCharset(utf8, "UTF-8", "CP1252");
  EXPECT_EQ(cp, std::string("A\xC7\xC3O \xE9 \xFC \x80"));
  EXPECT_EQ(ConvertCharset(cp, "CP1252", "UTF-8"), utf8);
}

TEST(Charset, UnmappableTextIsAnError) {
  EXPECT_THROW(ConvertCharset("中", "UTF-8", "CP1252"), Exception);
  EXPECT_THROW(ConvertCharset("\xC3", "UTF-8", "CP1252"), Exception);
}

TEST(Charset, FirebirdNames) {
  EXPECT_EQ(IconvNameOfFirebirdCharset("WIN1252"), "CP1252");
  EXPECT_EQ(IconvNameOfFirebirdCharset("iso8859_1"), "ISO-8859-1");
  EXPECT_EQ(IconvNameOfFirebirdCharset("DOS850"), "CP850");
  EXPECT_EQ(IconvNameOfFirebirdCharset("UTF8"), "");
  EXPECT_EQ(IconvNameOfFirebirdCharset("NONE"), "");
}

TEST(Charset, Utf8LeftCountsCharacters) {
  EXPECT_EQ(Utf8Left("AÇÃO", 2), "AÇ");
  EXPECT_EQ(Utf8Left("abc", 10), "abc");
  EXPECT_EQ(Utf8Left("", 3), "");
  EXPECT_TRUE(IsValidUtf8("AÇÃO"));
  EXPECT_FALSE(IsValidUtf8("A\xC7"));
}

// Well-formed UTF-8 up to its edges stays as it is; every other byte is read as Windows-1252,
// and what comes out is always UTF-8 iconv takes.
TEST(Charset, TextoUtf8KeepsWellFormedUtf8AndReadsOtherBytesAsWindows1252) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"\xE0\xA0\x80 \xF4\x8F\xBF\xBF \xED\x9F\xBF", "\xE0\xA0\x80 \xF4\x8F\xBF\xBF \xED\x9F\xBF"},
      {"\xE0\x9F\x80", "àŸ€"},              // overlong three bytes
      {"\xF4\x90\x80\x80", "ô\xC2\x90€€"},  // past U+10FFFF
      {"\xF0\x9F\x98", "ðŸ˜"},              // four-byte character cut short
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {std::string("a\0b\xFF", 4), std::string("a\0bÿ", 5)},
  };
  for (const auto& [entrada, saida] : cases) {
    SCOPED_TRACE(entrada);
    EXPECT_EQ(TextoUtf8(entrada), saida);
    EXPECT_NO_THROW(ConvertCharset(TextoUtf8(entrada), "UTF-8", "UTF-16LE"));
  }
  EXPECT_EQ(Cp1252ParaUtf8("Servi\xE7o \x80"), "Serviço €");
}

}  // namespace
