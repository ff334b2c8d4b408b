/*
 * Declares the sales-order model: an order that owns its customer, item list, instalments and
 * store instalments, and items that hold their product and batch list through shared pointers. It
 * also declares the plain batch record those lists hold. Every persistent class here derives from
 * TBaseData and answers GetClassInfo with its static ClassInfo. Code that holds only a base
 * reference therefore still reaches the concrete class's description. Each setter assigns one
 * member, and setters for owned or shared objects take them by value and move them in.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "data/uBaseData.h"
#include "model/uCliente.h"
#include "model/uProduto.h"

// A declaration is enough here because ClassInfo and GetClassInfo only return references.
struct TClassInfo;

// A batch assigned to an order item.
class TLote {
public:
  int32_t ProCod = 0;
  std::string Lote;
  std::string Info_Complementar;
  double QTDE = 0;
  // Validade and Fabricacao are date-only TDate values, unlike the TDateTime fields of the order.
  TDate Validade;
  TDate Fabricacao;

  void SetProCod(int32_t pValue) { ProCod = pValue; }
  void SetLote(const std::string& pValue) { Lote = pValue; }
  void SetInfo_Complementar(const std::string& pValue) { Info_Complementar = pValue; }
  void SetQTDE(double pValue) { QTDE = pValue; }
  void SetValidade(TDate pValue) { Validade = pValue; }
  void SetFabricacao(TDate pValue) { Fabricacao = pValue; }
};

// Order instalment (table CND90), read as a child of its order; no key, never saved.
class TCnd90 final : public TBaseData {
public:
  // Joins the instalment to its order, since TPedido's Parcelas list is declared on the CND90
  // column PEDNUM.
  int32_t PEDNUM = 0;
  int32_t PARCELA = 0;
  int32_t DIAS = 0;
  double PERCENT = 0;
  int32_t CARCOD = 0;

  void SetPEDNUM(int32_t pValue) { PEDNUM = pValue; }
  void SetPARCELA(int32_t pValue) { PARCELA = pValue; }
  void SetDIAS(int32_t pValue) { DIAS = pValue; }
  void SetPERCENT(double pValue) { PERCENT = pValue; }
  void SetCARCOD(int32_t pValue) { CARCOD = pValue; }

  static const TClassInfo& ClassInfo();
  // Returns the static description, so a call through a TBaseData reference yields this class's
  // columns; the other classes here do the same.
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};

// Instalment as the store reported it (table CNDLOJA); no key, never saved.
class TCNDLOJA final : public TBaseData {
public:
  int32_t FU_ID = 0;
  // The column TPedido's ParcelasNaLoja list joins on.
  int32_t FU_PEDNUM = 0;
  double FU_VALOR_PARCELA = 0;
  TDateTime FU_DT_VCTO;

  void SetFU_ID(int32_t pValue) { FU_ID = pValue; }
  void SetFU_PEDNUM(int32_t pValue) { FU_PEDNUM = pValue; }
  void SetFU_VALOR_PARCELA(double pValue) { FU_VALOR_PARCELA = pValue; }
  void SetFU_DT_VCTO(TDateTime pValue) { FU_DT_VCTO = pValue; }

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};

// Order item (table PEDPRO, linked to its order by PNUM). Its product and batch list may be
// shared with the copies made of it (CopiarItemPedido); the last holder releases them.
class TItemPedido final : public TBaseData {
public:
  // Allocates the product and an empty batch list, so a new item never starts with either one
  // null.
  TItemPedido();

  int32_t PSEQ = 0;
  std::string PREF;
  // A double, so quantities may be fractional; the order's PesoBruto and PesoLiquido multiply by
  // it directly.
  double QTD = 0;
  double ValorUnitario = 0;
  // pedtot and pedtotipi keep the stored PTOT and PTOTIPI values. Total() recomputes from QTD and
  // ValorUnitario without reading them, so the two can differ.
  double pedtot = 0;
  double pedtotipi = 0;
  // Copies of the item point to the same product, so a change made through one item shows in the
  // others; SetProduto gives only this item a different product.
  std::shared_ptr<TProduto> Produto;
  double QTDBonificada = 0;
  double B6_QTD_BONIFICADA = 0;
  // A whole-line amount: Total subtracts it once after multiplying price by quantity, not once per
  // unit.
  double ValorDesconto = 0;
  double ValorDescontoBonificado = 0;
  double Total() const;
  double TotalBrutoSemDesconto() const;
  // Shared like Produto; SetLotes replaces only this item's pointer.
  std::shared_ptr<std::vector<TLote>> Lotes;
  // Added once in Total, just as ValorDesconto is subtracted once.
  double ValorAcrecimo = 0;

  void SetPSEQ(int32_t pValue) { PSEQ = pValue; }
  void SetPREF(const std::string& pValue) { PREF = pValue; }
  void SetQTD(double pValue) { QTD = pValue; }
  void SetValorUnitario(double pValue) { ValorUnitario = pValue; }
  void Setpedtot(double pValue) { pedtot = pValue; }
  void Setpedtotipi(double pValue) { pedtotipi = pValue; }
  void SetProduto(std::shared_ptr<TProduto> pValue) { Produto = std::move(pValue); }
  void SetQTDBonificada(double pValue) { QTDBonificada = pValue; }
  void SetB6_QTD_BONIFICADA(double pValue) { B6_QTD_BONIFICADA = pValue; }
  void SetValorDesconto(double pValue) { ValorDesconto = pValue; }
  void SetValorDescontoBonificado(double pValue) { ValorDescontoBonificado = pValue; }
  void SetLotes(std::shared_ptr<std::vector<TLote>> pValue) { Lotes = std::move(pValue); }
  void SetValorAcrecimo(double pValue) { ValorAcrecimo = pValue; }

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};

// Sales order (table PEDRES). Owns its customer, items and instalments.
class TPedido final : public TBaseData {
public:
  TPedido();

  TDateTime Data;
  TDateTime DataFaturamento;
  int32_t PedNum = 0;
  int32_t CliCod = 0;
  // If this list is null, TotalMercadorias, PesoBruto and PesoLiquido return 0.
  std::unique_ptr<TObjectList<TItemPedido>> Itens;
  std::unique_ptr<TObjectList<TCnd90>> Parcelas;
  std::unique_ptr<TObjectList<TCNDLOJA>> ParcelasNaLoja;
  // The stored total read from PEDTOTIPI; nothing here derives it from the items.
  double ValorTotal = 0;
  std::string NumeroDoPedidoNaLoja;
  int32_t B5_AK_ID = 0;
  TDateTime PEDDTEXP;
  int64_t NumSite = 0;
  // Owned customer; SetCliente destroys the previous one.
  std::unique_ptr<TCliente> Cliente;
  // Computed on each call from the current items, as are PesoBruto and PesoLiquido.
  double TotalMercadorias() const;
  double ValorFrete = 0;
  double ValorImpostos = 0;
  double ValorDesconto = 0;
  TDateTime DataEnvio;
  std::string CodigoEnvio;
  std::string CupomDesconto;
  std::string FormaPagamento;
  int32_t CNDCOD = 0;
  std::string FreteEscolhido;
  double PesoBruto() const;
  double PesoLiquido() const;
  std::string Email;
  std::string PrefixoLoja;
  std::string Carteira;
  int32_t CarCod = 0;
  std::string Transportadora;
  std::string VendedorID;
  std::string TabelaPreco;
  std::string PEDTXT0;
  std::string PEDTXT1;
  std::string PEDTXT2;
  std::string PEDTXT3;
  std::string PEDTXT4;
  std::string PEDTXT5;
  std::string PEDTXT6;
  std::string PEDTXT7;
  std::string TXT1;
  std::string TXT2;
  std::string TXT3;
  std::string TXT4;
  std::string TXT5;
  std::string TXT6;
  std::string TXT7;
  std::string TXT8;
  std::string PedCli;
  // These order-kind flags all start false and have no column in the description.
  bool PedidoDeBrinde = false;
  bool PedidoDeSimplesRemessaBonificada = false;
  bool PedidoDeSimplesRemessa = false;
  bool PedidoDeVendaFutura = false;
  bool PedidoDeEntregaFutura = false;
  bool PedidoDeAmostra = false;
  std::string NomeDoArquivoDeOrigem;
  std::string B5_OBSERVACAO;
  std::string NumeroPuroDaLoja;

  void SetData(TDateTime pValue) { Data = pValue; }
  void SetDataFaturamento(TDateTime pValue) { DataFaturamento = pValue; }
  void SetPedNum(int32_t pValue) { PedNum = pValue; }
  void SetCliCod(int32_t pValue) { CliCod = pValue; }
  // Takes ownership and destroys the previous list, so references to that list obtained earlier
  // become invalid.
  void SetItens(std::unique_ptr<TObjectList<TItemPedido>> pValue) { Itens = std::move(pValue); }
  void SetParcelas(std::unique_ptr<TObjectList<TCnd90>> pValue) { Parcelas = std::move(pValue); }
  void SetParcelasNaLoja(std::unique_ptr<TObjectList<TCNDLOJA>> pValue) {
    ParcelasNaLoja = std::move(pValue);
  }
  void SetValorTotal(double pValue) { ValorTotal = pValue; }
  void SetNumeroDoPedidoNaLoja(const std::string& pValue) { NumeroDoPedidoNaLoja = pValue; }
  void SetB5_AK_ID(int32_t pValue) { B5_AK_ID = pValue; }
  void SetPEDDTEXP(TDateTime pValue) { PEDDTEXP = pValue; }
  void SetNumSite(int64_t pValue) { NumSite = pValue; }
  void SetCliente(std::unique_ptr<TCliente> pValue) { Cliente = std::move(pValue); }
  void SetValorFrete(double pValue) { ValorFrete = pValue; }
  void SetValorImpostos(double pValue) { ValorImpostos = pValue; }
  void SetValorDesconto(double pValue) { ValorDesconto = pValue; }
  void SetDataEnvio(TDateTime pValue) { DataEnvio = pValue; }
  void SetCodigoEnvio(const std::string& pValue) { CodigoEnvio = pValue; }
  void SetCupomDesconto(const std::string& pValue) { CupomDesconto = pValue; }
  void SetFormaPagamento(const std::string& pValue) { FormaPagamento = pValue; }
  void SetCNDCOD(int32_t pValue) { CNDCOD = pValue; }
  void SetFreteEscolhido(const std::string& pValue) { FreteEscolhido = pValue; }
  void SetEmail(const std::string& pValue) { Email = pValue; }
  void SetPrefixoLoja(const std::string& pValue) { PrefixoLoja = pValue; }
  void SetCarteira(const std::string& pValue) { Carteira = pValue; }
  void SetCarCod(int32_t pValue) { CarCod = pValue; }
  void SetTransportadora(const std::string& pValue) { Transportadora = pValue; }
  void SetVendedorID(const std::string& pValue) { VendedorID = pValue; }
  void SetTabelaPreco(const std::string& pValue) { TabelaPreco = pValue; }
  void SetPEDTXT0(const std::string& pValue) { PEDTXT0 = pValue; }
  void SetPEDTXT1(const std::string& pValue) { PEDTXT1 = pValue; }
  void SetPEDTXT2(const std::string& pValue) { PEDTXT2 = pValue; }
  void SetPEDTXT3(const std::string& pValue) { PEDTXT3 = pValue; }
  void SetPEDTXT4(const std::string& pValue) { PEDTXT4 = pValue; }
  void SetPEDTXT5(const std::string& pValue) { PEDTXT5 = pValue; }
  void SetPEDTXT6(const std::string& pValue) { PEDTXT6 = pValue; }
  void SetPEDTXT7(const std::string& pValue) { PEDTXT7 = pValue; }
  void SetTXT1(const std::string& pValue) { TXT1 = pValue; }
  void SetTXT2(const std::string& pValue) { TXT2 = pValue; }
  void SetTXT3(const std::string& pValue) { TXT3 = pValue; }
  void SetTXT4(const std::string& pValue) { TXT4 = pValue; }
  void SetTXT5(const std::string& pValue) { TXT5 = pValue; }
  void SetTXT6(const std::string& pValue) { TXT6 = pValue; }
  void SetTXT7(const std::string& pValue) { TXT7 = pValue; }
  void SetTXT8(const std::string& pValue) { TXT8 = pValue; }
  void SetPedCli(const std::string& pValue) { PedCli = pValue; }
  void SetPedidoDeBrinde(bool pValue) { PedidoDeBrinde = pValue; }
  void SetPedidoDeSimplesRemessaBonificada(bool pValue) {
    PedidoDeSimplesRemessaBonificada = pValue;
  }
  void SetPedidoDeSimplesRemessa(bool pValue) { PedidoDeSimplesRemessa = pValue; }
  void SetPedidoDeVendaFutura(bool pValue) { PedidoDeVendaFutura = pValue; }
  void SetPedidoDeEntregaFutura(bool pValue) { PedidoDeEntregaFutura = pValue; }
  void SetPedidoDeAmostra(bool pValue) { PedidoDeAmostra = pValue; }
  void SetNomeDoArquivoDeOrigem(const std::string& pValue) { NomeDoArquivoDeOrigem = pValue; }
  void SetB5_OBSERVACAO(const std::string& pValue) { B5_OBSERVACAO = pValue; }
  void SetNumeroPuroDaLoja(const std::string& pValue) { NumeroPuroDaLoja = pValue; }

  static const TClassInfo& ClassInfo();
  const TClassInfo& GetClassInfo() const override { return ClassInfo(); }
};
