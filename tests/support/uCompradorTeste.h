#pragma once

// The buyer of the order import's tests: a customer in São José (SC), a city the fixtures'
// ERP has, paying "A vista", with a delivery address in Florianópolis.
#include <string>

#include "model/uPedido.h"

inline void CompradorDeSaoJose(TPedido& p, const std::string& pCPF = "12345678909") {
  p.Email = "nfe@exemplo.com";
  p.FormaPagamento = "A vista";
  TCliente& c = *p.Cliente;
  c.Nome = "Maria da Conceição";
  c.FisJur = "F";
  c.CPF = pCPF;
  c.Endereco = "Rua das Flores";
  c.NrEnd = "10";
  c.Bairro = "Centro";
  c.Complemento = "ap 1";
  c.Cep = "88101000";
  c.Cidade = "são josé";
  c.UF = "SC";
  c.EntEndereco = "Av. Beira-Mar";
  c.EntNR = "200";
  c.EntBairro = "Centro";
  c.EntCep = "88010000";
  c.EntCidade = "Florianópolis";
  c.EntUF = "SC";
  c.Telefone = "4833334444";
  c.Email = "maria@exemplo.com";
}
