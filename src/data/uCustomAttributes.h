/*
 * Describes how a record class maps to its table: column info per property, relations, and
 * type-erased accessors, all assembled by TClassBuilder<C>. Each Prop, Computed, Enum, Child or
 * List call adds one TPropertyInfo. Its std::function members cast the TBaseData argument to C and
 * reach the member through a member pointer. Key, ReadOnly and NullIfZero flag the property added
 * last, so they must follow the property they mark. Inherit appends the parent's properties after
 * those already added, and Build moves the finished TClassInfo out.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/uException.h"
#include "common/uTextoAscii.h"
#include "common/uVariant.h"
#include "data/uBaseData.h"
#include "data/uDBTypes.h"

// How a record class maps its table: one descriptor per class, written by hand with
// TClassBuilder, listing the properties in declaration order (the class's own first,
// then the inherited ones).

struct DBFieldInfo {
  std::string Name;
  std::string DisplayUser;
  TFieldType FieldType = TFieldType::ftUnknown;
  bool Required = false;
  int Size = 0;
  int DecimalPlaces = 0;
  std::string DefaultValue;
  bool GridVisible = true;

  // Only the name, caption and type must be given; the rest take the member defaults shown above.
  DBFieldInfo(std::string pName, std::string pDisplayUser, TFieldType pFieldType,
              bool pRequired = false, int pSize = 0, int pDecimalPlaces = 0,
              std::string pDefaultValue = {}, bool pGridVisible = true);

  // "0." and DecimalPlaces zeros for ftFMTBcd, empty otherwise.
  std::string getFormat() const;
};

enum class TRelationships { trNN, tr1N, tr11 };

struct DBRelationInfo {
  TRelationships RelationType;
  // Calling it yields the child class's descriptor.
  const TClassInfo& (*T)();  // the child record class
  std::string RelationTableName;
  std::string RelationFieldName;
};

enum class TPropKind {
  Integer,
  Int64,
  Double,
  String,
  Boolean,
  DateTime,
  Enumeration,
  MemoryStream,
  StringStream,
  Record,  // a child record held by the property
  List     // a list of child records
};

struct TPropertyInfo {
  std::string Name;
  TPropKind Kind = TPropKind::String;
  std::vector<DBFieldInfo> Fields;
  // KeyProperty returns the first property with this set.
  bool KeyField = false;
  bool ReadOnly = false;
  bool NullIfZero = false;
  std::optional<DBRelationInfo> Relation;
  std::vector<std::string> EnumNames;            // identifiers by ordinal, for Enumeration
  const TClassInfo& (*ObjectClass)() = nullptr;  // for Record and List

  // Scalars (all kinds but Record and List): the value, and the write through the setter.
  std::function<Variant(const TBaseData&)> Get;
  std::function<void(TBaseData&, const Variant&)> Set;  // empty when read-only
  // Record kind.
  std::function<TBaseData*(TBaseData&)> GetRecord;
  // The new object is cast to the property's child type T, so the caller must pass an object of
  // that class, such as one made by the child descriptor's Create.
  std::function<void(TBaseData&, std::unique_ptr<TBaseData>)> SetRecord;
  // List kind: the list, or null when the record holds none; EnsureList creates it.
  std::function<IRecordList*(TBaseData&)> GetList;
  std::function<IRecordList&(TBaseData&)> EnsureList;

  // False for Computed, Record and List properties, whose builders never fill Set; the ReadOnly
  // flag does not change it.
  bool Writable() const { return static_cast<bool>(Set); }
};

struct TClassInfo {
  std::string ClassName;
  std::string TableName;  // upper-cased; empty when the class maps none
  std::string TableDisplayUser;
  // Left empty by TClassBuilder when C is abstract or has no default constructor.
  std::function<std::unique_ptr<TBaseData>()> Create;
  std::vector<TPropertyInfo> Properties;

  const TPropertyInfo* FindProperty(const std::string& pName) const;  // any case
  const TPropertyInfo* KeyProperty() const;
};

namespace attr_detail {

// Maps a member's C++ type to its TPropKind at compile time. The static_assert depends on V, so it
// fires only when a type outside the listed ones reaches the last branch.
template <class V>
constexpr TPropKind KindOf() {
  if constexpr (std::is_same_v<V, bool>)
    return TPropKind::Boolean;
  else if constexpr (std::is_same_v<V, int32_t>)
    return TPropKind::Integer;
  else if constexpr (std::is_same_v<V, int64_t>)
    return TPropKind::Int64;
  else if constexpr (std::is_same_v<V, double>)
    return TPropKind::Double;
  else if constexpr (std::is_same_v<V, std::string>)
    return TPropKind::String;
  else if constexpr (std::is_same_v<V, TDateTime>)
    return TPropKind::DateTime;
  else if constexpr (std::is_same_v<V, TMemoryStream>)
    return TPropKind::MemoryStream;
  else if constexpr (std::is_same_v<V, TStringStream>)
    return TPropKind::StringStream;
  else
    static_assert(sizeof(V) == 0, "unsupported property type");
}

// Streams travel as their contents: a memory stream as its bytes, a string stream as its text.
// Every other type goes straight to the Variant constructor.
template <class V>
Variant ToVariant(const V& v) {
  if constexpr (std::is_same_v<V, TMemoryStream>)
    return Variant(v.Bytes);
  else if constexpr (std::is_same_v<V, TStringStream>)
    return Variant(v.DataString);
  else
    return Variant(v);
}

// The inverse of ToVariant, through Variant's As* conversions. Any V not listed earlier falls to
// the TStringStream branch; Prop and Computed call KindOf<V> first, which rejects types outside
// the supported set.
template <class V>
V FromVariant(const Variant& v) {
  if constexpr (std::is_same_v<V, bool>)
    return v.AsBoolean();
  else if constexpr (std::is_same_v<V, int32_t>)
    return v.AsInteger();
  else if constexpr (std::is_same_v<V, int64_t>)
    return v.AsInt64();
  else if constexpr (std::is_same_v<V, double>)
    return v.AsFloat();
  else if constexpr (std::is_same_v<V, std::string>)
    return v.AsString();
  else if constexpr (std::is_same_v<V, TDateTime>)
    return v.AsDateTime();
  else if constexpr (std::is_same_v<V, TMemoryStream>)
    return TMemoryStream{v.AsBytes()};
  else
    return TStringStream{v.AsString()};
}

}  // namespace attr_detail

// Builds the descriptor of record class C.
template <class C>
class TClassBuilder {
public:
  // The table name is stored upper-cased, so the same name given in any case yields one TableName.
  explicit TClassBuilder(std::string pClassName, std::string pTableName = {},
                         std::string pDisplayUser = {}) {
    FInfo.ClassName = std::move(pClassName);
    FInfo.TableName = UpperAscii(std::move(pTableName));
    FInfo.TableDisplayUser = std::move(pDisplayUser);
    // Create is filled only for concrete, default-constructible classes. It hands the new object
    // back as a TBaseData owner, so C must derive from TBaseData.
    if constexpr (!std::is_abstract_v<C> && std::is_default_constructible_v<C>)
      FInfo.Create = [] { return std::unique_ptr<TBaseData>(new C()); };
  }

  // A scalar property read from its field and written through its setter.
  template <class V, class Arg>
  TClassBuilder& Prop(std::string pName, V C::*pField, void (C::*pSetter)(Arg),
                      std::vector<DBFieldInfo> pFields = {}) {
    // The setter may take V, const V& or V&&, but the type must decay to V so FromVariant<V> can
    // feed it directly.
    static_assert(std::is_same_v<std::decay_t<Arg>, V>, "setter must take the field's type");
    TPropertyInfo p = Base(std::move(pName), attr_detail::KindOf<V>(), std::move(pFields));
    // The lambda captures only the member pointer; the static_cast treats whatever record is
    // passed in as a C.
    p.Get = [pField](const TBaseData& r) {
      return attr_detail::ToVariant(static_cast<const C&>(r).*pField);
    };
    // Writes go through the setter rather than the field, so the setter's own code runs on every
    // write made through this descriptor.
    p.Set = [pSetter](TBaseData& r, const Variant& v) {
      (static_cast<C&>(r).*pSetter)(attr_detail::FromVariant<V>(v));
    };
    return Add(std::move(p));
  }

  // A scalar property computed by a getter, never written.
  template <class V>
  TClassBuilder& Computed(std::string pName, V (C::*pGetter)() const,
                          std::vector<DBFieldInfo> pFields = {}) {
    // No Set is stored, so Writable() reports false for a computed property.
    TPropertyInfo p = Base(std::move(pName), attr_detail::KindOf<V>(), std::move(pFields));
    p.Get = [pGetter](const TBaseData& r) {
      return attr_detail::ToVariant((static_cast<const C&>(r).*pGetter)());
    };
    return Add(std::move(p));
  }

  // An enumeration, with its identifiers by ordinal.
  template <class E, class Arg>
  TClassBuilder& Enum(std::string pName, E C::*pField, void (C::*pSetter)(Arg),
                      std::vector<std::string> pNames, std::vector<DBFieldInfo> pFields = {}) {
    static_assert(std::is_enum_v<E>);
    TPropertyInfo p = Base(std::move(pName), TPropKind::Enumeration, std::move(pFields));
    p.EnumNames = std::move(pNames);
    // The number of identifiers bounds the ordinals Set accepts. With three names, 0 to 2 pass,
    // while 3 or -1 raise before the setter is called.
    const size_t count = p.EnumNames.size();
    p.Get = [pField](const TBaseData& r) {
      // Get returns the enum's underlying value as a 32-bit ordinal, without checking it against
      // the names.
      return Variant(static_cast<int32_t>(static_cast<const C&>(r).*pField));
    };
    p.Set = [pSetter, count](TBaseData& r, const Variant& v) {
      const int32_t ordinal = v.AsInteger();
      if (ordinal < 0 || static_cast<size_t>(ordinal) >= count)
        throw Exception("Valor " + std::to_string(ordinal) + " fora da enumeração");
      (static_cast<C&>(r).*pSetter)(static_cast<E>(ordinal));
    };
    return Add(std::move(p));
  }

  // A child record held by the property (a reference when it carries a column).
  template <class T>
  TClassBuilder& Child(std::string pName, std::unique_ptr<T> C::*pField,
                       std::vector<DBFieldInfo> pFields = {},
                       std::optional<DBRelationInfo> pRelation = std::nullopt) {
    // ObjectClass takes T::ClassInfo, so T must supply a static function returning its descriptor.
    TPropertyInfo p = Base(std::move(pName), TPropKind::Record, std::move(pFields));
    p.ObjectClass = &T::ClassInfo;
    p.Relation = std::move(pRelation);
    p.GetRecord = [pField](TBaseData& r) -> TBaseData* {
      return (static_cast<C&>(r).*pField).get();
    };
    // Resetting the unique_ptr destroys the child previously held, if any.
    p.SetRecord = [pField](TBaseData& r, std::unique_ptr<TBaseData> v) {
      (static_cast<C&>(r).*pField).reset(static_cast<T*>(v.release()));
    };
    return Add(std::move(p));
  }

  // The same for a child record that other records may share.
  template <class T>
  TClassBuilder& Child(std::string pName, std::shared_ptr<T> C::*pField,
                       std::vector<DBFieldInfo> pFields = {},
                       std::optional<DBRelationInfo> pRelation = std::nullopt) {
    // Same as the unique_ptr overload, but the pointer is reset from a released raw pointer.
    // Records that still share the previous child keep it alive.
    TPropertyInfo p = Base(std::move(pName), TPropKind::Record, std::move(pFields));
    p.ObjectClass = &T::ClassInfo;
    p.Relation = std::move(pRelation);
    p.GetRecord = [pField](TBaseData& r) -> TBaseData* {
      return (static_cast<C&>(r).*pField).get();
    };
    p.SetRecord = [pField](TBaseData& r, std::unique_ptr<TBaseData> v) {
      (static_cast<C&>(r).*pField).reset(static_cast<T*>(v.release()));
    };
    return Add(std::move(p));
  }

  // A list of child records.
  template <class T>
  TClassBuilder& List(std::string pName, std::unique_ptr<TObjectList<T>> C::*pField,
                      DBRelationInfo pRelation) {
    // A list property carries no columns, and its relation must be given.
    TPropertyInfo p = Base(std::move(pName), TPropKind::List, {});
    p.ObjectClass = &T::ClassInfo;
    p.Relation = std::move(pRelation);
    // GetList returns null until the record holds a list. EnsureList creates an empty
    // TObjectList<T> the first time and returns the existing list after that.
    p.GetList = [pField](TBaseData& r) -> IRecordList* {
      return (static_cast<C&>(r).*pField).get();
    };
    p.EnsureList = [pField](TBaseData& r) -> IRecordList& {
      auto& list = static_cast<C&>(r).*pField;
      if (!list) list = std::make_unique<TObjectList<T>>();
      return *list;
    };
    return Add(std::move(p));
  }

  // Flags on the property added last.
  TClassBuilder& Key() { return Last().KeyField = true, *this; }
  // Like Key, these use the comma operator to set the flag and then return the builder for
  // chaining. Calling any of them before the first property raises through Last.
  TClassBuilder& ReadOnly() { return Last().ReadOnly = true, *this; }
  TClassBuilder& NullIfZero() { return Last().NullIfZero = true, *this; }

  // Appends the inherited properties (after the class's own).
  TClassBuilder& Inherit(const TClassInfo& pParent) {
    // The parent's properties are copied whole, accessors included. A Key or other flag called
    // right after Inherit marks the last inherited property, not one of the class's own.
    for (const TPropertyInfo& p : pParent.Properties) FInfo.Properties.push_back(p);
    // The parent's table is used only when the builder was given none.
    if (FInfo.TableName.empty()) FInfo.TableName = pParent.TableName;
    return *this;
  }

  // Leaves the builder's descriptor moved-from, so a second Build does not return the same
  // descriptor.
  TClassInfo Build() { return std::move(FInfo); }

private:
  static TPropertyInfo Base(std::string pName, TPropKind pKind, std::vector<DBFieldInfo> pFields) {
    TPropertyInfo p;
    p.Name = std::move(pName);
    p.Kind = pKind;
    p.Fields = std::move(pFields);
    return p;
  }
  TClassBuilder& Add(TPropertyInfo p) {
    FInfo.Properties.push_back(std::move(p));
    return *this;
  }
  TPropertyInfo& Last() {
    if (FInfo.Properties.empty()) throw Exception("Nenhuma propriedade declarada");
    return FInfo.Properties.back();
  }

  TClassInfo FInfo;
};
