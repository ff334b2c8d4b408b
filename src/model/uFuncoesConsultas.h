#pragma once

// The ERP lookups of uFuncoes, the filling of a product from a query row and the order
// copies that the order importer splits orders with. Every lookup runs on the connection
// it is given (the run's ERP connection) and binds the keys it compares.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/uDateTime.h"

class TDBConnection;
class TClientDataSet;
class TColunas;
class TSQLRow;
class TProduto;
class TPedido;
class TItemPedido;

// A purchase delivery shown to store customers; the empty record (0, 0, "") means none.
struct TPrevisaoCompra {
  TDate Data;
  double Qtd = 0;
  std::string Obs;
};

// The ERP server's current date.
TDate dbDate(TDBConnection& pConn);

// CIDNOME of the city, or "" when there is none.
std::string GetCidNome(int64_t pCidCod, TDBConnection& pConn);

// The product's stock: PRODISP, or, with batch control and option 3, the sum of the site
// quantities of its unblocked batches. 0 for a missing product and, with batch control,
// for one whose batches are all blocked.
double GetSaldoEstoque(int64_t pProCod, TDBConnection& pConn, bool pControlaLote, int pOpcaoLote);

// One open purchase delivery of a product; Data is empty when the order has none.
struct TEntregaCompra {
  TDate Data;
  double Qtd = 0;
  std::string Obs;
};

// The first delivery (in delivery order, undated ones last) not already taken by the
// quantity customers wait for, with the quantity of it still free; the note cleaned and
// upper-cased. An undated delivery keeps its empty date.
TPrevisaoCompra CalcularPrevisaoCompra(double pAguarda,
                                       const std::vector<TEntregaCompra>& pEntregas);

// The forecast of the product from its B8_QTD_AGUARDA and its open purchase deliveries.
TPrevisaoCompra getPrevisaoCompra(int64_t pProCod, TDBConnection& pConn);

// Fills the product from the current row of cds; every column it reads must be there,
// except C1_LOJA_ID.
void PreencheProduto(TProduto& xProduto, TClientDataSet& cds);
// The same from a row being read, its columns found through pColunas.
void PreencheProduto(TProduto& xProduto, const TSQLRow& pLinha, const TColunas& pColunas);

// A new order with the header and customer of pPedido and no items or instalments; the
// caller owns it.
std::unique_ptr<TPedido> CopiarCabecalhoDoPedido(const TPedido& pPedido);

// A new item with the values of pItem, sharing its product and batch list.
std::unique_ptr<TItemPedido> CopiarItemPedido(const TItemPedido& pItem);
