// The order importer's rules on the store order before it is written: the grouping split,
// the special unit prices, the discount methodologies and the stock policy.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uTextoAscii.h"
#include "common/uUtf8.h"
#include "common/uVariant.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "model/uFuncoesConsultas.h"
#include "operations/uOpRecebePedido.h"

void TOpRecebePedido::AgruparPorGrupo(TList<TPedido>& pPedidos) {
  if (FConfig.AGRUPAR_POR_GRUPO.empty()) return;
  // Cut at commas and compared as they are spelt, but without regard to case.
  std::vector<std::string> grupos;
  for (size_t inicio = 0;;) {
    const size_t virgula = FConfig.AGRUPAR_POR_GRUPO.find(',', inicio);
    grupos.push_back(UpperCaseUtf8(FConfig.AGRUPAR_POR_GRUPO.substr(inicio, virgula - inicio)));
    if (virgula == std::string::npos) break;
    inicio = virgula + 1;
  }
  ICommandPtr cmd = FConnectionVORN->CreateCommand();
  cmd->SetCommandText("Select PROGRU From CadPro Where PROREF = :PROREF");
  std::map<std::string, bool> noGrupo;  // by PREF
  auto agrupado = [&](const TItemPedido& pItem) {
    const auto it = noGrupo.find(pItem.PREF);
    if (it != noGrupo.end()) return it->second;
    cmd->SetParam("PROREF", pItem.PREF);
    const TDataPacket r = cmd->ExecuteReader();
    // A product without a group is in none, not in an empty entry of the list.
    const bool temGrupo = r.RecordCount() > 0 && !r.Rows[0][0].IsNull();
    const bool sim = temGrupo && std::find(grupos.begin(), grupos.end(),
                                           UpperCaseUtf8(r.Rows[0][0].AsString())) != grupos.end();
    noGrupo.emplace(pItem.PREF, sim);
    return sim;
  };

  std::vector<std::unique_ptr<TPedido>> copias;
  for (const auto& pedido : pPedidos) {
    if (!pedido->Itens) continue;
    auto& itens = pedido->Itens->Items;
    std::vector<bool> move(itens.size());
    size_t movidos = 0;
    for (size_t i = 0; i < itens.size(); ++i)
      if (itens[i] && agrupado(*itens[i])) move[i] = true, ++movidos;
    // An order whose items all belong to the groups stays whole.
    if (movidos == 0 || movidos == itens.size()) continue;
    std::unique_ptr<TPedido> copia = CopiarCabecalhoDoPedido(*pedido);
    copia->NumeroDoPedidoNaLoja = "Agrupamento -> " + pedido->NumeroDoPedidoNaLoja;
    // The header's money is counted once: freight and taxes stay on the order written
    // first; the discount is shared by the goods of both once their prices are set.
    copia->ValorFrete = 0;
    copia->ValorImpostos = 0;
    copia->ValorDesconto = 0;
    std::vector<std::unique_ptr<TItemPedido>> ficam;
    for (size_t i = 0; i < itens.size(); ++i) {
      if (move[i])
        copia->Itens->Add(CopiarItemPedido(*itens[i]));
      else
        ficam.push_back(std::move(itens[i]));
    }
    itens = std::move(ficam);
    copias.push_back(std::move(copia));
  }
  for (auto& copia : copias) pPedidos.push_back(std::move(copia));
}

double TOpRecebePedido::PrecoEspecial(const std::string& pParametro, const TDataPacket& pProduto,
                                      double pPreco) const {
  double v = 0;
  try {
    v = StrToFloatDot(pParametro);
  } catch (const std::exception&) {
    v = 0;
  }
  if (!(v > 0) && pProduto.RecordCount() > 0) {
    // A column of the product row read by its code: the name never reaches SQL text.
    const int coluna = pProduto.IndexOf(UpperAscii(SemBrancos(pParametro)));
    if (coluna >= 0) {
      try {
        const Variant& valor = pProduto.Rows[0][coluna];
        v = valor.IsNull() ? 0 : valor.AsFloat();
      } catch (const std::exception&) {
        v = 0;
      }
    }
  }
  if (!std::isfinite(v)) v = 0;
  return v > 0 ? FM(v, CasasDePreco()) : pPreco;
}

uint8_t TOpRecebePedido::CasasDePreco() const {
  return static_cast<uint8_t>(std::clamp(FCasasDecimaisPreco, 0, 10));
}

