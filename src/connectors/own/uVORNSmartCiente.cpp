/*
 * Builds the class description a mapper uses to read and write a TVORNSmartCiente by key. Each
 * customer field is registered with its member as getter and its setter. The result is a
 * function-local static, built once on the first call and then returned by reference.
 */
#include "connectors/own/uVORNSmartCiente.h"

#include "data/uCustomAttributes.h"

const TClassInfo& TVORNSmartCiente::ClassInfo() {
  using C = TVORNSmartCiente;
  // The Inherit step at the end adds TBaseData's description, so the base record's properties
  // belong to the customer's too, unlike the payment-term or salesperson descriptions. A new field
  // needs a member, a setter and a Prop line here to become part of it.
  static const TClassInfo info =
      TClassBuilder<C>("TVORNSmartCiente")
          .Prop("Id", &C::Id, &C::SetId)
          .Prop("ERPCodigo", &C::ERPCodigo, &C::SetERPCodigo)
          .Prop("RazaoSocial", &C::RazaoSocial, &C::SetRazaoSocial)
          .Prop("NomeFantasia", &C::NomeFantasia, &C::SetNomeFantasia)
          .Prop("CNPJ_CPF", &C::CNPJ_CPF, &C::SetCNPJ_CPF)
          .Prop("InscricaoEstadual", &C::InscricaoEstadual, &C::SetInscricaoEstadual)
          .Prop("Telefone", &C::Telefone, &C::SetTelefone)
          .Prop("Email", &C::Email, &C::SetEmail)
          .Prop("Cep", &C::Cep, &C::SetCep)
          .Prop("Endereco", &C::Endereco, &C::SetEndereco)
          .Prop("Numero", &C::Numero, &C::SetNumero)
          .Prop("Complemento", &C::Complemento, &C::SetComplemento)
          .Prop("Bairro", &C::Bairro, &C::SetBairro)
          .Prop("PorcentagemDescontoPadrao", &C::PorcentagemDescontoPadrao,
                &C::SetPorcentagemDescontoPadrao)
          .Prop("CreditoDisponivel", &C::CreditoDisponivel, &C::SetCreditoDisponivel)
          .Prop("CidadeId", &C::CidadeId, &C::SetCidadeId)
          .Prop("TabelaPrecoId", &C::TabelaPrecoId, &C::SetTabelaPrecoId)
          .Prop("RegiaoId", &C::RegiaoId, &C::SetRegiaoId)
          .Prop("ProTab", &C::ProTab, &C::SetProTab)
          .Prop("Profissional", &C::Profissional, &C::SetProfissional)
          .Prop("Ativo", &C::Ativo, &C::SetAtivo)
          .Prop("Observacao", &C::Observacao, &C::SetObservacao)
          .Prop("CreditoExtra", &C::CreditoExtra, &C::SetCreditoExtra)
          .Prop("ObservacaoCredito", &C::ObservacaoCredito, &C::SetObservacaoCredito)
          .Prop("LimiteCredito", &C::LimiteCredito, &C::SetLimiteCredito)
          .Inherit(TBaseData::ClassInfo())
          .Build();
  return info;
}
