#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/uDateTime.h"
#include "data/uColunas.h"
#include "data/uDataPacket.h"
#include "data/uSQLDriver.h"
#include "model/uFuncoesConsultas.h"
#include "model/uProduto.h"

class TDBConnection;

// What the product and stock sends read besides their main query, each fetched with one
// query over the products queued for the store (not one query per product), so a long
// queue costs a fixed number of statements.

// The parameters both sends share: the price table (operation 9), the product complement
// flag (operation 9) and the batch source (operation 1), checked as both require.
struct TParametrosProduto {
  std::string Tabela;
  bool Concatenar_Complemento_Produto = false;
  int Origem_Lote = 0;
};
TParametrosProduto LerParametrosProduto(TDBConnection& pConnectionLoja);

// The price-table number of TABELA, blanks around it ignored; raises when it is not a
// whole number.
int NumeroDaTabela(const std::string& pTabela);

// 0 becomes 1 when the company controls batches; then the batch table: "PROLOTE" (1),
// "VW_PROLOTE_FILIAL" (2) or none (0).
int ResolverOrigemLote(TDBConnection& pConnectionVORN, int pOrigemLote);
const char* TabelaDeLotes(int pOrigemLote);

// The statement parts the product and stock queries share: the columns from PROPESOBRU to
// PROMIN (with b8_i5_cod_cst_icms only for products), and the joins from CadPro through the
// store's queue rows of pTabelaFila to the manufacturer, group, subgroup and store codes.
std::string ColunasDoProduto(bool pComCstIcms);
std::string OrigemDoProduto(const char* pTabelaFila);
std::string SemEspacos(const std::string& pTexto);

// Each row of pSQL (the store id bound to :AN_AK_ID) as it is fetched, with the positions
// of its columns: a long queue is never held whole.
void PercorrerFila(TDBConnection& pConn, const std::string& pSQL, int pIDLoja,
                   const std::function<void(const TSQLRow&, const TColunas&)>& pLinha);

// The change-queue rows a send reads: TABELA ('CADPRO' or 'ESTOQUE') of the store.
struct TFilaProdutos {
  const char* Tabela;
  int IDLoja;
};

// Forecasts of every queued product (those without one are absent).
std::map<int, TPrevisaoCompra> PrevisoesDaFila(TDBConnection& pConnectionVORN,
                                               const TFilaProdutos& pFila);
// Batches with quantity of every queued product, in the order read. pSoQuantidades reads
// only PROCOD, LOTE and QTDE (what the product send uses), so a batch table without the
// other columns still serves it; otherwise every column the stock send sends.
using TLotesPorProduto = std::map<int, std::vector<std::unique_ptr<TProLote>>>;
TLotesPorProduto LotesDaFila(TDBConnection& pConnectionVORN, const TFilaProdutos& pFila,
                             int pOrigemLote, bool pSoQuantidades);
// Promotional prices of every queued product, in the order read.
std::map<int, std::vector<TPrecoPromocao>> PromocoesDaFila(TDBConnection& pConnectionVORN,
                                                           const TFilaProdutos& pFila);

// The product and stock sends read their queue and what completes its rows in one
// snapshot transaction, so that a row queued meanwhile is in none of the reads or in all.
// Test seam: pGancho runs in that transaction after the side reads, before the main query
// (empty: nothing runs).
void DefinirGanchoEntreLeituras(std::function<void()> pGancho);
void EntreLeituras();

// "Previsao dd/mm/yyyy", the note, or empty, as the forecast gives.
std::string TextoDaPrevisao(const TPrevisaoCompra& pPrevisao);
// clNenhum without batches, clFixo for one batch named 'N' (any case), else clVariavel.
TControleLote ControleDosLotes(const std::vector<std::unique_ptr<TProLote>>& pLotes);
