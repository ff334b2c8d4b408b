/*
 * Converts Variant values between kinds using fixed, locale-independent text forms: numbers with
 * '.' and no grouping, dates as dd/mm/yyyy or yyyy-mm-dd with an optional time, booleans as
 * True/False. Text is trimmed before parsing, and text that does not parse whole raises an
 * Exception quoting it. Null converts to zero, false, empty text or a default TDateTime; bytes
 * convert only to text and to bytes.
 */
#include "common/uVariant.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/uException.h"
#include "common/uTextoAscii.h"

namespace {

std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// A leading '+' is skipped because from_chars accepts none; "12abc", "" and values past int64
// raise, the last through the errc check.
int64_t ParseInt64(const std::string& text) {
  const std::string t = Trimmed(text);
  int64_t v = 0;
  const char* first = t.data();
  if (!t.empty() && t[0] == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || ptr != t.data() + t.size())
    throw Exception("'" + text + "' não é um valor inteiro válido");
  return v;
}

// The bounds are ±2^63, and 2^63 itself is the first double past int64's maximum. llround rounds
// halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int64_t RoundToInt64(double v) {
  if (!std::isfinite(v) || v >= 9.2233720368547758e18 || v < -9.2233720368547758e18)
    throw Exception("Valor fora do intervalo de um inteiro: " + FloatToStrDot(v));
  return std::llround(v);
}

// A whole value shows only the date, a fraction under one day only the time, and anything else
// both; 0.0 counts as whole and so shows as a date.
std::string DateTimeText(TDateTime v) {
  if (v.Value == std::trunc(v.Value)) return FormatDateTime("dd/mm/yyyy", v);
  if (std::fabs(v.Value) < 1.0) return FormatDateTime("hh:nn:ss", v);
  return FormatDateTime("dd/mm/yyyy hh:nn:ss", v);
}

}  // namespace

// Fifteen significant digits with trailing zeros dropped: 0.1 + 0.2 prints "0.3" and 1e20 prints
// "1e+20"; the zero test also turns -0.0 into "0".
std::string FloatToStrDot(double pValue) {
  if (pValue == 0) return "0";
  return fmt::format("{:.15g}", pValue);
}

double StrToFloatDot(const std::string& pText) {
  const std::string t = Trimmed(pText);
  double v = 0;
  const char* first = t.data();
  if (!t.empty() && t[0] == '+') ++first;
  // from_chars for double ignores the locale, so "1,5" stops at the comma and raises.
  const auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), v);
  // "nan" and "inf" parse too, but are no amount or quantity anything can hold.
  if (t.empty() || ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(v))
    throw Exception("'" + pText + "' não é um valor numérico válido");
  return v;
}

TDateTime StrToDateTimeText(const std::string& pText) {
  const std::string t = Trimmed(pText);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  size_t pos = 0;
  auto num = [&](size_t maxDigits) {
    size_t n = 0;
    int v = 0;
    while (pos < t.size() && n < maxDigits && t[pos] >= '0' && t[pos] <= '9') {
      v = v * 10 + (t[pos] - '0');
      ++pos;
      ++n;
    }
    if (n == 0) throw Exception("'" + pText + "' não é uma data válida");
    return v;
  };
  auto expect = [&](char c) {
    if (pos >= t.size() || t[pos] != c) throw Exception("'" + pText + "' não é uma data válida");
    ++pos;
  };
  auto timePart = [&]() {
    h = num(2);
    expect(':');
    mi = num(2);
    if (pos < t.size() && t[pos] == ':') {
      ++pos;
      s = num(2);
      if (pos < t.size() && (t[pos] == '.' || t[pos] == ':')) {
        ++pos;
        const size_t start = pos;
        ms = num(3);
        // Digits after the seconds are milliseconds scaled to three places: ".5" gives 500 and
        // ".05" gives 50.
        for (size_t k = pos - start; k < 3; ++k) ms *= 10;
      }
    }
  };
  // A ':' at index 1 or 2 means a bare time such as "9:30" or "09:30:15.5"; anything else must
  // start with a date.
  const bool timeOnly = t.size() >= 3 && (t[1] == ':' || t[2] == ':');
  if (timeOnly) {
    timePart();
    if (pos != t.size()) throw Exception("'" + pText + "' não é uma data válida");
    return EncodeTime(h, mi, s, ms);
  }
  // Up to four digits are read, then the separator decides: '-' means yyyy-mm-dd, otherwise
  // dd/mm/yyyy; "2024/01/05" reads day 2024 and fails IsValidDate.
  const int first = num(4);
  if (pos < t.size() && t[pos] == '-') {
    y = first;
    expect('-');
    mo = num(2);
    expect('-');
    d = num(2);
  } else {
    d = first;
    expect('/');
    mo = num(2);
    expect('/');
    y = num(4);
  }
  if (pos < t.size() && (t[pos] == ' ' || t[pos] == 'T')) {
    ++pos;
    timePart();
  }
  // Trailing text such as a zone suffix "Z" raises here, and a date like 31/02/2024 raises on the
  // next line.
  if (pos != t.size()) throw Exception("'" + pText + "' não é uma data válida");
  if (!IsValidDate(y, mo, d)) throw Exception("'" + pText + "' não é uma data válida");
  return EncodeDateTime({y, mo, d, h, mi, s, ms});
}

