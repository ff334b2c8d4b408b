#include <gtest/gtest.h>

#include "common/uDateTime.h"
#include "common/uException.h"

namespace {

struct TDateCase {
  int y, m, d, h, n, s, ms;
  double value;  // the date-time's number, as the ERP stores it
};

std::ostream& operator<<(std::ostream& os, const TDateCase& c) { return os << c.value; }

class DateTimeEncoding : public ::testing::TestWithParam<TDateCase> {};

TEST_P(DateTimeEncoding, EncodesAndDecodesBothWays) {
  const TDateCase c = GetParam();
  const TDateTime v = EncodeDateTime({c.y, c.m, c.d, c.h, c.n, c.s, c.ms});
  EXPECT_NEAR(v.Value, c.value, 1e-9);
  const TDateTimeParts p = DecodeDateTime(TDateTime(c.value));
  EXPECT_EQ(p.Year, c.y);
  EXPECT_EQ(p.Month, c.m);
  EXPECT_EQ(p.Day, c.d);
  EXPECT_EQ(p.Hour, c.h);
  EXPECT_EQ(p.Minute, c.n);
  EXPECT_EQ(p.Second, c.s);
  EXPECT_EQ(p.MilliSecond, c.ms);
}

INSTANTIATE_TEST_SUITE_P(Table, DateTimeEncoding,
                         ::testing::Values(TDateCase{1899, 12, 30, 0, 0, 0, 0, 0.0},
                                           TDateCase{1900, 1, 1, 0, 0, 0, 0, 2.0},
                                           TDateCase{2000, 2, 29, 12, 0, 0, 0, 36585.5},
                                           TDateCase{2026, 2, 20, 6, 0, 0, 0, 46073.25},
                                           TDateCase{1899, 12, 29, 6, 0, 0, 0, -1.25},
                                           TDateCase{1858, 11, 17, 0, 0, 0, 0, -15018.0},
                                           TDateCase{2026, 12, 15, 23, 59, 59, 999,
                                                     46371.0 + 86399999.0 / 86400000.0}));

TEST(DateTime, InvalidPartsAreRefused) {
  EXPECT_THROW(EncodeDate(2025, 2, 29), Exception);
  EXPECT_THROW(EncodeDate(2026, 13, 1), Exception);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), Exception);
  EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
}

TEST(DateTime, DateOfAndTimeOfSplitTheValue) {
  const TDateTime v = EncodeDateTime({2026, 2, 20, 14, 37, 52, 0});
  EXPECT_EQ(DateOf(v), EncodeDate(2026, 2, 20));
  EXPECT_NEAR(TimeOf(v).Value, EncodeTime(14, 37, 52).Value, 1e-12);
  // Rounding to the millisecond may carry into the next day.
  EXPECT_EQ(DateOf(TDateTime(46073.0 + 0.99999999999)), EncodeDate(2026, 2, 21));
}

TEST(DateTime, FormatsWithTheUsualTokens) {
  const TDateTime v = EncodeDateTime({2026, 2, 5, 9, 7, 3, 45});
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", v), "05/02/2026");
  EXPECT_EQ(FormatDateTime("hh:mm:ss", v), "09:07:03");
  EXPECT_EQ(FormatDateTime("DD/MM/YYYY - hh:mm:ss:zzz", v), "05/02/2026 - 09:07:03:045");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", v), "2026-02-05 09:07");
  EXPECT_EQ(FormatDateTime("d/m/yy 'as' h", v), "5/2/26 as 9");
}

TEST(DateTime, NowIsTodayOnTheLocalClock) {
  const TDateTime now = Now();
  const TDate today = Date();
  EXPECT_TRUE(DateOf(now) == today || DateOf(now).Value + 1 == today.Value);
}

}  // namespace
