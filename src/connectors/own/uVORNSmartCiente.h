/*
 * Declares the customer record the platform returns: public fields, one plain setter per field,
 * and GetClassInfo, so code holding a TBaseData reaches the description ClassInfo builds.
 * Identifiers and text are strings, amounts and percentages are double, flags are bool and ProTab
 * is a 32-bit integer.
 */
#pragma once

#include <cstdint>
#include <string>

#include "data/uBaseData.h"

// A forward declaration is enough because only references to TClassInfo appear in this header.
struct TClassInfo;

// A customer as the platform returns it after the customer send.
class TVORNSmartCiente final : public TBaseData {
public:
  std::string Id;
  std::string ERPCodigo;
  std::string RazaoSocial;
  std::string NomeFantasia;
  std::string CNPJ_CPF;
  std::string InscricaoEstadual;
  std::string Telefone;
  std::string Email;
  std::string Cep;
  std::string Endereco;
  std::string Numero;
  std::string Complemento;
  std::string Bairro;
  // Numbers start at 0 and flags at false, so a record that no setter has touched reads as zero
  // and inactive.
  double PorcentagemDescontoPadrao = 0;
  double CreditoDisponivel = 0;
  std::string CidadeId;
  std::string TabelaPrecoId;
  std::string RegiaoId;
  int32_t ProTab = 0;
  bool Profissional = false;
  bool Ativo = false;
  std::string Observacao;
  double CreditoExtra = 0;
  std::string ObservacaoCredito;
  double LimiteCredito = 0;

  // Setters assign the value as given, with no check or trimming; ClassInfo registers each one as
  // the write side of its property.
  void SetId(const std::string& pValue) { Id = pValue; }
  void SetERPCodigo(const std::string& pValue) { ERPCodigo = pValue; }
  void SetRazaoSocial(const std::string& pValue) { RazaoSocial = pValue; }
  void SetNomeFantasia(const std::string& pValue) { NomeFantasia = pValue; }
  void SetCNPJ_CPF(const std::string& pValue) { CNPJ_CPF = pValue; }
  void SetInscricaoEstadual(const std::string& pValue) { InscricaoEstadual = pValue; }
  void SetTelefone(const std::string& pValue) { Telefone = pValue; }
  void SetEmail(const std::string& pValue) { Email = pValue; }
  void SetCep(const std::string& pValue) { Cep = pValue; }
  void SetEndereco(const std::string& pValue) { Endereco = pValue; }
  void SetNumero(const std::string& pValue) { Numero = pValue; }
  void SetComplemento(const std::string& pValue) { Complemento = pValue; }
  void SetBairro(const std::string& pValue) { Bairro = pValue; }
  void SetPorcentagemDescontoPadrao(double pValue) { PorcentagemDescontoPadrao = pValue; }
  void SetCreditoDisponivel(double pValue) { CreditoDisponivel = pValue; }
  void SetCidadeId(const std::string& pValue) { CidadeId = pValue; }
  void SetTabelaPrecoId(const std::string& pValue) { TabelaPrecoId = pValue; }
  void SetRegiaoId(const std::string& pValue) { RegiaoId = pValue; }
  void SetProTab(int32_t pValue) { ProTab = pValue; }
  void SetProfissional(bool pValue) { Profissional = pValue; }
  void SetAtivo(bool pValue) { Ativo = pValue; }
  void SetObservacao(const std::string& pValue) { Observacao = pValue; }
  void SetCreditoExtra(double pValue) { CreditoExtra = pValue; }
  void SetObservacaoCredito(const std::string& pValue) { ObservacaoCredito = pValue; }
  void SetLimiteCredito(double pValue) { LimiteCredito = pValue; }

  static const TClassInfo& ClassInfo();
  // Returns the same static description as ClassInfo through the virtual call TBaseData declares,
  // so the customer's properties are found even through a base reference.
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
