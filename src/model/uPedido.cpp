/*
 * Describes the order records to the data layer and works out the values an order derives from its
 * items. Each ClassInfo builds its description once, chaining Prop, List, Child and Computed calls
 * and ending with the TBaseData description. A Prop that carries a column list maps a member to a
 * table column; one without a list names no column. TPedido links its items, instalments and store
 * instalments as one-to-many lists joined on a column of the child table. Its computed totals and
 * weights read the items, and each item reads its own values and its product.
 */
#include "model/uPedido.h"

#include "common/uFuncoesUteis.h"
#include "data/uCustomAttributes.h"

// PERCENT is declared ftFloat: read as a whole number, 33.33 would become 33 and the
// instalments would no longer add up to the order.
const TClassInfo& TCnd90::ClassInfo() {
  // Built on the first call and returned by reference after that. C++ runs a function-local static
  // initialiser only once, even when threads make the first call together, so callers may keep the
  // reference.
  static const TClassInfo info = TClassBuilder<TCnd90>("TCnd90", "CND90")
                                     .Prop("PEDNUM", &TCnd90::PEDNUM, &TCnd90::SetPEDNUM,
                                           {{"PEDNUM", "", TFieldType::ftInteger, true}})
                                     .Prop("PARCELA", &TCnd90::PARCELA, &TCnd90::SetPARCELA,
                                           {{"PARCELA", "", TFieldType::ftInteger, true}})
                                     .Prop("DIAS", &TCnd90::DIAS, &TCnd90::SetDIAS,
                                           {{"DIAS", "", TFieldType::ftInteger, true}})
                                     .Prop("PERCENT", &TCnd90::PERCENT, &TCnd90::SetPERCENT,
                                           {{"PERCENT", "", TFieldType::ftFloat, true}})
                                     .Prop("CARCOD", &TCnd90::CARCOD, &TCnd90::SetCARCOD,
                                           {{"CARCOD", "", TFieldType::ftInteger, false}})
                                     .Inherit(TBaseData::ClassInfo())
                                     .Build();
  return info;
}

const TClassInfo& TCNDLOJA::ClassInfo() {
  // Store instalments are listed by TPedido under FU_PEDNUM, so each row joins its order through
  // that column, not through a PEDNUM column.
  static const TClassInfo info =
      TClassBuilder<TCNDLOJA>("TCNDLOJA", "CNDLOJA")
          .Prop("FU_ID", &TCNDLOJA::FU_ID, &TCNDLOJA::SetFU_ID,
                {{"FU_ID", "", TFieldType::ftInteger, false}})
          .Prop("FU_PEDNUM", &TCNDLOJA::FU_PEDNUM, &TCNDLOJA::SetFU_PEDNUM,
                {{"FU_PEDNUM", "", TFieldType::ftInteger, true}})
          .Prop("FU_VALOR_PARCELA", &TCNDLOJA::FU_VALOR_PARCELA, &TCNDLOJA::SetFU_VALOR_PARCELA,
                {{"FU_VALOR_PARCELA", "", TFieldType::ftFloat, true}})
          .Prop("FU_DT_VCTO", &TCNDLOJA::FU_DT_VCTO, &TCNDLOJA::SetFU_DT_VCTO,
                {{"FU_DT_VCTO", "", TFieldType::ftDate, true}})
          .Inherit(TBaseData::ClassInfo())
          .Build();
  return info;
}

// Every new item starts with its own empty product and an empty batch list, so Total,
// TotalBrutoSemDesconto and the order's weight sums find real objects until a setter replaces
// them.
TItemPedido::TItemPedido()
    : Produto(std::make_shared<TProduto>()), Lotes(std::make_shared<std::vector<TLote>>()) {}

// Multiplies price by quantity, subtracts the item's whole discount once, adds its surcharge once,
// and passes the result to FM with 2. Example: QTD 3, ValorUnitario 10.50, ValorDesconto 2.00 and
// ValorAcrecimo 0.50 give 31.50 - 2.00 + 0.50 = 30.00. pedtot and pedtotipi, read from PTOT and
// PTOTIPI, are not consulted.
double TItemPedido::Total() const {
  return FM(ValorUnitario * QTD - ValorDesconto + ValorAcrecimo, 2);
}

