#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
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
// PROMIN (with b8_i5_cod_cst_icms only for products) and the quantity customers wait for
// (B8_QTD_AGUARDA, 0 when NULL), and the joins from CadPro through the store's queue rows
// of pTabelaFila to the manufacturer, group, subgroup and store codes. The main queries
// are not DISTINCT: each queue row is one row already but for a store-code row present
// twice (MesmaEntrada).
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

// Open purchase deliveries of every queued product, in delivery order (undated ones last);
// products without one are absent. With the product's B8_QTD_AGUARDA, which the main
// query reads, they give its forecast (CalcularPrevisaoCompra).
using TEntregasPorProduto = std::map<int, std::vector<TEntregaCompra>>;
TEntregasPorProduto EntregasDaFila(TDBConnection& pConnectionVORN, const TFilaProdutos& pFila);
// The forecast text of a main-query row's product: empty without deliveries.
std::string PrevisaoDaLinha(const TEntregasPorProduto& pEntregas, int pProCod, double pAguarda);

// What the product send takes from a product's batches with quantity: how many, their
// quantities summed in the order read, and whether the first is named 'N' (any case).
struct TResumoLotes {
  int Quantos = 0;
  double Soma = 0;
  bool PrimeiroN = false;
};
// Read from PROCOD, LOTE and QTDE only, so a batch table without the other columns still
// serves it.
std::map<int, TResumoLotes> ResumoDosLotesDaFila(TDBConnection& pConnectionVORN,
                                                 const TFilaProdutos& pFila, int pOrigemLote);
// clNenhum without batches, clFixo for one batch named 'N' (any case), else clVariavel.
TControleLote ControleDosLotes(const TResumoLotes& pResumo);

// Batches with quantity of every queued product, in the order read, with every column the
// stock send sends.
using TLotesPorProduto = std::map<int, std::vector<std::unique_ptr<TProLote>>>;
TLotesPorProduto LotesDaFila(TDBConnection& pConnectionVORN, const TFilaProdutos& pFila,
                             int pOrigemLote);
// Promotional prices of every queued product, in the order read.
std::map<int, std::vector<TPrecoPromocao>> PromocoesDaFila(TDBConnection& pConnectionVORN,
                                                           const TFilaProdutos& pFila);

// The manufacturers, groups and subgroups of one read, each made once: the rows that name
// one with the same values share it.
class TPartesDaLeitura {
public:
  TPartesProduto Partes(const TSQLRow& pLinha, const TColunas& pColunas);

private:
  std::map<int32_t, std::shared_ptr<TFabricante>> FFabricantes;
  std::map<int32_t, std::shared_ptr<TGrupo>> FGrupos;
  std::map<std::pair<int32_t, int32_t>, std::shared_ptr<TSubGrupo>> FSubGrupos;
};

// Rows of one queue row that would make the same entry are one entry, as a DISTINCT
// main query made them: only a store-code row (Produto_Loja) present twice repeats them.
bool MesmaEntrada(const TProduto& pAnterior, const TProduto& pProduto);

// The product and stock sends read their queue and what completes its rows in one
// snapshot transaction, so that a row queued meanwhile is in none of the reads or in all.
// Test seam: pGancho runs in that transaction after the side reads, before the main query
// (empty: nothing runs).
void DefinirGanchoEntreLeituras(std::function<void()> pGancho);
void EntreLeituras();

// How a send re-reads, once it holds a product (TPosseDoProduto), the values that the
// store's other send also writes: the price of table Tabela and the twelve tables, the
// stock counters and minimum, the cost when ComCusto; with TabelaLotes the batches' sum as
// stock, as the product send takes it.
struct TReleituraProduto {
  int Tabela = 1;
  bool ComCusto = false;
  const char* TabelaLotes = nullptr;
};
// One statement, read committed: the values as the ERP holds them now. A product gone from
// CADPRO keeps what it was read with.
void RelerValoresCompartilhados(TDBConnection& pConnectionVORN, const TReleituraProduto& pComo,
                                TProduto& pProduto);

// "Previsao dd/mm/yyyy", the note, or empty, as the forecast gives.
std::string TextoDaPrevisao(const TPrevisaoCompra& pPrevisao);
// The same from the batches themselves.
TControleLote ControleDosLotes(const std::vector<std::unique_ptr<TProLote>>& pLotes);
