/*
 * Builds the field descriptor of TNotaPro for table NOTAPRO once and hands the same object to
 * every caller. Each Prop ties a property name to its member, its setter and one column
 * definition, and the chain takes in TBaseData's descriptor just before Build. No Key call
 * appears, so the descriptor names no key column.
 */
#include "model/uVORNNotaPro.h"

#include "data/uCustomAttributes.h"

// Property names do not always match columns: reserva_tecnica is bound to column A4_VL_RT_ITEM,
// and natope to A4_CFOP_GOVERNO, an ftString column with flag true and trailing number 4, so
// renaming a member or property does not rename its column.
const TClassInfo& TNotaPro::ClassInfo() {
  // A function-local static: C++ initialises it on the first call, only once even with concurrent
  // callers, and each later call skips the builder chain.
  static const TClassInfo info =
      TClassBuilder<TNotaPro>("TNotaPro", "NOTAPRO")
          .Prop("notaseq", &TNotaPro::notaseq, &TNotaPro::Setnotaseq,
                {{"notaseq", "", TFieldType::ftInteger, true}})
          .Prop("proref", &TNotaPro::proref, &TNotaPro::Setproref,
                {{"PROREF", "", TFieldType::ftString, true, 16}})
          .Prop("procod", &TNotaPro::procod, &TNotaPro::Setprocod,
                {{"PROCOD", "", TFieldType::ftInteger, true}})
          .Prop("proqtd", &TNotaPro::proqtd, &TNotaPro::Setproqtd,
                {{"PROQTD", "", TFieldType::ftFloat, true}})
          .Prop("provalor", &TNotaPro::provalor, &TNotaPro::Setprovalor,
                {{"PROVALOR", "", TFieldType::ftFloat, true}})
          .Prop("protot", &TNotaPro::protot, &TNotaPro::Setprotot,
                {{"PROTOT", "", TFieldType::ftFloat, true}})
          .Prop("ipi_vipi", &TNotaPro::ipi_vipi, &TNotaPro::Setipi_vipi,
                {{"ipi_vipi", "", TFieldType::ftFloat, false}})
          .Prop("icms_subsvalor", &TNotaPro::icms_subsvalor, &TNotaPro::Seticms_subsvalor,
                {{"icms_subsvalor", "", TFieldType::ftFloat, false}})
          .Prop("rateio_despesa", &TNotaPro::rateio_despesa, &TNotaPro::Setrateio_despesa,
                {{"rateio_despesa", "", TFieldType::ftFloat, false}})
          .Prop("ipi_naotrib", &TNotaPro::ipi_naotrib, &TNotaPro::Setipi_naotrib,
                {{"ipi_naotrib", "", TFieldType::ftFloat, false}})
          .Prop("rateio_frete", &TNotaPro::rateio_frete, &TNotaPro::Setrateio_frete,
                {{"rateio_frete", "", TFieldType::ftFloat, false}})
          .Prop("rateio_seguro", &TNotaPro::rateio_seguro, &TNotaPro::Setrateio_seguro,
                {{"rateio_seguro", "", TFieldType::ftFloat, false}})
          .Prop("rateio_desconto", &TNotaPro::rateio_desconto, &TNotaPro::Setrateio_desconto,
                {{"rateio_desconto", "", TFieldType::ftFloat, false}})
          .Prop("desconto_suframa", &TNotaPro::desconto_suframa, &TNotaPro::Setdesconto_suframa,
                {{"desconto_suframa", "", TFieldType::ftFloat, false}})
          .Prop("reserva_tecnica", &TNotaPro::reserva_tecnica, &TNotaPro::Setreserva_tecnica,
                {{"A4_VL_RT_ITEM", "", TFieldType::ftFloat, false}})
          .Prop("vl_total_item", &TNotaPro::vl_total_item, &TNotaPro::Setvl_total_item,
                {{"vl_total_item", "", TFieldType::ftFloat, false}})
          .Prop("TipoMovimento", &TNotaPro::TipoMovimento, &TNotaPro::SetTipoMovimento,
                {{"TipoMovimento", "", TFieldType::ftInteger, false}})
          .Prop("natope", &TNotaPro::natope, &TNotaPro::Setnatope,
                {{"A4_CFOP_GOVERNO", "", TFieldType::ftString, true, 4}})
          .Prop("b7_lojavirtual_id", &TNotaPro::b7_lojavirtual_id, &TNotaPro::Setb7_lojavirtual_id,
                {{"b7_lojavirtual_id", "", TFieldType::ftString, false, 500}})
          .Inherit(TBaseData::ClassInfo())
          .Build();
  // The reference points at the static, so it stays valid until the program ends.
  return info;
}