void TOpRecebePedido::AplicarRegrasDePreco(TPedido& pPedido) {
  if (!pPedido.Itens) return;
  // Every order's unit prices at the price places, as PUNIBRUTO is written: the order's goods
  // are then those of its rows.
  const uint8_t pp = CasasDePreco();
  for (const auto& item : pPedido.Itens->Items)
    if (item) item->ValorUnitario = FM(item->ValorUnitario, pp);
  if (pPedido.PedidoDeVendaFutura || pPedido.PedidoDeEntregaFutura) return;
  const bool bonificado = pPedido.PedidoDeBrinde || pPedido.PedidoDeSimplesRemessaBonificada;
  if (!bonificado && !pPedido.PedidoDeSimplesRemessa) return;
  ICommandPtr cmd = FConnectionVORN->CreateCommand();
  cmd->SetCommandText("Select * From CadPro Where PROCOD = :PROCOD");
  for (const auto& item : pPedido.Itens->Items) {
    TDataPacket produto;
    if (item->Produto) {
      cmd->SetParam("PROCOD", item->Produto->ProCod);
      produto = cmd->ExecuteReader();
    }
    if (bonificado)
      item->ValorUnitario = PrecoEspecial(FConfig.VALOR_BONIFICADO, produto, item->ValorUnitario);
    if (pPedido.PedidoDeSimplesRemessa)
      item->ValorUnitario =
          PrecoEspecial(FConfig.VALOR_SIMPLES_REMESSA, produto, item->ValorUnitario);
  }
}

namespace {

// The most discount, in cents, that a line can carry with its unit price at pCasas places
// (VU - VD / QTD) not below zero: its goods cut to the cent, less while rounding would
// still give a price below zero.
int64_t CentavosQueALinhaLeva(const TItemPedido& pItem, uint8_t pCasas) {
  const double bruto = pItem.ValorUnitario * pItem.QTD;
  if (!(pItem.QTD > 0) || !(bruto > 0) || !std::isfinite(bruto)) return 0;
  auto centavos = static_cast<int64_t>(std::floor(std::min(bruto * 100, 9e15) + 1e-6));
  while (centavos > 0 &&
         FM(pItem.ValorUnitario - static_cast<double>(centavos) / 100 / pItem.QTD, pCasas) < 0)
    --centavos;
  return centavos;
}

// Products of two sums of cents, which can pass 64 bits.
__extension__ typedef __int128 TLargo;

int64_t EmCentavos(double pValor) {
  if (!std::isfinite(pValor)) return 0;
  // Rounded as FM rounds the goods (1.025 is 1.03 for both), so a line discounted by all of
  // its goods stays free.
  return std::llround(FM(std::clamp(pValor, -9e13, 9e13), 2) * 100);
}

double DeCentavos(int64_t pCentavos) { return static_cast<double>(pCentavos) / 100; }

// "1234,05": the cents always shown, as money reads.
std::string Reais(int64_t pCentavos) {
  const int64_t absoluto = pCentavos < 0 ? -pCentavos : pCentavos;
  const std::string centavos = std::to_string(absoluto % 100);
  return (pCentavos < 0 ? "-" : "") + std::to_string(absoluto / 100) + "," +
         (centavos.size() < 2 ? "0" : "") + centavos;
}

// pTotal shared by pPesos to the cent: each share rounded down, the cents left over to the
// largest remainders (the first of equal ones). pTotal is at most the sum of the weights.
std::vector<int64_t> RatearPorPesos(int64_t pTotal, const std::vector<int64_t>& pPesos) {
  std::vector<int64_t> partes(pPesos.size(), 0);
  int64_t soma = 0;
  for (int64_t p : pPesos) soma += p;
  if (pTotal <= 0 || soma <= 0) return partes;
  std::vector<int64_t> resto(pPesos.size(), 0);
  int64_t distribuido = 0;
  for (size_t i = 0; i < pPesos.size(); ++i) {
    const auto produto = static_cast<TLargo>(pTotal) * pPesos[i];
    partes[i] = static_cast<int64_t>(produto / soma);
    resto[i] = static_cast<int64_t>(produto % soma);
    distribuido += partes[i];
  }
  std::vector<size_t> ordem(pPesos.size());
  for (size_t i = 0; i < ordem.size(); ++i) ordem[i] = i;
  std::stable_sort(ordem.begin(), ordem.end(),
                   [&](size_t a, size_t b) { return resto[a] > resto[b]; });
  for (size_t k = 0; distribuido < pTotal && k < ordem.size(); ++k) {
    if (pPesos[ordem[k]] == 0) continue;
    ++partes[ordem[k]];
    ++distribuido;
  }
  return partes;
}

// A line's goods to the cent, as the order total counts them.
int64_t MercadoriasDaLinha(const TItemPedido& pItem) {
  return std::max<int64_t>(0, EmCentavos(FM(pItem.ValorUnitario * pItem.QTD, 2)));
}

}  // namespace

