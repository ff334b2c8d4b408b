/*
 * Builds the simulated shop's answers to the order calls, typed as the WSDL declares them. A test
 * describes orders (TVenda, with TItemVenda, TEnderecoVenda and TPagamentoVenda) and customers
 * (TClienteMagento), registers them in a TLojaDeVendas, and calls Servir to install one generator
 * per call on a TPlataformaSoapSimulada. The generators capture the store by pointer and read its
 * lists on each call, so an order changed through operator[] after Servir shows in later answers.
 * Because of that capture, the store must outlive every call the platform answers. FiltroDaLista
 * reads back the filter that the first recorded salesOrderList call carried.
 */
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/uSoapClient.h"
#include "uPlataformaSoapSimulada.h"

// Shop answers of the order calls (salesOrderList, salesOrderInfo, customerCustomerInfo),
// typed as the WSDL declares them; numbers written as the shop writes them ("12.5000").
namespace RespostasMagento {

// Shortens the many text members below; every order and customer field except a few ids is sent as
// text.
inline TSoapValor Texto(const std::string& pTexto) { return TSoapValor::Texto(pTexto); }
// Writes a number as the shop does, with four decimals: 12.5 becomes "12.5000" and 1 becomes
// "1.0000".
inline std::string Valor(double pValor) { return FormatarNumeroSoap(pValor, "####0.0000"); }

struct TItemVenda {
  std::string ProductId{};
  std::string Sku{};
  double QtdFaturada = 1;
  double Preco = 0;  // base_price
  double Desconto = 0;
  // When set, this exact text is sent as base_price and Preco is ignored, so a test can send a
  // price in a form Valor would never write.
  std::optional<std::string> PrecoTexto{};  // base_price as written, instead of Preco
};

struct TEnderecoVenda {
  std::string Rua{};
  std::string Cidade{};
  std::string Cep{};
  std::string Telefone{};
  std::string Regiao{};  // region, the state's name
  std::string RegiaoId = "508";
  std::string Nome = "Ana";
  std::string Sobrenome = "Souza";
};

// Store 7's salesOrderPaymentEntity.
struct TPagamentoVenda {
  std::string Metodo{};    // method
  std::string Cartao{};    // cc_type
  std::string Parcelas{};  // cc_installments
};

// One salesOrderEntity; std::nullopt members are left out of the answer.
struct TVenda {
  // The key that salesOrderInfo and operator[] search by; with duplicate numbers the first order
  // in the list wins.
  std::string Numero{};
  // Absent means customer_id is left out of salesOrderInfo, while salesOrderList still sends it as
  // empty text.
  std::optional<std::string> ClienteId = "7";
  std::string Email = "ana@exemplo.com.br";
  std::string CriadoEm = "2024-03-05 14:07:59";
  std::string Imposto = "0.0000";
  std::string Frete = "10.0000";
  std::string Desconto = "0.0000";
  std::string Total = "0.0000";
  std::optional<TEnderecoVenda> Cobranca{};
  std::optional<TEnderecoVenda> Entrega{};
  // Defaults to an empty list, so the items member is sent with no entries; std::nullopt leaves
  // the member out altogether.
  std::optional<std::vector<TItemVenda>> Itens = std::vector<TItemVenda>{};
  // Store 7's members: shipping_method, shipping_description, customer_firstname and
  // customer_lastname, the customised customer_cpf and customer_cnpj, the payment, and the
  // list entry's customer_taxvat.
  std::optional<std::string> Metodo{};
  std::optional<std::string> DescricaoEntrega{};
  std::optional<std::string> NomeCliente{};
  std::optional<std::string> SobrenomeCliente{};
  std::optional<std::string> Cpf{};
  std::optional<std::string> Cnpj{};
  std::optional<TPagamentoVenda> Pagamento{};
  std::optional<std::string> TaxvatNaLista{};
};

// country_id is always "BR"; pTipo becomes address_type ("shipping" or "billing").
inline TSoapValor Endereco(const TEnderecoVenda& e, const std::string& pTipo) {
  TSoapValor a = TSoapValor::Estrutura("typens:salesOrderAddressEntity");
  a.Membro("address_type", Texto(pTipo))
      .Membro("firstname", Texto(e.Nome))
      .Membro("lastname", Texto(e.Sobrenome))
      .Membro("street", Texto(e.Rua))
      .Membro("city", Texto(e.Cidade))
      .Membro("region", Texto(e.Regiao))
      .Membro("postcode", Texto(e.Cep))
      .Membro("country_id", Texto("BR"))
      .Membro("telephone", Texto(e.Telefone))
      .Membro("region_id", Texto(e.RegiaoId));
  return a;
}

// salesOrderInfo of the order.
inline TRespostaSoap InfoDaVenda(const TVenda& v) {
  TSoapValor r = TSoapValor::Estrutura("typens:salesOrderEntity");
  r.Membro("increment_id", Texto(v.Numero)).Membro("created_at", Texto(v.CriadoEm));
  // customer_id is a member only when the order has one; see ClienteId.
  if (v.ClienteId) r.Membro("customer_id", Texto(*v.ClienteId));
  r.Membro("tax_amount", Texto(v.Imposto))
      .Membro("shipping_amount", Texto(v.Frete))
      .Membro("discount_amount", Texto(v.Desconto))
      .Membro("grand_total", Texto(v.Total))
      .Membro("customer_email", Texto(v.Email));
  // Adds a member only when the optional holds a value, which is how the members that only store 7
  // sends stay out of the other stores' answers.
  const auto opcional = [&](const char* pCampo, const std::optional<std::string>& pValor) {
    if (pValor) r.Membro(pCampo, Texto(*pValor));
  };
  opcional("shipping_method", v.Metodo);
  opcional("shipping_description", v.DescricaoEntrega);
  opcional("customer_firstname", v.NomeCliente);
  opcional("customer_lastname", v.SobrenomeCliente);
  opcional("customer_cpf", v.Cpf);
  opcional("customer_cnpj", v.Cnpj);
  if (v.Pagamento) {
    TSoapValor pg = TSoapValor::Estrutura("typens:salesOrderPaymentEntity");
    pg.Membro("method", Texto(v.Pagamento->Metodo))
        .Membro("cc_type", Texto(v.Pagamento->Cartao))
        .Membro("cc_installments", Texto(v.Pagamento->Parcelas));
    r.Membro("payment", std::move(pg));
  }
  // The address ids are fixed texts, present only alongside the matching address.
  if (v.Cobranca) r.Membro("billing_address_id", Texto("11"));
  if (v.Entrega) r.Membro("shipping_address_id", Texto("12"));
  if (v.Entrega) r.Membro("shipping_address", Endereco(*v.Entrega, "shipping"));
  if (v.Cobranca) r.Membro("billing_address", Endereco(*v.Cobranca, "billing"));
  if (v.Itens) {
    TSoapValor itens =
        TSoapValor::Lista("typens:salesOrderItemEntityArray", "typens:salesOrderItemEntity");
    for (const TItemVenda& i : *v.Itens) {
      TSoapValor item = TSoapValor::Estrutura("typens:salesOrderItemEntity");
      item.Membro("product_id", Texto(i.ProductId))
          .Membro("sku", Texto(i.Sku))
          .Membro("qty_invoiced", Texto(Valor(i.QtdFaturada)))
          .Membro("qty_ordered", Texto(Valor(i.QtdFaturada > 0 ? i.QtdFaturada : 1)))
          .Membro("base_price", Texto(i.PrecoTexto.value_or(Valor(i.Preco))))
          .Membro("discount_amount", Texto(Valor(i.Desconto)));
      itens.Item(std::move(item));
    }
    r.Membro("items", std::move(itens));
  }
  return TRespostaSoap::Retorno(std::move(r));
}

// salesOrderList: one entry per order, in order.
inline TRespostaSoap ListaDeVendas(const std::vector<TVenda>& pVendas) {
  // Each entry's status is always "processing"; the list keeps the order in which the orders were
  // added.
  TSoapValor lista =
      TSoapValor::Lista("typens:salesOrderListEntityArray", "typens:salesOrderListEntity");
  for (const TVenda& v : pVendas) {
    TSoapValor e = TSoapValor::Estrutura("typens:salesOrderListEntity");
    e.Membro("increment_id", Texto(v.Numero))
        .Membro("customer_id", Texto(v.ClienteId.value_or("")))
        .Membro("status", Texto("processing"));
    if (v.TaxvatNaLista) e.Membro("customer_taxvat", Texto(*v.TaxvatNaLista));
    lista.Item(std::move(e));
  }
  return TRespostaSoap::Retorno(std::move(lista));
}

struct TClienteMagento {
  std::string Nome = "Ana";
  std::string Meio{};
  std::string Sobrenome = "Souza";
  std::string Email = "ana.conta@exemplo.com.br";
  std::string Nascimento{};
  std::string Documento = "123.456.789-09";
};

// customerCustomerInfo of the customer.
inline TRespostaSoap InfoDoCliente(int pId, const TClienteMagento& c) {
  TSoapValor r = TSoapValor::Estrutura("typens:customerCustomerEntity");
  // customer_id is sent as an integer here, unlike the order answers, where ids are text.
  r.Membro("customer_id", TSoapValor::Inteiro(pId))
      .Membro("email", Texto(c.Email))
      .Membro("firstname", Texto(c.Nome))
      .Membro("middlename", Texto(c.Meio))
      .Membro("lastname", Texto(c.Sobrenome))
      .Membro("dob", Texto(c.Nascimento))
      .Membro("taxvat", Texto(c.Documento));
  return TRespostaSoap::Retorno(std::move(r));
}

// A shop of these orders and customers: salesOrderList lists the orders in order, and
// salesOrderInfo and customerCustomerInfo answer by the number or id asked; anything else
// gets the shop's faults.
class TLojaDeVendas {
public:
  // Appends, so the order of calls to Venda is the order salesOrderList lists.
  void Venda(TVenda pVenda) { FVendas.push_back(std::move(pVenda)); }
  // A second customer with the same id replaces the first.
  void Cliente(int pId, TClienteMagento pCliente) { FClientes[pId] = std::move(pCliente); }
  // Returns a reference so a test can change an order after Servir; throws std::out_of_range with
  // the number when no order has it.
  TVenda& operator[](const std::string& pNumero) {
    for (TVenda& v : FVendas)
      if (v.Numero == pNumero) return v;
    throw std::out_of_range(pNumero);
  }

