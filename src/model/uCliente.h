/*
 * Declares the customer entity: public fields, one per stored value, with setters that the
 * persistence metadata calls, a few of which normalise their input or derive other fields. The
 * billing address has no fields of its own; its getters and setters forward to the main address.
 * The object owns its contact list.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/uDateTime.h"
#include "data/uBaseData.h"
#include "model/uVORNClienteContato.h"

// Forward declaration is enough here, since ClassInfo only returns it by reference.
struct TClassInfo;

// The customer of a store order (table CADCLI). A text the store did not supply holds "@",
// which the order importer leaves unchanged in the ERP.
class TCliente final : public TBaseData {
public:
  // Every text property "@" through its setter, so the digit-only ones end up empty.
  TCliente();

  // Customer code, mapped to CLICOD; zero until set.
  int32_t ID = 0;
  // "J" or "F" when SetCLICGC recognises the number's length, otherwise what SetFisJur last stored
  // ("@" after construction).
  std::string FisJur;
  std::string Nome;
  // The document number as given; CNPJ and CPF below are derived from it by length.
  std::string CLICGC;
  std::string IE;
  std::string NomeFantasia;
  std::string Endereco;
  std::string NrEnd;
  std::string Bairro;
  std::string Cep;
  int32_t CidCod = 0;
  std::string UF;
  std::string Email;
  std::string Telefone;
  std::string Telefone2;
  std::string CLIFAX;
  std::string Complemento;
  std::string EntEndereco;
  std::string EntBairro;
  std::string EntCep;
  std::string EntUF;
  std::string EntNR;
  std::string EntComplemento;
  int32_t CidCodEnt = 0;
  // Date of birth, stored in column CLIFUNDACAO as a date.
  TDate DataNascimento;
  std::string ContatoEntrega;
  std::string CLIREFENT;
  std::string A5_USUARIO;
  TDate A5_DATA_ALTERACAO;
  std::string CLICONT1;
  std::string CLICONT2;
  std::string CLICONT3;
  std::string CLICONT1EMAIL;
  std::string CLICONT2EMAIL;
  std::string CLICONT3EMAIL;
  std::string CLICONT1FONE;
  std::string CLICONT2FONE;
  std::string CLICONT3FONE;
  int32_t REGCOD = 0;
  std::string A5_OBSERVACAO;
  bool A5_PROFISSIONAL = false;
  int32_t CLIRAM = 0;
  int32_t CARCOD = 0;
  // Owned contact list, created by the constructor and replaced whole by SetListaDeContatos.
  std::unique_ptr<TObjectList<TVORNClienteContato>> ListaDeContatos;
  // Set by SetCLICGC by length, or by SetCPF and SetCNPJ with their own cleaning.
  std::string CPF;
  std::string RG;
  std::string CNPJ;
  std::string Cidade;
  std::string EntCidade;
  std::string A5_LOJA_ID;

  // The billing address is the main address under other names.
  std::string EnderecoCob() const { return Endereco; }
  std::string NrEndCob() const { return NrEnd; }
  std::string BairroCob() const { return Bairro; }
  std::string CepCob() const { return Cep; }
  int32_t CidCodCob() const { return CidCod; }
  std::string UFCOB() const { return UF; }
  std::string ComplementoCob() const { return Complemento; }
  std::string CidadeCob() const { return Cidade; }

  void SetID(int32_t pValue) { ID = pValue; }
  void SetFisJur(const std::string& pValue) { FisJur = pValue; }
  // Defined out of line with a conversion: SetNome, SetNomeFantasia, SetEntEndereco and
  // SetEntComplemento upper-case; SetCep, SetEntCep, SetCPF and SetCNPJ clean their value to
  // digits.
  void SetNome(const std::string& pValue);
  // Writes CLICGC, empties CNPJ and CPF, then fills one of them and FisJur when the value has 14
  // or 11 characters.
  void SetCLICGC(const std::string& pValue);
  void SetIE(const std::string& pValue) { IE = pValue; }
  void SetNomeFantasia(const std::string& pValue);
  void SetEndereco(const std::string& pValue) { Endereco = pValue; }
  void SetNrEnd(const std::string& pValue) { NrEnd = pValue; }
  void SetBairro(const std::string& pValue) { Bairro = pValue; }
  void SetCep(const std::string& pValue);
  void SetCidCod(int32_t pValue) { CidCod = pValue; }
  void SetUF(const std::string& pValue) { UF = pValue; }
  void SetEmail(const std::string& pValue) { Email = pValue; }
  void SetTelefone(const std::string& pValue) { Telefone = pValue; }
  void SetTelefone2(const std::string& pValue) { Telefone2 = pValue; }
  void SetCLIFAX(const std::string& pValue) { CLIFAX = pValue; }
  void SetComplemento(const std::string& pValue) { Complemento = pValue; }
  void SetEntEndereco(const std::string& pValue);
  void SetEntBairro(const std::string& pValue) { EntBairro = pValue; }
  void SetEntCep(const std::string& pValue);
  void SetEntUF(const std::string& pValue) { EntUF = pValue; }
  void SetEntNR(const std::string& pValue) { EntNR = pValue; }
  void SetEntComplemento(const std::string& pValue);
  void SetCidCodEnt(int32_t pValue) { CidCodEnt = pValue; }
  void SetDataNascimento(TDate pValue) { DataNascimento = pValue; }
  void SetContatoEntrega(const std::string& pValue) { ContatoEntrega = pValue; }
  void SetCLIREFENT(const std::string& pValue) { CLIREFENT = pValue; }
  void SetA5_USUARIO(const std::string& pValue) { A5_USUARIO = pValue; }
  void SetA5_DATA_ALTERACAO(TDate pValue) { A5_DATA_ALTERACAO = pValue; }
  void SetCLICONT1(const std::string& pValue) { CLICONT1 = pValue; }
  void SetCLICONT2(const std::string& pValue) { CLICONT2 = pValue; }
  void SetCLICONT3(const std::string& pValue) { CLICONT3 = pValue; }
  void SetCLICONT1EMAIL(const std::string& pValue) { CLICONT1EMAIL = pValue; }
  void SetCLICONT2EMAIL(const std::string& pValue) { CLICONT2EMAIL = pValue; }
  void SetCLICONT3EMAIL(const std::string& pValue) { CLICONT3EMAIL = pValue; }
  void SetCLICONT1FONE(const std::string& pValue) { CLICONT1FONE = pValue; }
  void SetCLICONT2FONE(const std::string& pValue) { CLICONT2FONE = pValue; }
  void SetCLICONT3FONE(const std::string& pValue) { CLICONT3FONE = pValue; }
  void SetREGCOD(int32_t pValue) { REGCOD = pValue; }
  void SetA5_OBSERVACAO(const std::string& pValue) { A5_OBSERVACAO = pValue; }
  void SetA5_PROFISSIONAL(bool pValue) { A5_PROFISSIONAL = pValue; }
  // Billing setters forward to the main setters, so SetCepCob cleans its value exactly as SetCep
  // does.
  void SetEnderecoCob(const std::string& pValue) { SetEndereco(pValue); }
  void SetNrEndCob(const std::string& pValue) { SetNrEnd(pValue); }
  void SetBairroCob(const std::string& pValue) { SetBairro(pValue); }
  void SetCepCob(const std::string& pValue) { SetCep(pValue); }
  void SetCidCodCob(int32_t pValue) { SetCidCod(pValue); }
  void SetUFCOB(const std::string& pValue) { SetUF(pValue); }
  void SetComplementoCob(const std::string& pValue) { SetComplemento(pValue); }
  void SetCLIRAM(int32_t pValue) { CLIRAM = pValue; }
  void SetCARCOD(int32_t pValue) { CARCOD = pValue; }
  // Takes ownership; the previous list is destroyed, and a null argument leaves the customer
  // without a list.
  void SetListaDeContatos(std::unique_ptr<TObjectList<TVORNClienteContato>> pValue) {
    ListaDeContatos = std::move(pValue);
  }
  void SetCPF(const std::string& pValue);
  void SetRG(const std::string& pValue) { RG = pValue; }
  void SetCNPJ(const std::string& pValue);
  void SetCidade(const std::string& pValue) { Cidade = pValue; }
  void SetEntCidade(const std::string& pValue) { EntCidade = pValue; }
  void SetCidadeCob(const std::string& pValue) { SetCidade(pValue); }
  void SetA5_LOJA_ID(const std::string& pValue) { A5_LOJA_ID = pValue; }

  // Built once and shared; GetClassInfo returns this same object for every instance.
  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
