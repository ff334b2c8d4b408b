#pragma once

// The ERP orders as the import wrote them, money in cents: what a discount check compares
// with the store's order.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/uFuncoesUteis.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"

struct TPedidoGravado {
  std::string Numero;  // B5_LOJAVIRTUAL_NUMERO
  // The goods at the unit prices before line discounts (PUNIBRUTO x PQTD, to the cent), the
  // goods after them (PEDTOT), the header discount and the freight.
  int64_t Bruto = 0, Mercadorias = 0, Desconto = 0, Frete = 0;
  double MenorPreco = 0;  // the lowest PUNI of its lines
  int64_t DescontoDasLinhas() const { return Bruto - Mercadorias; }
};

inline int64_t Centavos(double pValor) { return std::llround(pValor * 100); }

// Every PEDRES row with its PEDPRO lines, in PEDNUM order.
inline std::vector<TPedidoGravado> PedidosGravados(TDBConnection& pErp) {
  std::vector<TPedidoGravado> r;
  ICommandPtr cmd = pErp.CreateCommand();
  cmd->SetCommandText("select PEDNUM, B5_LOJAVIRTUAL_NUMERO, PEDTOT, VALDESCONT, VALFRETE from "
                      "PEDRES order by PEDNUM");
  ICommandPtr linhas = pErp.CreateCommand();
  linhas->SetCommandText("select PUNIBRUTO, PQTD, PUNI from PEDPRO where PNUM = :PNUM");
  for (const auto& row : cmd->ExecuteReader().Rows) {
    TPedidoGravado p;
    p.Numero = row[1].AsString();
    p.Mercadorias = Centavos(row[2].AsFloat());
    p.Desconto = Centavos(row[3].IsNull() ? 0 : row[3].AsFloat());
    p.Frete = Centavos(row[4].IsNull() ? 0 : row[4].AsFloat());
    linhas->SetParam("PNUM", row[0].AsInt64());
    bool primeira = true;
    for (const auto& l : linhas->ExecuteReader().Rows) {
      p.Bruto += Centavos(FM(l[0].AsFloat() * l[1].AsFloat(), 2));
      const double puni = l[2].AsFloat();
      if (primeira || puni < p.MenorPreco) p.MenorPreco = puni;
      primeira = false;
    }
    r.push_back(std::move(p));
  }
  return r;
}

// Of a set of written orders: the goods before line discounts, the discounts (header and
// lines) and the freight, in cents, and the lowest unit price and goods of any of them.
struct TTotaisGravados {
  int64_t Bruto = 0, Descontos = 0, Frete = 0, MenoresMercadorias = 0;
  double MenorPreco = 0;
};

inline TTotaisGravados Totais(const std::vector<TPedidoGravado>& pPedidos) {
  TTotaisGravados t;
  for (size_t i = 0; i < pPedidos.size(); ++i) {
    const TPedidoGravado& p = pPedidos[i];
    t.Bruto += p.Bruto;
    t.Descontos += p.Desconto + p.DescontoDasLinhas();
    t.Frete += p.Frete;
    if (i == 0 || p.Mercadorias < t.MenoresMercadorias) t.MenoresMercadorias = p.Mercadorias;
    if (i == 0 || p.MenorPreco < t.MenorPreco) t.MenorPreco = p.MenorPreco;
  }
  return t;
}
