#pragma once

#include <cstdint>
#include <string>

#include "common/uDateTime.h"
#include "data/uBaseData.h"

struct TClassInfo;

// A receivable as the platform takes it: written whole by the JSON mapper, every value a
// string, the record's own base keys included.
class TVORNSmartTitulo final : public TBaseData {
public:
  std::string empresaId;
  std::string ClienteId;
  std::string NumeroDocumento;
  int32_t NumeroParcela = 0;
  TDate DataEmissao;
  TDate DataVencimento;
  double ValorDocumento = 0;
  std::string Id;
  std::string VendedorId;

  void SetempresaId(const std::string& pValue) { empresaId = pValue; }
  void SetClienteId(const std::string& pValue) { ClienteId = pValue; }
  void SetNumeroDocumento(const std::string& pValue) { NumeroDocumento = pValue; }
  void SetNumeroParcela(int32_t pValue) { NumeroParcela = pValue; }
  void SetDataEmissao(TDate pValue) { DataEmissao = pValue; }
  void SetDataVencimento(TDate pValue) { DataVencimento = pValue; }
  void SetValorDocumento(double pValue) { ValorDocumento = pValue; }
  void SetId(const std::string& pValue) { Id = pValue; }
  void SetVendedorId(const std::string& pValue) { VendedorId = pValue; }

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
