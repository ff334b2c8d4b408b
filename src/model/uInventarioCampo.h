#pragma once

#include <string>
#include <vector>

#include "data/uCustomAttributes.h"

// A scalar property of an inventory class (they have no setters): the descriptor reads
// and writes the field itself.
template <class C, class V>
TPropertyInfo InventarioCampo(std::string pName, V C::*pField, std::vector<DBFieldInfo> pFields,
                              bool pKey) {
  TPropertyInfo p;
  p.Name = std::move(pName);
  p.Kind = attr_detail::KindOf<V>();
  p.Fields = std::move(pFields);
  p.KeyField = pKey;
  p.Get = [pField](const TBaseData& r) {
    return attr_detail::ToVariant(static_cast<const C&>(r).*pField);
  };
  p.Set = [pField](TBaseData& r, const Variant& v) {
    static_cast<C&>(r).*pField = attr_detail::FromVariant<V>(v);
  };
  return p;
}
