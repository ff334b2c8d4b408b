#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "data/uCustomAttributes.h"

// One mapped property of a record class as its table declares it.
struct MappedColumn {
  const char* property;
  const char* column;
  TFieldType type;
  int size;
  bool required, key, nullIfZero;
  bool readOnly = false;
};

// The class's mapped properties are exactly these, in this order: catches a swapped pair
// of columns that a round trip would not.
template <size_t N>
void ExpectMapping(const TClassInfo& pInfo, const MappedColumn (&pExpected)[N]) {
  std::vector<const TPropertyInfo*> mapped;
  for (const TPropertyInfo& p : pInfo.Properties)
    if (!p.Fields.empty()) mapped.push_back(&p);
  ASSERT_EQ(mapped.size(), N) << pInfo.ClassName;
  for (size_t i = 0; i < N; ++i) {
    const TPropertyInfo& p = *mapped[i];
    const MappedColumn& e = pExpected[i];
    EXPECT_EQ(p.Name, e.property) << pInfo.ClassName;
    ASSERT_EQ(p.Fields.size(), 1u) << p.Name;
    EXPECT_EQ(p.Fields[0].Name, e.column) << p.Name;
    EXPECT_EQ(p.Fields[0].FieldType, e.type) << p.Name;
    EXPECT_EQ(p.Fields[0].Size, e.size) << p.Name;
    EXPECT_EQ(p.Fields[0].Required, e.required) << p.Name;
    EXPECT_EQ(p.KeyField, e.key) << p.Name;
    EXPECT_EQ(p.NullIfZero, e.nullIfZero) << p.Name;
    EXPECT_EQ(p.ReadOnly, e.readOnly) << p.Name;
    EXPECT_TRUE(p.Writable()) << p.Name;
  }
}
