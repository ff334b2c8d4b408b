#pragma once

// The money of an order import as a property: random downloads of platform orders, in the
// shapes the store connectors hand the importer, written by the real importer into a real
// ERP, and the rows written checked against what the store sent. Shared by the CI test (a
// fixed seed and count) and the benchmark (any seed and count).
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rapidcheck.h>

#include "data/uDBConnection.h"
#include "model/uPedido.h"
#include "support/uTestDatabase.h"

// The store shapes drawn: a generic store (one ERP order per platform order), VORNSmart
// (a platform order becomes up to six ERP orders, one per entry kind, the freight and the
// discount on the first that may carry them), Dravent order files (prices with the
// discounts folded in, kinds by their text, numbers that need not be whole numbers) and
// Webstore (header discount and freight), each with or without the grouping split.
enum class TFormaLoja { Generica = 5, VORNSmart = 10, Dravent = 12, Webstore = 15 };

// The VORNSmart entry kinds, in the order of the connector's table.
enum class TLancamento {
  Venda,                 // main
  RemessaBonificada,     // bonus shipment: QTD := QTDBonificada
  Brinde,                // gift: QTD := QTDBonificada
  VendaSoBonificada,     // main, the whole line is the bonus
  SimplesRemessa,        // simple shipment
  VendaFutura,           // future sale
  VendaComBonificada,    // main, the bonus added to the line and to its discount
  SimplesFaturamento,    // simple invoicing
  VendaFuturaComBrinde,  // future sale, the bonus as a gift line at cost
  VendaComBrinde,        // main, the bonus as a gift line at cost
};
constexpr int kLancamentos = 10;

// One line as the store sent it. Desconto is the line's discount in cents (for the kinds
// that make the bonus a discount, the connector adds the bonus to it).
struct TLinhaGerada {
  int Produto = 0;  // index into the fixture's products
  TLancamento Lancamento = TLancamento::Venda;
  int Qtd = 1, QtdBonificada = 0;
  int64_t PrecoDezMilesimos = 0;  // unit price in 1/10,000
  int64_t DescontoCentavos = 0;
};

struct TPedidoGerado {
  int Numero = 0;                 // the platform order's own id: "P<Numero>"
  int64_t NumSite = 0;            // VORNSmart's sequential number, which two orders may share
  std::string TextoDravent;       // Dravent's kind text (field 8)
  bool NumeroNaoInteiro = false;  // Dravent: a file named by a number that is no whole number
  int Tipo = 0;  // generic store: 0 sale, 1 gift, 2 simple shipment, 3 future sale, 4 bonus
  int64_t DescontoCentavos = 0, FreteCentavos = 0;
  std::vector<TLinhaGerada> Linhas;
};

// One download and the settings it is imported with.
struct TDownloadGerado {
  TFormaLoja Loja = TFormaLoja::Generica;
  int Metodologia = 1;
  int Casas = 2;  // ERP setting 316
  bool IncluirDescontoPreco = false;
  std::string ValorBonificado, ValorSimplesRemessa;
  bool Agrupar = false;  // AGRUPAR_POR_GRUPO of the fixture's grouped products
  int OpcaoEstoque = 0;
  std::vector<int> Estoque;  // PRODISP of each product
  std::vector<TPedidoGerado> Pedidos;
};

void showValue(const TDownloadGerado& pDownload, std::ostream& pOs);

// A download over every shape, setting and kind of money the importer has rules for.
rc::Gen<TDownloadGerado> GerarDownload();

// What one import did, for the counts of a run.
struct TResultadoDinheiro {
  std::vector<std::string> Violacoes;  // one line per broken rule; empty when all hold
  int PedidosNaLoja = 0, PedidosERP = 0, Recusados = 0, LinhasRetiradas = 0;
};

// An ERP and an integration database with the master data the downloads name, a program
// folder, and the import of one download at a time into them.
class TBancadaDinheiro {
public:
  TBancadaDinheiro();
  ~TBancadaDinheiro();

  // The orders the connector of pDownload's shape hands the importer.
  TList<TPedido> PedidosDaLoja(const TDownloadGerado& pDownload) const;
  // Empties the order tables, sets the settings and stock, imports the download through
  // the operation and checks the rows written.
  TResultadoDinheiro Importar(const TDownloadGerado& pDownload);

  TDBConnection& Erp() { return *FErpConn; }

private:
  void Preparar(const TDownloadGerado& pDownload);
  TTestDatabase FErp{TTestSchema::Erp}, FLoja{TTestSchema::Integration};
  std::unique_ptr<TDBConnection> FErpConn, FLojaConn;
  std::filesystem::path FHome;
};

// The counts of a property run: every import made, shrinking included.
struct TTotaisDinheiro {
  int Importacoes = 0, PedidosNaLoja = 0, PedidosERP = 0, Recusados = 0, LinhasRetiradas = 0;
  double Segundos = 0;
  std::string Resumo() const;
};

// The property checked over the seed and count of RC_PARAMS (rapidcheck prints the seed, and
// for a failure the smallest failing download); true when no download broke a rule.
bool VerificarDinheiro(TBancadaDinheiro& pBancada, TTotaisDinheiro& pTotais);

// The fixture's products: PROCOD, cost and whether it is in the grouped group.
struct TProdutoDinheiro {
  int ProCod;
  double Custo;
  bool Agrupado;
};
const std::vector<TProdutoDinheiro>& ProdutosDinheiro();