int32_t Variant::AsInteger() const {
  // The value is widened first so texts and doubles get one range check; 3000000000 raises here.
  const int64_t v = AsInt64();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw Exception("Valor " + std::to_string(v) + " fora do intervalo de um inteiro de 32 bits");
  return static_cast<int32_t>(v);
}

int64_t Variant::AsInt64() const {
  switch (Kind()) {
    case TKind::Null: return 0;
    case TKind::Integer: return Get<int32_t>();
    case TKind::Int64: return Get<int64_t>();
    // Rounded, not truncated: 2.5 gives 3.
    case TKind::Double: return RoundToInt64(Get<double>());
    case TKind::String: return ParseInt64(Get<std::string>());
    case TKind::Boolean: return Get<bool>() ? 1 : 0;
    // Truncated to whole days before the range check, so 45000.75 gives 45000.
    case TKind::DateTime: return RoundToInt64(std::trunc(Get<TDateTime>().Value));
    case TKind::Bytes: break;
  }
  throw Exception("Não é possível converter bytes em inteiro");
}

double Variant::AsFloat() const {
  switch (Kind()) {
    case TKind::Null: return 0;
    case TKind::Integer: return Get<int32_t>();
    case TKind::Int64: return static_cast<double>(Get<int64_t>());
    case TKind::Double: return Get<double>();
    case TKind::String: return StrToFloatDot(Get<std::string>());
    case TKind::Boolean: return Get<bool>() ? 1 : 0;
    case TKind::DateTime: return Get<TDateTime>().Value;
    case TKind::Bytes: break;
  }
  throw Exception("Não é possível converter bytes em número");
}

std::string Variant::AsString() const {
  switch (Kind()) {
    case TKind::Null: return {};
    case TKind::Integer: return std::to_string(Get<int32_t>());
    case TKind::Int64: return std::to_string(Get<int64_t>());
    case TKind::Double: return FloatToStrDot(Get<double>());
    case TKind::String: return Get<std::string>();
    case TKind::Bytes: {
      const TBytes& b = Get<TBytes>();
      return std::string(b.begin(), b.end());
    }
    case TKind::DateTime: return DateTimeText(Get<TDateTime>());
    // The capitalised "True"/"False" is what AsBoolean reads back, case-insensitively.
    case TKind::Boolean: return Get<bool>() ? "True" : "False";
  }
  return {};
}

// Bytes come back as stored; any other kind passes through AsString, so 2.5 becomes the bytes of
// "2.5".
TBytes Variant::AsBytes() const {
  if (Kind() == TKind::Bytes) return Get<TBytes>();
  if (IsNull()) return {};
  const std::string s = AsString();
  return TBytes(s.begin(), s.end());
}

TDateTime Variant::AsDateTime() const {
  switch (Kind()) {
    case TKind::Null: return TDateTime();
    case TKind::DateTime: return Get<TDateTime>();
    // Numbers are taken as the TDateTime value itself, not parsed as text.
    case TKind::Integer: return TDateTime(Get<int32_t>());
    case TKind::Int64: return TDateTime(static_cast<double>(Get<int64_t>()));
    case TKind::Double: return TDateTime(Get<double>());
    case TKind::String: return StrToDateTimeText(Get<std::string>());
    case TKind::Boolean:
    case TKind::Bytes: break;
  }
  throw Exception("Não é possível converter o valor em data");
}

bool Variant::AsBoolean() const {
  switch (Kind()) {
    case TKind::Null: return false;
    case TKind::Boolean: return Get<bool>();
    case TKind::Integer: return Get<int32_t>() != 0;
    case TKind::Int64: return Get<int64_t>() != 0;
    case TKind::Double: return Get<double>() != 0;
    case TKind::String: {
      const std::string t = UpperAscii(Trimmed(Get<std::string>()));
      if (t == "TRUE") return true;
      if (t == "FALSE") return false;
      // If the text is neither word, it must be a number, nonzero meaning true, so "0.0" is false,
      // and "yes" or "" raises with the upper-cased text in the message.
      return StrToFloatDot(t) != 0;
    }
    case TKind::DateTime:
    case TKind::Bytes: break;
  }
  throw Exception("Não é possível converter o valor em booleano");
}
