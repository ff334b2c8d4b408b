/*
 * Declares the invoice item record with public fields, assign-only setters and the TClassInfo
 * hooks; the NOTAPRO descriptor binds every field declared here to a column.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/uDateTime.h"
#include "data/uBaseData.h"

struct TClassInfo;

// Invoice item (table NOTAPRO, linked to its invoice by NotaNum); no key, never saved alone.
class TNotaPro final : public TBaseData {
public:
  // Numeric fields start at zero and strings empty until a setter or a direct write changes them.
  int32_t notaseq = 0;
  std::string proref;
  int32_t procod = 0;
  double proqtd = 0;
  double provalor = 0;
  double protot = 0;
  double ipi_vipi = 0;
  double icms_subsvalor = 0;
  double rateio_despesa = 0;
  double ipi_naotrib = 0;
  double rateio_frete = 0;
  double rateio_seguro = 0;
  double rateio_desconto = 0;
  double desconto_suframa = 0;
  // Bound to column A4_VL_RT_ITEM, not to a column of its own name.
  double reserva_tecnica = 0;
  double vl_total_item = 0;
  int32_t TipoMovimento = 0;
  // Bound to column A4_CFOP_GOVERNO.
  std::string natope;
  std::string b7_lojavirtual_id;

  // Setters only assign, with no range or format check, so a negative quantity or an overlong
  // string is stored as given.
  void Setnotaseq(int32_t pValue) { notaseq = pValue; }
  void Setproref(const std::string& pValue) { proref = pValue; }
  void Setprocod(int32_t pValue) { procod = pValue; }
  void Setproqtd(double pValue) { proqtd = pValue; }
  void Setprovalor(double pValue) { provalor = pValue; }
  void Setprotot(double pValue) { protot = pValue; }
  void Setipi_vipi(double pValue) { ipi_vipi = pValue; }
  void Seticms_subsvalor(double pValue) { icms_subsvalor = pValue; }
  void Setrateio_despesa(double pValue) { rateio_despesa = pValue; }
  void Setipi_naotrib(double pValue) { ipi_naotrib = pValue; }
  void Setrateio_frete(double pValue) { rateio_frete = pValue; }
  void Setrateio_seguro(double pValue) { rateio_seguro = pValue; }
  void Setrateio_desconto(double pValue) { rateio_desconto = pValue; }
  void Setdesconto_suframa(double pValue) { desconto_suframa = pValue; }
  void Setreserva_tecnica(double pValue) { reserva_tecnica = pValue; }
  void Setvl_total_item(double pValue) { vl_total_item = pValue; }
  void SetTipoMovimento(int32_t pValue) { TipoMovimento = pValue; }
  void Setnatope(const std::string& pValue) { natope = pValue; }
  void Setb7_lojavirtual_id(const std::string& pValue) { b7_lojavirtual_id = pValue; }

  static const TClassInfo& ClassInfo();
  // Virtual form of ClassInfo for code that holds the object through TBaseData.
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
