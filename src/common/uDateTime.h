#pragma once

#include <cstdint>
#include <string>

// Date and time as days since 1899-12-30 with the time of day as the fraction. The zero
// value means "empty". Dates before 1899-12-30 are negative; their fraction still counts
// forward from midnight (-1.25 is 1899-12-29 06:00).
struct TDateTime {
  double Value = 0.0;

  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double pValue) : Value(pValue) {}

  constexpr bool IsEmpty() const { return Value == 0.0; }
  constexpr auto operator<=>(const TDateTime&) const = default;
};

// As in the system's original platform, a date and a time are date-times whose time or
// date part is zero.
using TDate = TDateTime;
using TTime = TDateTime;

struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

// Raise Exception on an invalid date or time.
TDate EncodeDate(int pYear, int pMonth, int pDay);
TTime EncodeTime(int pHour, int pMinute, int pSecond, int pMilliSecond = 0);
TDateTime EncodeDateTime(const TDateTimeParts& pParts);
bool IsValidDate(int pYear, int pMonth, int pDay);
// "yyyy-mm-dd" (a "-" between the parts) as a date; with pResto any text may follow the ten
// characters. Anything else raises "'<text>' não é uma data válida".
TDate DataAnoMesDia(const std::string& pTexto, bool pResto = false);

// Rounds to the nearest millisecond.
TDateTimeParts DecodeDateTime(TDateTime pValue);
void DecodeDate(TDateTime pValue, int& pYear, int& pMonth, int& pDay);
void DecodeTime(TDateTime pValue, int& pHour, int& pMinute, int& pSecond, int& pMilliSecond);

TDate DateOf(TDateTime pValue);
TTime TimeOf(TDateTime pValue);

// The local clock.
TDateTime Now();
TDate Date();
TTime Time();

// Whole days since 1899-12-30 and milliseconds since midnight, the exact form behind a
// date-time (the time part rounded to the millisecond).
struct TTimeStamp {
  int64_t Days = 0;
  int32_t MilliSeconds = 0;
};
TTimeStamp DateTimeToTimeStamp(TDateTime pValue);
TDateTime TimeStampToDateTime(TTimeStamp pValue);

// Formats with the tokens d dd m mm yy yyyy h hh n nn s ss z zzz; "m" or "mm" right after
// an hour token means minutes, and text in '...' or "..." is copied as it stands.
std::string FormatDateTime(const std::string& pFormat, TDateTime pValue);
