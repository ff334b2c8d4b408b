/*
 * Builds field descriptors and answers lookups on a class descriptor: a field's display format, a
 * property found by name ignoring ASCII case, and the key property.
 */
#include "data/uCustomAttributes.h"

#include "common/uTextoAscii.h"

DBFieldInfo::DBFieldInfo(std::string pName, std::string pDisplayUser, TFieldType pFieldType,
                         bool pRequired, int pSize, int pDecimalPlaces, std::string pDefaultValue,
                         bool pGridVisible)
    : Name(std::move(pName)),
      DisplayUser(std::move(pDisplayUser)),
      FieldType(pFieldType),
      Required(pRequired),
      Size(pSize),
      DecimalPlaces(pDecimalPlaces),
      DefaultValue(std::move(pDefaultValue)),
      GridVisible(pGridVisible) {}

std::string DBFieldInfo::getFormat() const {
  if (FieldType != TFieldType::ftFMTBcd) return {};
  // A negative DecimalPlaces counts as zero: 2 gives "0.00", while 0 or -1 give "0.".
  return "0." + std::string(static_cast<size_t>(std::max(DecimalPlaces, 0)), '0');
}

const TPropertyInfo* TClassInfo::FindProperty(const std::string& pName) const {
  for (const TPropertyInfo& p : Properties)
    if (SameTextAscii(p.Name, pName)) return &p;
  return nullptr;
}

// Only the first property flagged KeyField is ever returned; any later flagged one is ignored.
const TPropertyInfo* TClassInfo::KeyProperty() const {
  for (const TPropertyInfo& p : Properties)
    if (p.KeyField) return &p;
  return nullptr;
}
