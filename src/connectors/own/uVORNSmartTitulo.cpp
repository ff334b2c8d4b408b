/*
 * Builds TVORNSmartTitulo's class description once, on the first call. Each receivable field is
 * registered under its key with member and setter, the two dates as TDate properties, and
 * empresaId with its lower-case first letter as written.
 */
#include "connectors/own/uVORNSmartTitulo.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TVORNSmartTitulo::ClassInfo() {
  using C = TVORNSmartTitulo;
  // Inherit adds TBaseData's description, so the record's base properties are described along with
  // the receivable's own.
  static const TClassInfo info =
      TClassBuilder<C>("TVORNSmartTitulo")
          .Prop("empresaId", &C::empresaId, &C::SetempresaId)
          .Prop("ClienteId", &C::ClienteId, &C::SetClienteId)
          .Prop("NumeroDocumento", &C::NumeroDocumento, &C::SetNumeroDocumento)
          .Prop("NumeroParcela", &C::NumeroParcela, &C::SetNumeroParcela)
          .Prop("DataEmissao", &C::DataEmissao, &C::SetDataEmissao)
          .Prop("DataVencimento", &C::DataVencimento, &C::SetDataVencimento)
          .Prop("ValorDocumento", &C::ValorDocumento, &C::SetValorDocumento)
          .Prop("Id", &C::Id, &C::SetId)
          .Prop("VendedorId", &C::VendedorId, &C::SetVendedorId)
          .Inherit(TBaseData::ClassInfo())
          .Build();
  return info;
}