// Quantity times unit price, passed to FM with 2, with the discount and surcharge left out; with
// the numbers above this gives 31.50.
double TItemPedido::TotalBrutoSemDesconto() const { return FM(QTD * ValorUnitario, 2); }

const TClassInfo& TItemPedido::ClassInfo() {
  // QTD and ValorUnitario are stored under PQTD and PUNI, and pedtot and pedtotipi under PTOT and
  // PTOTIPI. The bonus quantities, discounts and surcharge carry no column list. Total and
  // TotalBrutoSemDesconto are registered with a getter only, so they are worked out from the item
  // each time they are read and never stored.
  static const TClassInfo info =
      TClassBuilder<TItemPedido>("TItemPedido", "PEDPRO")
          .Prop("PSEQ", &TItemPedido::PSEQ, &TItemPedido::SetPSEQ,
                {{"PSEQ", "", TFieldType::ftInteger, true}})
          .Key()
          .Prop("PREF", &TItemPedido::PREF, &TItemPedido::SetPREF,
                {{"PREF", "", TFieldType::ftString, true, 16}})
          .Prop("QTD", &TItemPedido::QTD, &TItemPedido::SetQTD,
                {{"PQTD", "", TFieldType::ftFloat, true}})
          .Prop("ValorUnitario", &TItemPedido::ValorUnitario, &TItemPedido::SetValorUnitario,
                {{"PUNI", "", TFieldType::ftFloat, true}})
          .Prop("pedtot", &TItemPedido::pedtot, &TItemPedido::Setpedtot,
                {{"PTOT", "", TFieldType::ftFloat, true}})
          .Prop("pedtotipi", &TItemPedido::pedtotipi, &TItemPedido::Setpedtotipi,
                {{"PTOTIPI", "", TFieldType::ftFloat, true}})
          .Child("Produto", &TItemPedido::Produto)
          .Prop("QTDBonificada", &TItemPedido::QTDBonificada, &TItemPedido::SetQTDBonificada)
          .Prop("B6_QTD_BONIFICADA", &TItemPedido::B6_QTD_BONIFICADA,
                &TItemPedido::SetB6_QTD_BONIFICADA)
          .Prop("ValorDesconto", &TItemPedido::ValorDesconto, &TItemPedido::SetValorDesconto)
          .Prop("ValorDescontoBonificado", &TItemPedido::ValorDescontoBonificado,
                &TItemPedido::SetValorDescontoBonificado)
          .Computed("Total", &TItemPedido::Total)
          .Computed("TotalBrutoSemDesconto", &TItemPedido::TotalBrutoSemDesconto)
          .Prop("ValorAcrecimo", &TItemPedido::ValorAcrecimo, &TItemPedido::SetValorAcrecimo)
          .Inherit(TBaseData::ClassInfo())
          .Build();
  return info;
}

// Each new order owns empty item and instalment lists and an empty customer, so code that fills
// the order can append without allocating first. Email starts as "@", not empty.
TPedido::TPedido()
    : Itens(std::make_unique<TObjectList<TItemPedido>>()),
      Parcelas(std::make_unique<TObjectList<TCnd90>>()),
      ParcelasNaLoja(std::make_unique<TObjectList<TCNDLOJA>>()),
      Cliente(std::make_unique<TCliente>()),
      Email("@") {}

// Adds up Total over the items, skipping null entries; with no list or no items the result is 0.
// Freight, taxes and the order-level ValorDesconto are not included, and ValorTotal is neither
// read nor set. Example: items worth 30.00 and 12.25 give 42.25.
double TPedido::TotalMercadorias() const {
  double total = 0;
  if (Itens)
    for (const auto& item : *Itens)
      if (item) total += item->Total();
  return total;
}

// Adds up each product's PesoBruto times the item quantity, skipping null items and items whose
// Produto is null. Example: 2 units of 1.5 plus 4 units of 0.25 give 3.0 + 1.0 = 4.0.
double TPedido::PesoBruto() const {
  double peso = 0;
  if (Itens)
    for (const auto& item : *Itens)
      if (item && item->Produto) peso += item->Produto->PesoBruto * item->QTD;
  return peso;
}

