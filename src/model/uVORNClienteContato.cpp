/*
 * Describes TVORNClienteContato for the generic data layer. Each Prop pairs a property with its
 * member, its setter and one column entry holding the name, an empty second string, the type, the
 * required flag and, for strings, a length. Key follows X5_ID, and every other property is chained
 * with NullIfZero. The TBaseData properties are inherited after the six own ones.
 */
#include "model/uVORNClienteContato.h"

#include "data/uCustomAttributes.h"

// The function-local static is built on the first call only, under the C++11 thread-safe rules.
// Every later call returns that same object.
const TClassInfo& TVORNClienteContato::ClassInfo() {
  static const TClassInfo info =
      TClassBuilder<TVORNClienteContato>("TVORNClienteContato", "CadCliContato")
          .Prop("X5_ID", &TVORNClienteContato::X5_ID, &TVORNClienteContato::SetX5_ID,
                {{"X5_ID", "", TFieldType::ftInteger, true}})
          .Key()
          .Prop("X5_CLICOD", &TVORNClienteContato::X5_CLICOD, &TVORNClienteContato::SetX5_CLICOD,
                {{"X5_CLICOD", "", TFieldType::ftInteger, true}})
          .NullIfZero()
          .Prop("X5_CONTATO", &TVORNClienteContato::X5_CONTATO, &TVORNClienteContato::SetX5_CONTATO,
                {{"X5_CONTATO", "", TFieldType::ftString, true, 35}})
          .NullIfZero()
          .Prop("X5_TELEFONE", &TVORNClienteContato::X5_TELEFONE,
                &TVORNClienteContato::SetX5_TELEFONE,
                {{"X5_TELEFONE", "", TFieldType::ftString, false, 20}})
          .NullIfZero()
          .Prop("X5_CELULAR", &TVORNClienteContato::X5_CELULAR, &TVORNClienteContato::SetX5_CELULAR,
                {{"X5_CELULAR", "", TFieldType::ftString, false, 20}})
          .NullIfZero()
          .Prop("X5_EMAIL", &TVORNClienteContato::X5_EMAIL, &TVORNClienteContato::SetX5_EMAIL,
                {{"X5_EMAIL", "", TFieldType::ftString, false, 100}})
          .NullIfZero()
          .Inherit(TBaseData::ClassInfo())
          .Build();
  return info;
}
