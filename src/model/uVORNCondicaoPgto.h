#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/uBaseData.h"

struct TClassInfo;

// One instalment of a payment condition; no table.
class TCondicaoParcelamento final : public TBaseData {
public:
  int32_t Parcela = 0;         // instalment number
  int32_t NumeroDiasVcto = 0;  // days until due
  double Porcentagem = 0;      // share of the total

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }

private:
  // The fields are written directly; these exist only for the descriptor.
  void SetParcela(int32_t pValue) { Parcela = pValue; }
  void SetNumeroDiasVcto(int32_t pValue) { NumeroDiasVcto = pValue; }
  void SetPorcentagem(double pValue) { Porcentagem = pValue; }
};

// Payment condition (table CADCND) with its instalment plan.
class TVORNCondicaoPgto final : public TBaseData {
public:
  int32_t CNDCOD = 0;
  std::string CNDDESC;
  double CNDVALMIN = 0;
  bool CNDINATIVO = false;
  bool D5_ENVIAR_WEB = false;
  int32_t UpLoja_Id = 0;
  double D5_PORCENT_DESCONTO_EMPRESA = 0;
  // Not created here: the payment-term send assigns it.
  std::unique_ptr<TObjectList<TCondicaoParcelamento>> Parcelamento;

  void SetCNDCOD(int32_t pValue) { CNDCOD = pValue; }
  void SetCNDDESC(const std::string& pValue) { CNDDESC = pValue; }
  void SetCNDVALMIN(double pValue) { CNDVALMIN = pValue; }
  void SetCNDINATIVO(bool pValue) { CNDINATIVO = pValue; }
  void SetD5_ENVIAR_WEB(bool pValue) { D5_ENVIAR_WEB = pValue; }
  void SetUpLoja_Id(int32_t pValue) { UpLoja_Id = pValue; }

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }

private:
  // Written directly; this exists only for the descriptor.
  void SetD5_PORCENT_DESCONTO_EMPRESA(double pValue) { D5_PORCENT_DESCONTO_EMPRESA = pValue; }
};