// Same walk as PesoBruto, but using the product's Peso, so the two results differ only in which
// product weight each item contributes.
double TPedido::PesoLiquido() const {
  double peso = 0;
  if (Itens)
    for (const auto& item : *Itens)
      if (item && item->Produto) peso += item->Produto->Peso * item->QTD;
  return peso;
}

const TClassInfo& TPedido::ClassInfo() {
  // The order maps to PEDRES. Items join on PNUM in PEDPRO, instalments on PEDNUM in CND90 and
  // store instalments on FU_PEDNUM in CNDLOJA. Each List is given the child's ClassInfo function
  // itself, which is not called while this description is built. ValorTotal is stored in
  // PEDTOTIPI, apart from TotalMercadorias, PesoBruto and PesoLiquido, which are computed from the
  // items. The props without column lists, from NumSite on, name no column.
  static const TClassInfo info =
      TClassBuilder<TPedido>("TPedido", "PEDRES")
          .Prop("Data", &TPedido::Data, &TPedido::SetData,
                {{"PEDDATA", "", TFieldType::ftDate, true}})
          .Prop("DataFaturamento", &TPedido::DataFaturamento, &TPedido::SetDataFaturamento,
                {{"PEDNOTADAT", "", TFieldType::ftDate, false}})
          .Prop("PedNum", &TPedido::PedNum, &TPedido::SetPedNum,
                {{"PEDNUM", "", TFieldType::ftInteger, true}})
          .Key()
          .Prop("CliCod", &TPedido::CliCod, &TPedido::SetCliCod,
                {{"CliCod", "", TFieldType::ftInteger, true}})
          .List("Itens", &TPedido::Itens,
                {TRelationships::tr1N, &TItemPedido::ClassInfo, "PEDPRO", "PNUM"})
          .List("Parcelas", &TPedido::Parcelas,
                {TRelationships::tr1N, &TCnd90::ClassInfo, "CND90", "PEDNUM"})
          .List("ParcelasNaLoja", &TPedido::ParcelasNaLoja,
                {TRelationships::tr1N, &TCNDLOJA::ClassInfo, "CNDLOJA", "FU_PEDNUM"})
          .Prop("ValorTotal", &TPedido::ValorTotal, &TPedido::SetValorTotal,
                {{"PEDTOTIPI", "", TFieldType::ftFloat, true}})
          .Prop("NumeroDoPedidoNaLoja", &TPedido::NumeroDoPedidoNaLoja,
                &TPedido::SetNumeroDoPedidoNaLoja,
                {{"B5_LOJAVIRTUAL_NUMERO", "", TFieldType::ftString, true, 200}})
          .Prop("B5_AK_ID", &TPedido::B5_AK_ID, &TPedido::SetB5_AK_ID,
                {{"B5_AK_ID", "", TFieldType::ftInteger, false}})
          .Prop("PEDDTEXP", &TPedido::PEDDTEXP, &TPedido::SetPEDDTEXP,
                {{"PEDDTEXP", "", TFieldType::ftDate, false}})
          .Prop("NumSite", &TPedido::NumSite, &TPedido::SetNumSite)
          .Child("Cliente", &TPedido::Cliente)
          .Computed("TotalMercadorias", &TPedido::TotalMercadorias)
          .Prop("ValorFrete", &TPedido::ValorFrete, &TPedido::SetValorFrete)
          .Prop("ValorImpostos", &TPedido::ValorImpostos, &TPedido::SetValorImpostos)
          .Prop("ValorDesconto", &TPedido::ValorDesconto, &TPedido::SetValorDesconto)
          .Prop("DataEnvio", &TPedido::DataEnvio, &TPedido::SetDataEnvio)
          .Prop("CodigoEnvio", &TPedido::CodigoEnvio, &TPedido::SetCodigoEnvio)
          .Prop("CupomDesconto", &TPedido::CupomDesconto, &TPedido::SetCupomDesconto)
          .Prop("FormaPagamento", &TPedido::FormaPagamento, &TPedido::SetFormaPagamento)
          .Prop("CNDCOD", &TPedido::CNDCOD, &TPedido::SetCNDCOD)
          .Prop("FreteEscolhido", &TPedido::FreteEscolhido, &TPedido::SetFreteEscolhido)
          .Computed("PesoBruto", &TPedido::PesoBruto)
          .Computed("PesoLiquido", &TPedido::PesoLiquido)
          .Prop("Email", &TPedido::Email, &TPedido::SetEmail)
          .Prop("PrefixoLoja", &TPedido::PrefixoLoja, &TPedido::SetPrefixoLoja)
          .Prop("Carteira", &TPedido::Carteira, &TPedido::SetCarteira)
          .Prop("CarCod", &TPedido::CarCod, &TPedido::SetCarCod)
          .Prop("Transportadora", &TPedido::Transportadora, &TPedido::SetTransportadora)
          .Prop("VendedorID", &TPedido::VendedorID, &TPedido::SetVendedorID)
          .Prop("TabelaPreco", &TPedido::TabelaPreco, &TPedido::SetTabelaPreco)
          .Prop("PEDTXT0", &TPedido::PEDTXT0, &TPedido::SetPEDTXT0)
          .Prop("PEDTXT1", &TPedido::PEDTXT1, &TPedido::SetPEDTXT1)
          .Prop("PEDTXT2", &TPedido::PEDTXT2, &TPedido::SetPEDTXT2)
          .Prop("PEDTXT3", &TPedido::PEDTXT3, &TPedido::SetPEDTXT3)
          .Prop("PEDTXT4", &TPedido::PEDTXT4, &TPedido::SetPEDTXT4)
          .Prop("PEDTXT5", &TPedido::PEDTXT5, &TPedido::SetPEDTXT5)
          .Prop("PEDTXT6", &TPedido::PEDTXT6, &TPedido::SetPEDTXT6)
          .Prop("PEDTXT7", &TPedido::PEDTXT7, &TPedido::SetPEDTXT7)
          .Prop("TXT1", &TPedido::TXT1, &TPedido::SetTXT1)
          .Prop("TXT2", &TPedido::TXT2, &TPedido::SetTXT2)
          .Prop("TXT3", &TPedido::TXT3, &TPedido::SetTXT3)
          .Prop("TXT4", &TPedido::TXT4, &TPedido::SetTXT4)
          .Prop("TXT5", &TPedido::TXT5, &TPedido::SetTXT5)
          .Prop("TXT6", &TPedido::TXT6, &TPedido::SetTXT6)
          .Prop("TXT7", &TPedido::TXT7, &TPedido::SetTXT7)
          .Prop("TXT8", &TPedido::TXT8, &TPedido::SetTXT8)
          .Prop("PedCli", &TPedido::PedCli, &TPedido::SetPedCli)
          .Prop("PedidoDeBrinde", &TPedido::PedidoDeBrinde, &TPedido::SetPedidoDeBrinde)
          .Prop("PedidoDeSimplesRemessaBonificada", &TPedido::PedidoDeSimplesRemessaBonificada,
                &TPedido::SetPedidoDeSimplesRemessaBonificada)
          .Prop("PedidoDeSimplesRemessa", &TPedido::PedidoDeSimplesRemessa,
                &TPedido::SetPedidoDeSimplesRemessa)
          .Prop("PedidoDeVendaFutura", &TPedido::PedidoDeVendaFutura,
                &TPedido::SetPedidoDeVendaFutura)
          .Prop("PedidoDeEntregaFutura", &TPedido::PedidoDeEntregaFutura,
                &TPedido::SetPedidoDeEntregaFutura)
          .Prop("PedidoDeAmostra", &TPedido::PedidoDeAmostra, &TPedido::SetPedidoDeAmostra)
          .Prop("NomeDoArquivoDeOrigem", &TPedido::NomeDoArquivoDeOrigem,
                &TPedido::SetNomeDoArquivoDeOrigem)
          .Prop("B5_OBSERVACAO", &TPedido::B5_OBSERVACAO, &TPedido::SetB5_OBSERVACAO)
          .Prop("NumeroPuroDaLoja", &TPedido::NumeroPuroDaLoja, &TPedido::SetNumeroPuroDaLoja)
          .Inherit(TBaseData::ClassInfo())
          .Build();
  return info;
}
