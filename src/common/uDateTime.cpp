/*
 * Converts between the floating TDateTime form and calendar parts. Dates go through Hinnant's
 * day-count algorithms, shifted by UnixEpochDays between the 1970 and 1899 origins, and times go
 * through whole milliseconds. TTimeStamp is the exact integer pair between the two forms: every
 * decoder first rounds through DateTimeToTimeStamp, then splits days and milliseconds.
 * FormatDateTime, DataAnoMesDia, Now and the Date/Time helpers build on these functions.
 */
#include "common/uDateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <fmt/format.h>

#include "common/uException.h"

namespace {

// Milliseconds in a day: 24 * 60 * 60 * 1000.
constexpr int64_t MSecsPerDay = 86'400'000;
// 1970-01-01 counted from 1899-12-30.
constexpr int64_t UnixEpochDays = 25'569;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day falls at their end; January and February belong to
  // the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from 1 March: 1 March gives (153 * 0 + 2) / 5 + 1 - 1 = 0.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  // Day within the 400-year era, adding the leap days up to that year.
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01: y = 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 =
  // 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  // Inverse steps: the count is moved to start on 0000-03-01 and split into 400-year eras of
  // 146097 days.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Year of the era, with the effect of leap days removed from the day count.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to their calendar year.
  year = static_cast<int>(y + (month <= 2));
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

bool IsValidDate(int pYear, int pMonth, int pDay) {
  static constexpr int DaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Only years 1 to 9999 are accepted.
  if (pYear < 1 || pYear > 9999 || pMonth < 1 || pMonth > 12 || pDay < 1) return false;
  // February gains a day in leap years: 2000 has 29 days, 1900 has 28.
  const int last = DaysInMonth[pMonth - 1] + (pMonth == 2 && IsLeapYear(pYear) ? 1 : 0);
  return pDay <= last;
}

TDate EncodeDate(int pYear, int pMonth, int pDay) {
  if (!IsValidDate(pYear, pMonth, pDay))
    throw Exception(fmt::format("Data inválida: {:04}-{:02}-{:02}", pYear, pMonth, pDay));
  // 1970-01-01 gives 0 + 25569 = 25569 days since 1899-12-30.
  const int64_t days =
      DaysFromCivil(pYear, static_cast<unsigned>(pMonth), static_cast<unsigned>(pDay)) +
      UnixEpochDays;
  return TDate(static_cast<double>(days));
}

TTime EncodeTime(int pHour, int pMinute, int pSecond, int pMilliSecond) {
  if (pHour < 0 || pHour > 23 || pMinute < 0 || pMinute > 59 || pSecond < 0 || pSecond > 59 ||
      pMilliSecond < 0 || pMilliSecond > 999)
    throw Exception(fmt::format("Hora inválida: {:02}:{:02}:{:02}.{:03}", pHour, pMinute, pSecond,
                                pMilliSecond));
  // 12:30:00.500 gives ((12 * 60 + 30) * 60 + 0) * 1000 + 500 = 45000500 ms, about 0.52084 of a
  // day.
  const int64_t ms = ((pHour * 60LL + pMinute) * 60 + pSecond) * 1000 + pMilliSecond;
  return TTime(static_cast<double>(ms) / MSecsPerDay);
}

TDateTime EncodeDateTime(const TDateTimeParts& p) {
  // Goes through TTimeStamp so dates before 1899-12-30 keep their forward-counting fraction; the
  // time is turned back into whole milliseconds with llround, which removes floating error.
  return TimeStampToDateTime(
      {static_cast<int64_t>(EncodeDate(p.Year, p.Month, p.Day).Value),
       static_cast<int32_t>(std::llround(
           EncodeTime(p.Hour, p.Minute, p.Second, p.MilliSecond).Value * MSecsPerDay))});
}

TTimeStamp DateTimeToTimeStamp(TDateTime pValue) {
  const double v = pValue.Value;
  if (v >= 0) {
    // Rounds the whole value before splitting, so 1.9999999999 gives day 2 at 0 ms rather than day
    // 1 at 86400000 ms.
    const int64_t total = std::llround(v * MSecsPerDay);
    return {total / MSecsPerDay, static_cast<int32_t>(total % MSecsPerDay)};
  }
  // Negative values: the integer part is the day, the fraction (taken positive) the time.
  int64_t days = static_cast<int64_t>(std::trunc(v));
  // -1.25 gives day -1 and 0.25 * 86400000 = 21600000 ms, which is 06:00.
  int64_t ms = std::llround(std::fabs(v - std::trunc(v)) * MSecsPerDay);
  // A fraction that rounds up to a whole day moves back one day: -1.9999999999 gives day -2 at 0
  // ms.
  if (ms >= MSecsPerDay) {
    ms = 0;
    days -= 1;
  }
  return {days, static_cast<int32_t>(ms)};
}

TDateTime TimeStampToDateTime(TTimeStamp pValue) {
  const double frac = static_cast<double>(pValue.MilliSeconds) / MSecsPerDay;
  const double days = static_cast<double>(pValue.Days);
  // Inverse of the negative case: day -1 with 21600000 ms gives -1 - 0.25 = -1.25.
  return TDateTime(pValue.Days >= 0 ? days + frac : days - frac);
}

TDateTimeParts DecodeDateTime(TDateTime pValue) {
  const TTimeStamp ts = DateTimeToTimeStamp(pValue);
  TDateTimeParts p;
  // Converts from the 1899 origin to the Unix origin that CivilFromDays expects.
  CivilFromDays(ts.Days - UnixEpochDays, p.Year, p.Month, p.Day);
  int32_t ms = ts.MilliSeconds;
  // Peels off milliseconds, seconds and minutes; the rest is the hour, at most 23 since
  // MilliSeconds is below one day.
  p.MilliSecond = ms % 1000;
  ms /= 1000;
  p.Second = ms % 60;
  ms /= 60;
  p.Minute = ms % 60;
  p.Hour = ms / 60;
  return p;
}

void DecodeDate(TDateTime pValue, int& pYear, int& pMonth, int& pDay) {
  const TDateTimeParts p = DecodeDateTime(pValue);
  pYear = p.Year;
  pMonth = p.Month;
  pDay = p.Day;
}

void DecodeTime(TDateTime pValue, int& pHour, int& pMinute, int& pSecond, int& pMilliSecond) {
  const TDateTimeParts p = DecodeDateTime(pValue);
  pHour = p.Hour;
  pMinute = p.Minute;
  pSecond = p.Second;
  pMilliSecond = p.MilliSecond;
}

TDate DateOf(TDateTime pValue) {
  // Whole days only; for negative values this is the day as TTimeStamp defines it, not floor.
  return TDate(static_cast<double>(DateTimeToTimeStamp(pValue).Days));
}

TTime TimeOf(TDateTime pValue) {
  return TTime(static_cast<double>(DateTimeToTimeStamp(pValue).MilliSeconds) / MSecsPerDay);
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // Milliseconds come from the same time point as t, so both parts describe one instant.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  // localtime_r converts to the local zone in a thread-safe way.
  localtime_r(&t, &local);
  return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec, static_cast<int>(ms)});
}

