#pragma once

// Sample values for every mapped property of a record, for the load-and-save round trips
// of the record tests: each property gets a value of its kind that fits its column.

#include <gtest/gtest.h>

#include <string>

#include "common/uDateTime.h"
#include "common/uVariant.h"
#include "data/uCustomAttributes.h"

// How sample Booleans are chosen: alternating by seed, or all true (for checks that look
// for the 'S' a true flag writes).
enum class TSampleBooleans { Alternate, AllTrue };

// pSeed makes the values differ from property to property; text fits the column's size;
// timestamps carry a time of day.
inline Variant SampleValue(const TPropertyInfo& p, int pSeed,
                           TSampleBooleans pBooleans = TSampleBooleans::Alternate) {
  const TFieldType type = p.Fields.empty() ? TFieldType::ftUnknown : p.Fields[0].FieldType;
  switch (p.Kind) {
    case TPropKind::Integer: return Variant(int32_t(100 + pSeed));
    case TPropKind::Int64: return Variant(int64_t(5000000000) + pSeed);
    case TPropKind::Double: return Variant(0.25 + pSeed);
    case TPropKind::Boolean:
      return Variant(pBooleans == TSampleBooleans::AllTrue || pSeed % 2 == 0);
    case TPropKind::DateTime: {
      TDateTimeParts parts{2026, 1 + pSeed % 12, 1 + pSeed % 28};
      if (type == TFieldType::ftDateTime) parts.Hour = 1 + pSeed % 23, parts.Minute = 7;
      return Variant(EncodeDateTime(parts));
    }
    case TPropKind::String: {
      const int size = p.Fields.empty() ? 0 : p.Fields[0].Size;
      const std::string digits = std::to_string(pSeed);
      if (size > 0 && size < 8) return Variant(digits.substr(0, static_cast<size_t>(size)));
      return Variant(digits + " ção");
    }
    default: return Variant();
  }
}

// Sets every writable mapped property through its setter.
inline void FillSamples(TBaseData& pRecord, int pOffset = 0,
                        TSampleBooleans pBooleans = TSampleBooleans::Alternate) {
  const TClassInfo& info = pRecord.GetClassInfo();
  for (size_t i = 0; i < info.Properties.size(); ++i) {
    const TPropertyInfo& p = info.Properties[i];
    if (p.Writable() && !p.Fields.empty())
      p.Set(pRecord, SampleValue(p, static_cast<int>(i) + pOffset, pBooleans));
  }
}

// Every mapped property reads the same on both records (read-only ones too, unless told).
inline void ExpectSameMappedValues(const TBaseData& pExpected, const TBaseData& pActual,
                                   bool pSkipReadOnly = false) {
  for (const TPropertyInfo& p : pExpected.GetClassInfo().Properties) {
    if (p.Fields.empty() || !p.Get || (pSkipReadOnly && p.ReadOnly)) continue;
    EXPECT_EQ(p.Get(pActual).AsString(), p.Get(pExpected).AsString())
        << pExpected.GetClassInfo().ClassName << "." << p.Name;
  }
}
