/*
 * Builds descriptors that need no setters. LigacaoCampo turns a member pointer into a property
 * whose Get and Set lambdas read and write that member through a TBaseData reference.
 * LigacaoClasse gathers such properties with a factory and the inherited TBaseData ones.
 */
#pragma once

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "common/uTextoAscii.h"
#include "data/uCustomAttributes.h"

// Descriptor pieces for the customer's link records, whose fields are written directly.

template <class C, class V>
TPropertyInfo LigacaoCampo(std::string pName, V C::*pField, TFieldType pType, bool pRequired,
                           bool pKey = false) {
  TPropertyInfo p;
  p.Name = pName;
  p.Kind = attr_detail::KindOf<V>();
  p.Fields.emplace_back(std::move(pName), "", pType, pRequired);
  p.KeyField = pKey;
  // Both lambdas capture only the member pointer and static_cast the record to C. They must
  // therefore only be given records whose dynamic type is C.
  p.Get = [pField](const TBaseData& r) {
    return attr_detail::ToVariant(static_cast<const C&>(r).*pField);
  };
  p.Set = [pField](TBaseData& r, const Variant& v) {
    static_cast<C&>(r).*pField = attr_detail::FromVariant<V>(v);
  };
  return p;
}

// The class's own properties first, then the inherited ones.
template <class C>
TClassInfo LigacaoClasse(std::string pClassName, std::string pTableName,
                         std::vector<TPropertyInfo> pProperties) {
  TClassInfo info;
  info.ClassName = std::move(pClassName);
  info.TableName = UpperAscii(std::move(pTableName));
  // Factory that makes an empty, default-initialised C.
  info.Create = [] { return std::unique_ptr<TBaseData>(new C()); };
  info.Properties = std::move(pProperties);
  for (const TPropertyInfo& p : TBaseData::ClassInfo().Properties) info.Properties.push_back(p);
  return info;
}
