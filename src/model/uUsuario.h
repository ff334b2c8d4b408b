#pragma once

#include <cstdint>
#include <string>

#include "model/uLinhasDaFila.h"

// A customer's login on a store; a plain object, mapped to no table.
class TUsuario {
public:
  int32_t ID = 0;      // ERP customer code
  int32_t IDSite = 0;  // store-side id
  std::string Nome;
  std::string Email;
  std::string Senha;
  std::string Login;
  std::string UF;
  bool Ativo = false;
  // The customer's queue rows of the store, read before the customer: what a sent user's
  // acknowledgement deletes.
  TLinhasDaFila LinhasDaFila;

  void SetID(int32_t pValue) { ID = pValue; }
  void SetIDSite(int32_t pValue) { IDSite = pValue; }
  void SetNome(const std::string& pValue) { Nome = pValue; }
  void SetEmail(const std::string& pValue) { Email = pValue; }
  void SetSenha(const std::string& pValue) { Senha = pValue; }
  void SetLogin(const std::string& pValue) { Login = pValue; }
  void SetUF(const std::string& pValue) { UF = pValue; }
  void SetAtivo(bool pValue) { Ativo = pValue; }
};
