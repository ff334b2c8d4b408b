#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/uDateTime.h"

using TBytes = std::vector<uint8_t>;

// A field or parameter value: NULL, a 32- or 64-bit integer, a double, UTF-8 text, bytes,
// a date-time or a Boolean. The As... readers convert as a dataset field does: NULL reads
// as 0, "" or false; a conversion that cannot be made raises Exception.
class Variant {
public:
  enum class TKind { Null, Integer, Int64, Double, String, Bytes, DateTime, Boolean };

  Variant() = default;
  Variant(std::nullptr_t) {}
  template <std::integral T>
  Variant(T pValue) {
    if constexpr (std::same_as<T, bool>)
      FValue = pValue;
    else if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>))
      FValue = static_cast<int32_t>(pValue);
    else
      FValue = static_cast<int64_t>(pValue);
  }
  template <std::floating_point T>
  Variant(T pValue) : FValue(static_cast<double>(pValue)) {}
  Variant(const char* pValue) : FValue(std::string(pValue)) {}
  Variant(std::string pValue) : FValue(std::move(pValue)) {}
  Variant(std::string_view pValue) : FValue(std::string(pValue)) {}
  Variant(TBytes pValue) : FValue(std::move(pValue)) {}
  Variant(TDateTime pValue) : FValue(pValue) {}

  TKind Kind() const { return static_cast<TKind>(FValue.index()); }
  bool IsNull() const { return Kind() == TKind::Null; }

  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsFloat() const;
  std::string AsString() const;
  TBytes AsBytes() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;

  // The same kind and the same value (NULL equals NULL).
  bool operator==(const Variant& pOther) const = default;

  // Direct access for code that switches on the kind.
  template <class T>
  const T& Get() const {
    return std::get<T>(FValue);
  }

private:
  std::variant<std::monostate, int32_t, int64_t, double, std::string, TBytes, TDateTime, bool>
      FValue;
};

// Text of a double with '.' as decimal separator whatever the locale, up to 15
// significant digits (33.33 stays "33.33").
std::string FloatToStrDot(double pValue);
// Parses a number written with '.' as decimal separator; raises on anything else.
double StrToFloatDot(const std::string& pText);
// Parses "dd/mm/yyyy[ hh:nn[:ss[.zzz]]]", "yyyy-mm-dd[ hh:nn[:ss[.zzz]]]" or "hh:nn[:ss]".
TDateTime StrToDateTimeText(const std::string& pText);
