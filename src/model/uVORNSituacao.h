#pragma once

#include <cstdint>
#include <string>

#include "data/uBaseData.h"

struct TClassInfo;

// Order status (table CADSIT).
class TVORNSituacao final : public TBaseData {
public:
  int32_t SITCOD = 0;
  std::string SITNOME;
  std::string SITABREV;
  bool SIT_AGUARDANDO_ESTOQUE = false;  // waits for stock confirmation
  bool K8_ENVIAR_WEB = false;           // sent to the platforms
  // Whether a change to this status is mailed to the customer, salesperson and firm.
  bool K8_EMAIL_CLIENTE = false;
  bool K8_EMAIL_VENDEDOR = false;
  bool K8_EMAIL_EMPRESA = false;
  int32_t UpLoja_Id = 0;
  std::string K8_COR;

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }

private:
  // The fields are written directly; these exist only for the descriptor.
  void SetSITCOD(int32_t pValue) { SITCOD = pValue; }
  void SetSITNOME(const std::string& pValue) { SITNOME = pValue; }
  void SetSITABREV(const std::string& pValue) { SITABREV = pValue; }
  void SetSIT_AGUARDANDO_ESTOQUE(bool pValue) { SIT_AGUARDANDO_ESTOQUE = pValue; }
  void SetK8_ENVIAR_WEB(bool pValue) { K8_ENVIAR_WEB = pValue; }
  void SetK8_EMAIL_CLIENTE(bool pValue) { K8_EMAIL_CLIENTE = pValue; }
  void SetK8_EMAIL_VENDEDOR(bool pValue) { K8_EMAIL_VENDEDOR = pValue; }
  void SetK8_EMAIL_EMPRESA(bool pValue) { K8_EMAIL_EMPRESA = pValue; }
  void SetUpLoja_Id(int32_t pValue) { UpLoja_Id = pValue; }
  void SetK8_COR(const std::string& pValue) { K8_COR = pValue; }
};
