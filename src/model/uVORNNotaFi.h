/*
 * Declares the invoice record: header values in public fields, an owned list of TNotaPro items,
 * and the TClassInfo hooks. Each setter is one plain assignment with no checks, so any value,
 * including an empty string or zero, is stored exactly as given.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/uDateTime.h"
#include "data/uBaseData.h"
#include "model/uVORNNotaPro.h"

// Only references to TClassInfo are returned here, so an incomplete type is enough in this header.
struct TClassInfo;

// Invoice (table NOTAFI). Its key is text, so it is only read with LoadList; Load and
// Save need an integer key.
class TNotaFi final : public TBaseData {
public:
  TNotaFi();

  std::string NOTANUM;
  std::string b5_lojavirtual_numero;
  int32_t pednum = 0;
  std::string notanum_display;
  std::string b_mod;
  std::string b_serie;
  TDateTime notadata;
  double notatot = 0;
  double pedvalmer = 0;
  int32_t vencod = 0;
  std::string b7_lojavirtual_id;
  // Owning pointer that starts null; holding a std::unique_ptr makes TNotaFi non-copyable, and a
  // null pointer here is distinct from an empty list.
  std::unique_ptr<TObjectList<TNotaPro>> Itens;
  std::string A5_loja_id;
  std::string ACAO;
  std::string A3_LOJA_ID;
  int32_t UpLoja_Id = 0;
  std::string CHNFE;
  std::string XML_NFE;
  int32_t B5_AK_ID = 0;

  void SetNOTANUM(const std::string& pValue) { NOTANUM = pValue; }
  void Setb5_lojavirtual_numero(const std::string& pValue) { b5_lojavirtual_numero = pValue; }
  void Setpednum(int32_t pValue) { pednum = pValue; }
  void Setnotanum_display(const std::string& pValue) { notanum_display = pValue; }
  void Setb_mod(const std::string& pValue) { b_mod = pValue; }
  void Setb_serie(const std::string& pValue) { b_serie = pValue; }
  void Setnotadata(TDateTime pValue) { notadata = pValue; }
  void Setnotatot(double pValue) { notatot = pValue; }
  void Setpedvalmer(double pValue) { pedvalmer = pValue; }
  void Setvencod(int32_t pValue) { vencod = pValue; }
  void Setb7_lojavirtual_id(const std::string& pValue) { b7_lojavirtual_id = pValue; }
  // Takes ownership of pValue; whatever list was held before is destroyed at this assignment, and
  // passing nullptr leaves the field null.
  void SetItens(std::unique_ptr<TObjectList<TNotaPro>> pValue) { Itens = std::move(pValue); }
  void SetA5_loja_id(const std::string& pValue) { A5_loja_id = pValue; }
  void SetACAO(const std::string& pValue) { ACAO = pValue; }
  void SetA3_LOJA_ID(const std::string& pValue) { A3_LOJA_ID = pValue; }
  void SetUpLoja_Id(int32_t pValue) { UpLoja_Id = pValue; }
  void SetCHNFE(const std::string& pValue) { CHNFE = pValue; }
  void SetXML_NFE(const std::string& pValue) { XML_NFE = pValue; }
  void SetB5_AK_ID(int32_t pValue) { B5_AK_ID = pValue; }

  static const TClassInfo& ClassInfo();
  // Virtual form of ClassInfo, so code that holds the object as a TBaseData still reaches this
  // class's descriptor.
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