  // Registers the three generators; each reads FVendas or FClientes when called, not when
  // registered.
  void Servir(TPlataformaSoapSimulada& pPlataforma) {
    pPlataforma.Gerador("salesOrderList",
                        [this](const TChamadaSoap&) { return ListaDeVendas(FVendas); });
    pPlataforma.Gerador("salesOrderInfo", [this](const TChamadaSoap& c) {
      // The argument is dereferenced without a check, so the call must carry orderIncrementId.
      const std::string numero = c.Argumentos.Campo("orderIncrementId")->AsString();
      for (const TVenda& v : FVendas)
        if (v.Numero == numero) return InfoDaVenda(v);
      // An unknown number gets the shop's fault 100 rather than an empty entity.
      return TRespostaSoap::Fault("100", "Requested order not exists.");
    });
    pPlataforma.Gerador("customerCustomerInfo", [this](const TChamadaSoap& c) {
      // The integer argument is narrowed to int to match the keys of FClientes.
      const int id = static_cast<int>(c.Argumentos.Campo("customerId")->AsInteger());
      const auto i = FClientes.find(id);
      if (i == FClientes.end()) return TRespostaSoap::Fault("102", "Customer not exists.");
      return InfoDoCliente(id, i->second);
    });
  }

private:
  std::vector<TVenda> FVendas;
  std::map<int, TClienteMagento> FClientes;
};

// The one status filter entry of the first salesOrderList call.
inline TSoapValor FiltroDaLista(const TPlataformaSoapSimulada& pPlataforma) {
  // Reads the first child of filters/filter in the first recorded salesOrderList call; .at throws
  // std::out_of_range when no such call was recorded or the filter has no entries.
  return pPlataforma.Chamadas("salesOrderList")
      .at(0)
      .Argumentos.Campo("filters")
      ->Campo("filter")
      ->Filhos()
      .at(0)
      .second;
}

}  // namespace RespostasMagento