TDate Date() { return DateOf(Now()); }

TTime Time() { return TimeOf(Now()); }

std::string FormatDateTime(const std::string& pFormat, TDateTime pValue) {
  const TDateTimeParts p = DecodeDateTime(pValue);
  std::string out;
  bool afterHour = false;
  size_t i = 0;
  // Counts the run of the same letter from i in either case; "| 0x20" turns an ASCII capital into
  // lower case.
  auto run = [&](char c) {
    size_t n = 0;
    while (i + n < pFormat.size() && (pFormat[i + n] | 0x20) == c) ++n;
    return n;
  };
  while (i < pFormat.size()) {
    const char c = pFormat[i];
    // Quoted text is copied without its quotes; an unclosed quote copies the rest of the format.
    if (c == '\'' || c == '"') {
      const size_t end = pFormat.find(c, i + 1);
      const size_t stop = end == std::string::npos ? pFormat.size() : end;
      out.append(pFormat, i + 1, stop - i - 1);
      i = stop == pFormat.size() ? stop : stop + 1;
      continue;
    }
    const char lc = static_cast<char>(c | 0x20);
    size_t n = 0;
    switch (lc) {
      case 'd':
        n = run('d');
        // Day 5 gives "5" for "d" and "05" for "dd"; longer runs are consumed whole and print like
        // "dd".
        out += n >= 2 ? fmt::format("{:02}", p.Day) : std::to_string(p.Day);
        afterHour = false;
        break;
      case 'm':
        n = run('m');
        // "dd/mm/yyyy hh:mm" prints the month for the first "mm" and the minutes for the second,
        // because the ':' in between leaves afterHour set.
        if (afterHour)
          out += n >= 2 ? fmt::format("{:02}", p.Minute) : std::to_string(p.Minute);
        else
          out += n >= 2 ? fmt::format("{:02}", p.Month) : std::to_string(p.Month);
        afterHour = false;
        break;
      case 'y':
        n = run('y');
        // Three or more y give four digits; one or two give the last two, so 1999 prints "99".
        out += n >= 3 ? fmt::format("{:04}", p.Year) : fmt::format("{:02}", p.Year % 100);
        afterHour = false;
        break;
      case 'h':
        n = run('h');
        out += n >= 2 ? fmt::format("{:02}", p.Hour) : std::to_string(p.Hour);
        afterHour = true;
        break;
      case 'n':
        n = run('n');
        out += n >= 2 ? fmt::format("{:02}", p.Minute) : std::to_string(p.Minute);
        afterHour = false;
        break;
      case 's':
        n = run('s');
        out += n >= 2 ? fmt::format("{:02}", p.Second) : std::to_string(p.Second);
        afterHour = false;
        break;
      case 'z':
        n = run('z');
        out += n >= 3 ? fmt::format("{:03}", p.MilliSecond) : std::to_string(p.MilliSecond);
        afterHour = false;
        break;
      default:
        // Any other character is copied one at a time and leaves afterHour as it was.
        out += c;
        n = 1;
        // Separators keep the hour context ("hh:mm").
        break;
    }
    i += n;
  }
  return out;
}

TDate DataAnoMesDia(const std::string& pTexto, bool pResto) {
  int a = 0, m = 0, d = 0;
  char s1 = 0, s2 = 0;
  // Without pResto the text must be exactly ten characters; with it, only the first ten are read.
  // Both separators must be '-', and "2023-02-29" fails the calendar check here with this
  // function's own message.
  if ((pResto ? pTexto.size() < 10 : pTexto.size() != 10) ||
      std::sscanf(pTexto.substr(0, 10).c_str(), "%4d%c%2d%c%2d", &a, &s1, &m, &s2, &d) != 5 ||
      s1 != '-' || s2 != '-' || !IsValidDate(a, m, d))
    throw Exception("'" + pTexto + "' não é uma data válida");
  return EncodeDate(a, m, d);
}