void TOpRecebePedido::PrepararPartes(TPartesNaLoja& pPartes) {
  struct TLinha {
    TPedido* Parte;
    TItemPedido* Item;
    int64_t Bruto, Desconto;  // at the store's prices, the discount within the goods
  };
  // 1. Every discount at the store's prices: each line's own, and the header's (of whichever
  // part the connector put it on). A line discount above its goods is the order's, not the
  // line's.
  std::vector<TLinha> linhas;
  int64_t cabecalho = 0, frete = 0, descontoDaLoja = 0;
  for (TPedido* parte : pPartes.Pedidos) {
    cabecalho += EmCentavos(parte->ValorDesconto);
    frete += std::max<int64_t>(0, EmCentavos(parte->ValorFrete));
    parte->ValorDesconto = 0;
    if (!parte->Itens) continue;
    for (const auto& item : parte->Itens->Items) {
      if (!item) continue;
      const int64_t bruto = MercadoriasDaLinha(*item);
      const int64_t desconto = std::max<int64_t>(0, EmCentavos(item->ValorDesconto));
      descontoDaLoja += desconto;
      cabecalho += std::max<int64_t>(0, desconto - bruto);
      linhas.push_back({parte, item.get(), bruto, std::min(desconto, bruto)});
    }
  }
  descontoDaLoja += cabecalho;

  // 2. The header discount shared by the lines' goods after their own discounts. Gift and
  // bonus parts carry none, unless every part is one; what exceeds the goods goes on the
  // freight.
  auto bonificado = [](const TPedido& p) {
    return p.PedidoDeBrinde || p.PedidoDeSimplesRemessaBonificada;
  };
  const bool todosBonificados = std::all_of(pPartes.Pedidos.begin(), pPartes.Pedidos.end(),
                                            [&](const TPedido* p) { return bonificado(*p); });
  std::vector<int64_t> pesos;
  int64_t podem = 0, mercadorias = 0;
  for (const TLinha& l : linhas) {
    pesos.push_back(todosBonificados || !bonificado(*l.Parte) ? l.Bruto - l.Desconto : 0);
    podem += pesos.back();
    mercadorias += l.Bruto;
  }
  const int64_t rateado = std::clamp<int64_t>(cabecalho, 0, podem);
  int64_t excedente = cabecalho - rateado;
  const std::vector<int64_t> partes = RatearPorPesos(rateado, pesos);
  if (excedente > frete) {
    pPartes.Recusa = "O desconto de " + Reais(descontoDaLoja) + " passa das mercadorias (" +
                     Reais(mercadorias) + ") mais o frete (" + Reais(frete) +
                     "); o pedido não foi importado";
    return;
  }

  // 3. The price rules; each line's discount and its share of the header's scaled with the
  // line's goods. The line's own stays on it as far as its unit price carries it at the price
  // places; the rest and the header's share go on its own ERP order's header.
  for (TPedido* parte : pPartes.Pedidos) AplicarRegrasDePreco(*parte);
  const uint8_t pp = CasasDePreco();
  std::map<TPedido*, int64_t> noCabecalho;
  for (size_t i = 0; i < linhas.size(); ++i) {
    TItemPedido& item = *linhas[i].Item;
    const int64_t bruto = linhas[i].Bruto, novo = MercadoriasDaLinha(item);
    auto escalar = [&](int64_t pDesconto) {
      if (novo == bruto) return pDesconto;
      if (bruto <= 0) return int64_t{0};
      // To the nearest cent; never above the line's new goods.
      const auto r = (static_cast<TLargo>(pDesconto) * novo * 2 + bruto) / (2 * bruto);
      return std::min(static_cast<int64_t>(r), novo);
    };
    const int64_t proprio = escalar(linhas[i].Desconto);
    const int64_t doCabecalho = escalar(linhas[i].Desconto + partes[i]) - proprio;
    const int64_t naLinha = std::min(proprio, CentavosQueALinhaLeva(item, pp));
    item.ValorDesconto = DeCentavos(naLinha);
    FDescontoNoCabecalho[&item] = DeCentavos(proprio - naLinha + doCabecalho);
    noCabecalho[linhas[i].Parte] += proprio - naLinha + doCabecalho;
  }
  // A negative header discount (a surcharge) goes on the first part, beyond these rules.
  if (cabecalho < 0) noCabecalho[pPartes.Pedidos.front()] += cabecalho;
  for (TPedido* parte : pPartes.Pedidos) {
    if (excedente > 0 && parte->ValorFrete > 0) {
      const int64_t leva = std::min(excedente, EmCentavos(parte->ValorFrete));
      noCabecalho[parte] += leva;
      excedente -= leva;
    }
    parte->ValorDesconto = DeCentavos(noCabecalho[parte]);
  }
}

