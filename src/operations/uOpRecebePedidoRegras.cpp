// The order importer's rules on the store order before it is written: the grouping split,
// the special unit prices, the discount methodologies and the stock policy.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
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
  const uint8_t pp = CasasDePreco();
  if (pPedido.PedidoDeVendaFutura || pPedido.PedidoDeEntregaFutura) {
    for (const auto& item : pPedido.Itens->Items) item->ValorUnitario = FM(item->ValorUnitario, pp);
    return;
  }
  const bool bonificado = pPedido.PedidoDeBrinde || pPedido.PedidoDeSimplesRemessaBonificada;
  if (!bonificado && !pPedido.PedidoDeSimplesRemessa) return;
  ICommandPtr cmd = FConnectionVORN->CreateCommand();
  cmd->SetCommandText("Select * From CadPro Where PROCOD = :PROCOD");
  for (const auto& item : pPedido.Itens->Items) {
    item->ValorUnitario = FM(item->ValorUnitario, pp);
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

// A line discount above the line's goods, or one its unit price cannot carry at pCasas
// places, is cut to what it can carry; the part cut off is returned.
double LimitarDescontoDaLinha(TItemPedido& pItem, uint8_t pCasas) {
  const double vd = pItem.ValorDesconto;
  if (!(vd > 0)) return 0;
  if (pItem.QTD > 0 && vd <= pItem.ValorUnitario * pItem.QTD + 1e-9 &&
      FM(pItem.ValorUnitario - vd / pItem.QTD, pCasas) >= 0)
    return 0;
  const double cabe = static_cast<double>(CentavosQueALinhaLeva(pItem, pCasas)) / 100;
  pItem.ValorDesconto = cabe;
  return vd - cabe;
}

}  // namespace

void TOpRecebePedido::PrepararPartes(const std::vector<TPedido*>& pPartes) {
  for (TPedido* parte : pPartes) AplicarRegrasDePreco(*parte);
  RatearDescontoDasPartes(pPartes);
}

void TOpRecebePedido::RatearDescontoDasPartes(const std::vector<TPedido*>& pPartes) {
  const uint8_t pp = CasasDePreco();
  double desconto = 0;
  for (TPedido* parte : pPartes) {
    double excedente = 0;
    if (parte->Itens)
      for (const auto& item : parte->Itens->Items)
        if (item) excedente += LimitarDescontoDaLinha(*item, pp);
    // An order of one part keeps its header discount as it came, with what its lines could
    // not carry.
    parte->ValorDesconto += excedente;
    desconto += parte->ValorDesconto;
  }
  if (pPartes.size() < 2) return;

  // Gift and bonus parts carry none, unless every part is one. The part with the freight
  // (else the first that may carry) takes what exceeds the goods of them all.
  std::vector<bool> levam;
  for (const TPedido* parte : pPartes)
    levam.push_back(!parte->PedidoDeBrinde && !parte->PedidoDeSimplesRemessaBonificada);
  if (std::find(levam.begin(), levam.end(), true) == levam.end())
    levam.assign(pPartes.size(), true);
  std::optional<size_t> portador;
  for (size_t i = 0; i < pPartes.size(); ++i)
    if (levam[i] && pPartes[i]->ValorFrete != 0) {
      portador = i;
      break;
    }
  if (!portador)
    portador = static_cast<size_t>(std::find(levam.begin(), levam.end(), true) - levam.begin());
  RatearDescontoDoCabecalho(pPartes, levam, desconto, *portador);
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
      it = itens.erase(it);
    }
  }
  if (!faltas.empty())
    throw Exception(std::string("Estoque em falta para atender o pedido") + CR + faltas);
  if (opcao == 2 && itens.empty())
    throw Exception("O pedido do site " + std::to_string(pPedido.NumSite) +
                    " não tem nenhum item com estoque disponível");
}
