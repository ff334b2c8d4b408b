/*
 * Declares the contact record, whose six public fields hold one CadCliContato row. The generic
 * layer reaches them through the setters and the ClassInfo defined in the matching source file.
 * GetClassInfo lets code that only holds a TBaseData reach the same static descriptor.
 */
#pragma once

#include <cstdint>
#include <string>

#include "data/uBaseData.h"

struct TClassInfo;

// Contact of an ERP customer (table CadCliContato, linked by X5_CLICOD).
class TVORNClienteContato final : public TBaseData {
public:
  int32_t X5_ID = 0;
  int32_t X5_CLICOD = 0;
  std::string X5_CONTATO;
  std::string X5_TELEFONE;
  std::string X5_CELULAR;
  std::string X5_EMAIL;

  // Each setter only assigns, with no check. Writing the member directly has the same effect.
  void SetX5_ID(int32_t pValue) { X5_ID = pValue; }
  void SetX5_CLICOD(int32_t pValue) { X5_CLICOD = pValue; }
  void SetX5_CONTATO(const std::string& pValue) { X5_CONTATO = pValue; }
  void SetX5_TELEFONE(const std::string& pValue) { X5_TELEFONE = pValue; }
  void SetX5_CELULAR(const std::string& pValue) { X5_CELULAR = pValue; }
  void SetX5_EMAIL(const std::string& pValue) { X5_EMAIL = pValue; }

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
