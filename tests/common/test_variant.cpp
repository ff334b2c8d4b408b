/*
 * Checks how Variant holds and converts values. It covers which kind each C++ argument type gives,
 * what a null reads as, the text form of numbers, booleans and dates, parsing from text and the
 * texts it refuses, range checks and rounding on integer conversion, and number formatting that
 * ignores the process locale. Each test stands alone; the locale test puts back the LC_NUMERIC
 * setting it found.
 */
#include <clocale>
#include <limits>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "common/uVariant.h"

namespace {

// int and int16_t give Integer, while long, long long and unsigned int all give Int64, so a 32-bit
// unsigned value is never held as a signed Integer.
TEST(Variant, KindFollowsTheCppType) {
  EXPECT_EQ(Variant().Kind(), Variant::TKind::Null);
  EXPECT_EQ(Variant(nullptr).Kind(), Variant::TKind::Null);
  EXPECT_EQ(Variant(5).Kind(), Variant::TKind::Integer);
  EXPECT_EQ(Variant(int16_t{5}).Kind(), Variant::TKind::Integer);
  EXPECT_EQ(Variant(5L).Kind(), Variant::TKind::Int64);
  EXPECT_EQ(Variant(5LL).Kind(), Variant::TKind::Int64);
  EXPECT_EQ(Variant(5u).Kind(), Variant::TKind::Int64);
  EXPECT_EQ(Variant(true).Kind(), Variant::TKind::Boolean);
  EXPECT_EQ(Variant(1.5).Kind(), Variant::TKind::Double);
  EXPECT_EQ(Variant("x").Kind(), Variant::TKind::String);
  EXPECT_EQ(Variant(TBytes{1}).Kind(), Variant::TKind::Bytes);
  EXPECT_EQ(Variant(TDateTime(2)).Kind(), Variant::TKind::DateTime);
}

TEST(Variant, NullReadsAsEmpty) {
  const Variant v;
  EXPECT_EQ(v.AsInteger(), 0);
  EXPECT_EQ(v.AsFloat(), 0.0);
  EXPECT_EQ(v.AsString(), "");
  EXPECT_FALSE(v.AsBoolean());
  EXPECT_TRUE(v.AsDateTime().IsEmpty());
}

struct TTextCase {
  Variant value;
  std::string text;
};

std::ostream& operator<<(std::ostream& os, const TTextCase& c) { return os << c.text; }

class VariantAsString : public ::testing::TestWithParam<TTextCase> {};

TEST_P(VariantAsString, UsesDotAndPlainForms) {
  EXPECT_EQ(GetParam().value.AsString(), GetParam().text);
}

// 0.1 + 0.2 is printed as "0.3", so the text is a short form rather than every digit; 1e15
// switches to exponent form; dates print as day/month/year and times as hh:mm:ss.
INSTANTIATE_TEST_SUITE_P(
    Table, VariantAsString,
    ::testing::Values(TTextCase{Variant(33.33), "33.33"}, TTextCase{Variant(0.1 + 0.2), "0.3"},
                      TTextCase{Variant(-2.5), "-2.5"}, TTextCase{Variant(1e15), "1e+15"},
                      TTextCase{Variant(9223372036854775807LL), "9223372036854775807"},
                      TTextCase{Variant(true), "True"},
                      TTextCase{Variant(EncodeDate(2026, 2, 20)), "20/02/2026"},
                      TTextCase{Variant(EncodeTime(14, 5, 0)), "14:05:00"},
                      TTextCase{Variant(EncodeDateTime({2026, 2, 20, 14, 5, 0, 0})),
                                "20/02/2026 14:05:00"}));

TEST(Variant, ConversionsFromText) {
  EXPECT_EQ(Variant(" 42 ").AsInteger(), 42);
  EXPECT_EQ(Variant("-9007199254740993").AsInt64(), -9007199254740993LL);
  EXPECT_DOUBLE_EQ(Variant("12.75").AsFloat(), 12.75);
  EXPECT_EQ(Variant("20/02/2026").AsDateTime(), EncodeDate(2026, 2, 20));
  EXPECT_EQ(Variant("2026-02-20 06:00").AsDateTime(), EncodeDateTime({2026, 2, 20, 6, 0, 0, 0}));
  EXPECT_TRUE(Variant("true").AsBoolean());
  // Only a dot is taken as the decimal mark, so "12,75" throws instead of reading as 12 or 1275.
  EXPECT_THROW(Variant("12,75").AsFloat(), Exception);
  // Texts the parser takes that are no amount or quantity.
  for (const char* t : {"nan", "inf", "-infinity", "NAN", "1e400"})
    EXPECT_THROW(Variant(t).AsFloat(), Exception) << t;
  EXPECT_THROW(Variant("abc").AsInteger(), Exception);
  // The calendar is checked, so 31 February throws rather than rolling over into March.
  EXPECT_THROW(Variant("31/02/2026").AsDateTime(), Exception);
}

TEST(Variant, RangeAndRounding) {
  // 2^40 does not fit in 32 bits, so AsInteger throws instead of truncating.
  EXPECT_THROW(Variant(int64_t{1} << 40).AsInteger(), Exception);
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  EXPECT_EQ(Variant(2.5).AsInteger(), 3);
  EXPECT_EQ(Variant(-2.5).AsInteger(), -3);
  EXPECT_THROW(Variant(std::numeric_limits<double>::infinity()).AsInt64(), Exception);
}

TEST(Variant, NumbersIgnoreTheProcessLocale) {
  // The text setlocale returns may be overwritten by the next setlocale call, so it is copied into
  // a string before the locale is changed.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // The test is skipped only when both calls fail, and in that case the locale was never changed.
  if (!std::setlocale(LC_NUMERIC, "pt_BR.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    GTEST_SKIP() << "no comma-decimal locale installed";
  EXPECT_EQ(Variant(33.33).AsString(), "33.33");
  EXPECT_DOUBLE_EQ(Variant("33.33").AsFloat(), 33.33);
  // The EXPECTs above do not stop the test when they fail, so this restore line always runs once
  // the locale has been switched.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
