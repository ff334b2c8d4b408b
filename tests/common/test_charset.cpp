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

}  // namespace
