/*
 * Declares the product record the platform returns. The product and the manufacturer, group and
 * units it refers to are held as string ids, and stock and quantities as double. It has one bool
 * flag, plain setters, and GetClassInfo returning the static description ClassInfo builds.
 */
#pragma once

#include <string>

#include "data/uBaseData.h"

struct TClassInfo;

// A product as the platform returns it.
class TVORNSmartProduto final : public TBaseData {
public:
  std::string Id;
  std::string ERPCodigo;
  std::string Descricao;
  std::string Referencia;
  std::string CodigoBarra;
  // Starts false, and the numeric fields start at 0, until a setter changes them.
  bool VenderApenasNoMultiploDaEmbalagem = false;
  double SaldoEmEstoque = 0;
  std::string FabricanteId;
  std::string GrupoProdutoId;
  std::string UnidadeId;
  std::string UnidadeEmbalagemId;
  double QuantidadePorEmbalagem = 0;
  double Proatu = 0;
  double Propend = 0;

  void SetId(const std::string& pValue) { Id = pValue; }
  void SetERPCodigo(const std::string& pValue) { ERPCodigo = pValue; }
  void SetDescricao(const std::string& pValue) { Descricao = pValue; }
  void SetReferencia(const std::string& pValue) { Referencia = pValue; }
  void SetCodigoBarra(const std::string& pValue) { CodigoBarra = pValue; }
  void SetVenderApenasNoMultiploDaEmbalagem(bool pValue) {
    VenderApenasNoMultiploDaEmbalagem = pValue;
  }
  void SetSaldoEmEstoque(double pValue) { SaldoEmEstoque = pValue; }
  void SetFabricanteId(const std::string& pValue) { FabricanteId = pValue; }
  void SetGrupoProdutoId(const std::string& pValue) { GrupoProdutoId = pValue; }
  void SetUnidadeId(const std::string& pValue) { UnidadeId = pValue; }
  void SetUnidadeEmbalagemId(const std::string& pValue) { UnidadeEmbalagemId = pValue; }
  void SetQuantidadePorEmbalagem(double pValue) { QuantidadePorEmbalagem = pValue; }
  void SetProatu(double pValue) { Proatu = pValue; }
  void SetPropend(double pValue) { Propend = pValue; }

  static const TClassInfo& ClassInfo();
  // The same description as ClassInfo, reached through TBaseData's virtual call.
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
