/*
 * Holds the parts of TBaseData that work through its class description: the description of
 * TBaseData itself, creating a record from a description, and a copy made one property at a time.
 */
#include "data/uBaseData.h"

#include "common/uException.h"
#include "data/uCustomAttributes.h"

const TClassInfo& TBaseData::ClassInfo() {
  // The description is built once, on the first call, as a function-local static.
  static const TClassInfo info = TClassBuilder<TBaseData>("TBaseData")
                                     .Prop("IDCopia", &TBaseData::IDCopia, &TBaseData::SetIDCopia)
                                     .Computed("RefCount", &TBaseData::RefCount)
                                     .Build();
  return info;
}

std::unique_ptr<TBaseData> TBaseData::NewInstance(const TClassInfo& pClass) {
  // A description without a Create function cannot produce a record.
  if (!pClass.Create) throw Exception("A classe " + pClass.ClassName + " não pode ser criada");
  return pClass.Create();
}

std::unique_ptr<IBaseData> TBaseData::Copy() const {
  // The description comes from the record's dynamic class, so a derived record is copied as its
  // own class.
  const TClassInfo& info = GetClassInfo();
  std::unique_ptr<TBaseData> copy = NewInstance(info);
  for (const TPropertyInfo& p : info.Properties)
    if (p.Writable()) p.Set(*copy, p.Get(*this));
  return copy;
}