void TOpRecebePedido::AplicarMetodologiaDesconto(TPedido& pPedido) {
  const int metodologia = FConfig.METODOLOGIA_DE_DESCONTO;
  if (metodologia < 2 || !pPedido.Itens || pPedido.Itens->Items.empty()) return;
  auto& itens = pPedido.Itens->Items;
  double soma = 0;
  for (const auto& item : itens) {
    soma += FM(item->ValorUnitario * item->QTD, 2);
    pPedido.ValorDesconto += item->ValorDesconto;
    item->ValorDesconto = 0;
    item->ValorDescontoBonificado = 0;
  }
  if (metodologia < 3) return;

  // The header discount spread back over the lines, in cents, so that they add up to it
  // exactly: a rounding shortfall goes to the line with the largest share, an overshoot is
  // taken back from the largest shares. No line takes more than its unit price can carry at
  // the price places: what they cannot take (a discount above the goods) stays on the header.
  const double desconto = pPedido.ValorDesconto;
  if (!(desconto > 0 && soma > 0)) return;
  const double razao = desconto / soma;
  const int64_t total = std::llround(FM(desconto, 2) * 100);
  const uint8_t pp = CasasDePreco();
  std::vector<int64_t> centavos, bruto;
  int64_t distribuido = 0;
  for (size_t i = 0; i < itens.size(); ++i) {
    const double linha = FM(itens[i]->ValorUnitario * itens[i]->QTD, 2);
    bruto.push_back(CentavosQueALinhaLeva(*itens[i], pp));
    centavos.push_back(std::clamp<int64_t>(std::llround(FM(linha * razao, 2) * 100), 0, bruto[i]));
    distribuido += centavos[i];
  }
  // Largest share first, the first of equal ones; with every share 0.00, the first line.
  std::vector<size_t> ordem(itens.size());
  for (size_t i = 0; i < ordem.size(); ++i) ordem[i] = i;
  std::stable_sort(ordem.begin(), ordem.end(),
                   [&](size_t a, size_t b) { return centavos[a] > centavos[b]; });
  int64_t sobra = total - distribuido;
  if (sobra > 0) {
    for (size_t i : ordem) {
      const int64_t cabe = std::min(sobra, bruto[i] - centavos[i]);
      centavos[i] += cabe;
      sobra -= cabe;
    }
  } else if (sobra < 0) {
    for (size_t i : ordem) {
      const int64_t tirar = std::min(-sobra, centavos[i]);
      centavos[i] -= tirar;
      sobra += tirar;
      if (sobra == 0) break;
    }
  }
  for (size_t i = 0; i < itens.size(); ++i)
    itens[i]->ValorDesconto = static_cast<double>(centavos[i]) / 100;
  pPedido.ValorDesconto = static_cast<double>(std::max<int64_t>(sobra, 0)) / 100;
}

void TOpRecebePedido::AplicarPoliticaDeEstoque(TPedido& pPedido) {
  const int opcao = FConfig.OPCAO_ESTOQUE;
  if ((opcao != 2 && opcao != 3) || !pPedido.Itens) return;
  // Lines of one product are checked by their running total against one balance.
  std::map<int64_t, double> saldo, pedido;
  std::string faltas;
  auto& itens = pPedido.Itens->Items;
  for (auto it = itens.begin(); it != itens.end();) {
    TItemPedido& item = **it;
    if (!item.Produto) {
      ++it;  // refused when the order is written
      continue;
    }
    const int64_t proCod = item.Produto->ProCod;
    if (!saldo.count(proCod))
      saldo[proCod] = GetSaldoEstoque(proCod, *FConnectionVORN, FControlaLote, FConfig.OPCAO_LOTE);
    const double disponivel = saldo[proCod];
    const double total = pedido[proCod] + item.QTD;
    if (total <= disponivel) {
      pedido[proCod] = total;
      ++it;
    } else if (opcao == 3) {
      // The running total of the product's lines is what is short, not this line alone.
      faltas += "   Item " + item.Produto->ProRef + " QTD Solicitada " + FormatarNumeroBR(total) +
                ", em estoque saldo de " + FormatarNumeroBR(disponivel) + CR;
      pedido[proCod] = total;
      ++it;
    } else {
      Log(false, "Item de refêrencia " + item.Produto->ProRef +
                     " sem estoque para atender o pedido do site " +
                     std::to_string(pPedido.NumSite));
      if (const auto sobra = FDescontoNoCabecalho.find(&item); sobra != FDescontoNoCabecalho.end())
        pPedido.ValorDesconto = FM(pPedido.ValorDesconto - sobra->second, 2);
      it = itens.erase(it);
    }
  }
  if (!faltas.empty())
    throw Exception(std::string("Estoque em falta para atender o pedido") + CR + faltas);
  if (opcao == 2 && itens.empty())
    throw Exception("O pedido do site " + std::to_string(pPedido.NumSite) +
                    " não tem nenhum item com estoque disponível");
}
