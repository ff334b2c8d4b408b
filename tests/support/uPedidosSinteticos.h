#pragma once

// Synthetic store orders for the import's benchmark and crash tests: the ERP master data a
// new import needs, the task that runs it, the store's "pedidos.json" for the file-fed
// connector, and what the orders should leave in the ERP, for a checker to compare.
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/uTestDatabase.h"

struct TOpcoesPedidosSinteticos {
  int IDLoja = 5;
  int IDTarefa = 1;  // the TAREFA row of operation 2 written for the store
  int Pedidos = 1000;
  // Items per order, drawn from this range; equal bounds give a fixed count. Each item is
  // of a different product, so at most ProdutosSinteticos.
  int ItensMinimo = 5;
  int ItensMaximo = 5;
  uint32_t Semente = 1;
};

// A batch row of an item: the PEDPROLOTE row and what PROLOTE loses.
struct TLoteSintetico {
  int32_t ProCod = 0;
  std::string Lote;
  double Qtde = 0;
};

struct TPedidoSintetico {
  int64_t NumSite = 0;
  std::string NumeroDoPedidoNaLoja;  // PEDRES.B5_LOJAVIRTUAL_NUMERO
  std::string CPF;
  int Itens = 0;           // PEDPRO rows
  int Parcelas = 0;        // CND90 rows (only "Parcelado" orders have them)
  int ParcelasNaLoja = 0;  // CNDLOJA rows
  std::vector<TLoteSintetico> Lotes;
};

// What importing every order once leaves in the ERP, beyond the master data.
struct TPedidosSinteticos {
  int IDTarefa = 0;
  std::vector<TPedidoSintetico> Pedidos;
  // Per product: growth of PROSAI (batch quantity taken) and of PROPEND (each item's
  // quantity less its batches' quantity). Products without growth are absent.
  std::map<int32_t, double> ProSai, ProPend;
  // Per (product, batch): what PROLOTE.QTDE loses; every batch starts at QtdeInicialLote.
  std::map<std::pair<int32_t, std::string>, double> TomadoPorLote;
  double QtdeInicialLote = 0;
  // The buyers' CPFs, and those of them already in CADCLI before the import; the import
  // adds a customer for each of the others. CADCLI held ClientesAntes rows, some of them
  // buyers of no order.
  std::set<std::string> CPFs, CPFsJaCadastrados;
  int ClientesAntes = 0;

  int Itens() const;
};

// The products and batches the orders draw from: PROCOD 101.., batches "L<procod>-1"..
constexpr int ProdutosSinteticos = 40;
constexpr int LotesPorProduto = 3;

// Writes the master data and the task into the two databases (which hold the test
// schemas and none of these rows yet) and pPasta/pedidos.json; the same options give the
// same rows and the same file.
TPedidosSinteticos GerarPedidosSinteticos(TTestDatabase& pErp, TTestDatabase& pLoja,
                                          const std::filesystem::path& pPasta,
                                          const TOpcoesPedidosSinteticos& pOpcoes);

// What the ERP differs in from one clean import of every order of pEsperado, a line per
// difference (empty when none): one PEDRES row per order with its items, instalments,
// batch rows, status-history and queue rows; no row of an order that is not there; one
// customer per buyer; the counters and batch balances moved exactly once.
std::vector<std::string> DiferencasDaImportacao(TDBConnection& pErp,
                                                const TPedidosSinteticos& pEsperado);
