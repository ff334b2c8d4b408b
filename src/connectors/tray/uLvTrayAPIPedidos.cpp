// The Tray REST store's orders: the download by status, one order in full, and the order
// status written back.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uParada.h"
#include "common/uTextoAscii.h"
#include "common/uUrl.h"
#include "common/uVariant.h"
#include "connectors/tray/uLvTrayAPI.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uJsonEscritor.h"
#include "data/uJsonUtil.h"
#include "model/uCliente.h"
#include "model/uPedido.h"
#include "model/uProduto.h"

namespace {

using TJSON = TLvTrayAPI::TJSON;

// Waited before each status query of getPedidos, so consecutive list requests are at least 20 ms
// apart.
constexpr auto PAUSA = std::chrono::milliseconds(20);

// Both helpers only forward to TJsonUtil, keeping the long calls out of the mapping code below.
const TJSON* Membro(const TJSON& pObjeto, const char* pNome) {
  return TJsonUtil::Campo(pObjeto, pNome);
}
std::string Texto(const TJSON& pObjeto, const char* pNome) {
  return TJsonUtil::LerCampo(pObjeto, pNome);
}

// A number written with '.', as text or as a JSON number; none for anything else.
std::optional<double> Decimal(const TJSON* pValor) {
  if (!pValor) return std::nullopt;
  if (pValor->is_number()) {
    const double v = pValor->get<double>();  // a number too large for a double is none
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
  }
  if (!pValor->is_string()) return std::nullopt;
  // A text number is read after SemBrancos with StrToFloatDot. "12.50" gives 12.5, while "" or a
  // text that makes StrToFloatDot raise gives none.
  const std::string t = SemBrancos(pValor->get<std::string>());
  if (t.empty()) return std::nullopt;
  try {
    return StrToFloatDot(t);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// An order's text that failed: quoted only when it holds no structured data (an error page,
// a bare value), so that no customer or card data of an order reaches the log.
std::string ErroConversao(const std::string& pTexto) {
  // Parses the text only to learn its shape: a text that is not an object or array is quoted as it
  // is, and an object or array is named only by its type name.
  const TJSON v = TJsonUtil::Parse(pTexto);
  const bool estruturado = v.is_object() || v.is_array();
  return "Erro ao converter JSON \"" + (estruturado ? std::string(v.type_name()) : pTexto) + "\"";
}

}  // namespace

// Returns one list for all configured statuses. A status whose request raises is logged and
// skipped, and a non-200 answer or a body that is not an object raises and ends the whole
// download. An order that fails is logged and left out.
std::unique_ptr<TList<TPedido>> TLvTrayAPI::getPedidos(int pIDTarefa) {
  // 1.
  auto lista = std::make_unique<TList<TPedido>>();
  std::vector<std::string> situacoes;
  // Splits status on ';' and drops empty pieces: "paid;;sent;" gives "paid" and "sent", and an
  // empty status gives no query and an empty list. A missing ';' puts fim at size, so inicio
  // passes the end and the loop stops.
  for (size_t inicio = 0; inicio <= status.size();) {
    const size_t fim = std::min(status.find(';', inicio), status.size());
    if (fim > inicio) situacoes.push_back(status.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
  // 2.
  for (const std::string& situacao : situacoes) {
    PararSeSolicitado();
    std::this_thread::sleep_for(PAUSA);
    DebugTXT(url);
    TTransmissao t;
    try {
      // The status goes both into the query string, URL-encoded, and into a header.
      t = Transmitir("GET", Endereco("orders/", "status=" + CodificarSegmentoUrl(situacao)),
                     nullptr,
                     {{"access_token", access_token},
                      {"status", situacao},
                      {"Content-Type", "application/json"}});
    } catch (const std::exception& e) {
      Log(pIDTarefa, false, e.what());
      continue;
    }
    DebugTXT("HTTP.RespHTTP.GetText: " + t.Texto);
    // Raises with the masked body, and the orders already gathered from earlier statuses are
    // dropped with the list.
    if (t.Status != 200) throw Exception(Mascarar(t.Texto));
    // 3.
    const TJSON resposta = TJsonUtil::Parse(t.Texto);
    if (!resposta.is_object()) throw Exception(Mascarar(ErroConversao(t.Texto)));
    const TJSON* pedidos = Membro(resposta, "Orders");
    // An object without an "Orders" array counts as no orders for this status.
    if (!pedidos || !pedidos->is_array()) continue;
    for (const TJSON& elemento : *pedidos) {
      PararSeSolicitado();
      try {
        const TJSON* pedido = Membro(elemento, "Order");
        if (!pedido || !pedido->is_object())
          throw Exception(ErroConversao(TJsonUtil::ToText(elemento)));
        const std::string id = Texto(*pedido, "id");
        // Only the id is taken from the list. GetOrder then fetches the full order, one request
        // per order.
        if (id.empty()) throw Exception("Pedido sem id na lista da loja Tray");
        lista->push_back(GetOrder(id));
      } catch (const std::exception& e) {
        Log(pIDTarefa, false, e.what());
      }
    }
  }
  // 4.
  return lista;
}

// Fetches one complete order and maps it, with its customer, payment and items, into a TPedido.
// Anything it cannot map raises, and getPedidos logs that for the order.
std::unique_ptr<TPedido> TLvTrayAPI::GetOrder(const std::string& pId) {
  const std::string endereco = Endereco("orders/" + CodificarSegmentoUrl(pId) + "/complete", "");
  DebugTXT(endereco);
  const TTransmissao t =
      Transmitir("GET", endereco, nullptr,
                 {{"access_token", access_token}, {"Content-Type", "application/json"}});
  DebugTXT("sAux: " + t.Texto);
  const TJSON resposta = TJsonUtil::Parse(t.Texto);
  if (!resposta.is_object()) throw Exception(ErroConversao(t.Texto));
  const TJSON* ordem = Membro(resposta, "Order");
  if (!ordem || !ordem->is_object())
    throw Exception(ErroConversao(ordem ? TJsonUtil::ToText(*ordem) : std::string()));
  const TJSON& o = *ordem;

  auto p = std::make_unique<TPedido>();
  p->B5_AK_ID = CodigoLoja;
  const std::string id = Texto(o, "id");
  int64_t numSite = 0;
  // The id must be a whole int64 text: "1234" passes, while "" or "12x" raise with both ids named.
  const auto [ptr, ec] = std::from_chars(id.data(), id.data() + id.size(), numSite);
  if (id.empty() || ec != std::errc() || ptr != id.data() + id.size())
    throw Exception("Pedido: " + pId + " -> '" + id + "' não é um valor inteiro válido");
  p->NumSite = numSite;
  // The store number is rewritten from the parsed value, so "0123" becomes "123".
  p->NumeroDoPedidoNaLoja = std::to_string(numSite);
  p->NumeroPuroDaLoja = p->NumeroDoPedidoNaLoja;
  p->Data = DataAnoMesDia(Texto(o, "date"), true);  // a time may follow
  // Missing or non-numeric amounts become 0 rather than failing the order.
  p->ValorImpostos = Decimal(Membro(o, "taxes")).value_or(0);
  p->ValorDesconto = Decimal(Membro(o, "discount")).value_or(0);
  p->ValorFrete = Decimal(Membro(o, "shipment_value")).value_or(0);
  p->ValorTotal = Decimal(Membro(o, "total")).value_or(0);
  p->Transportadora = Texto(o, "shipment");

  // The customer; an order without one keeps the "@" of every field it does not fill.
  static const TJSON vazio = TJSON::object();
  const TJSON* cliente = Membro(o, "Customer");
  // Reading from an empty object makes every lookup below answer as for an absent field. One path
  // therefore serves orders with and without a customer.
  const TJSON& cj = cliente && cliente->is_object() ? *cliente : vazio;
  TCliente& c = *p->Cliente;
  c.SetNome(Texto(cj, "name"));
  const std::string cnpj = SomenteNumero(Texto(cj, "cnpj"));
  const std::string cpf = SomenteNumero(Texto(cj, "cpf"));
  // CLICGC first: its setter derives CNPJ, CPF and FisJur from the length.
  c.SetCLICGC(cnpj.empty() ? cpf : cnpj);
  // Afterwards CNPJ and CPF are set as the store gave them, whatever SetCLICGC derived.
  c.SetCNPJ(cnpj);
  c.SetCPF(cpf);
  // A company takes company_name as its name when one is present and keeps the person's name as
  // the delivery contact. A person gets the RG instead of an IE.
  if (!cnpj.empty()) {
    c.SetFisJur("J");
    c.SetIE(Texto(cj, "state_inscription"));
    const std::string razao = Texto(cj, "company_name");
    if (!razao.empty()) c.SetNome(razao);
    c.SetContatoEntrega(Texto(cj, "name"));
  } else {
    c.SetFisJur("F");
    c.SetRG(Texto(cj, "rg"));
  }
  c.SetTelefone(Texto(cj, "phone"));
  c.SetTelefone2(Texto(cj, "cellphone"));
  c.SetEmail(Texto(cj, "email"));
  const std::string apelido = Texto(cj, "nickname");
  // The trade name falls back to the name just set, so a company without a nickname gets
  // company_name.
  c.SetNomeFantasia(apelido.empty() ? c.Nome : apelido);
  c.SetUF(UpperAscii(Texto(cj, "state")));
  c.SetCidade(Texto(cj, "city"));
  c.SetEndereco(Texto(cj, "address"));
  c.SetComplemento(Texto(cj, "complement"));
  c.SetBairro(Texto(cj, "neighborhood"));
  c.SetCep(SomenteNumero(Texto(cj, "zip_code")));
  c.SetNrEnd(Texto(cj, "number"));
  // The delivery address starts as a copy of the main one, and the loop below may replace it.
  c.SetEntUF(Texto(cj, "state"));
  c.SetEntCidade(c.Cidade);
  c.SetEntEndereco(c.Endereco);
  c.SetEntComplemento(c.Complemento);
  c.SetEntBairro(c.Bairro);
  c.SetEntCep(c.Cep);
  c.SetEntNR(c.NrEnd);
  // Every address but the billing one is a delivery address: the last one counts.
  const std::string cobranca = Texto(o, "billing_address");
  // With no billing id, the address list is never read and delivery stays equal to the main
  // address. Each address id is uppercased before it is compared with billing_address, which is
  // used as it stands.
  if (!cobranca.empty())
    if (const TJSON* enderecos = Membro(cj, "CustomerAddresses");
        enderecos && enderecos->is_array())
      for (const TJSON& e : *enderecos) {
        const TJSON* a = Membro(e, "CustomerAddress");
        if (!a || !a->is_object() || UpperAscii(Texto(*a, "id")) == cobranca) continue;
        c.SetEntUF(Texto(*a, "state"));
        c.SetEntCidade(Texto(*a, "city"));
        c.SetEntEndereco(Texto(*a, "address"));
        c.SetEntComplemento(Texto(*a, "complement"));
        c.SetEntBairro(Texto(*a, "neighborhood"));
        c.SetEntCep(SomenteNumero(Texto(*a, "zip_code")));
        c.SetEntNR(Texto(*a, "number"));
      }

  const TJSON* pagamentos = Membro(o, "Payment");
  // A missing or empty Payment list gives "DINHEIRO" even when a forced name is set. Otherwise the
  // forced name wins over the first payment's method, and a first entry without "Payment" gives
  // "".
  if (!pagamentos || !pagamentos->is_array() || pagamentos->empty()) {
    p->Carteira = "DINHEIRO";
  } else if (!FCarteiraNomeForce.empty()) {
    p->Carteira = FCarteiraNomeForce;
  } else {
    const TJSON* primeiro = Membro((*pagamentos)[0], "Payment");
    p->Carteira = primeiro ? Texto(*primeiro, "method") : std::string();
  }
  p->FormaPagamento = "A VISTA";
  p->PEDTXT0 = Texto(o, "customer_note");
  p->Email = c.Email;

  // Items, numbered from 1; the product by its reference.
  const TJSON* vendidos = Membro(o, "ProductsSold");
  // An absent ProductsSold gives an order with no items, while one that is present but not a list
  // raises.
  if (vendidos && !vendidos->is_array())
    throw Exception("Pedido: " + pId + " -> ProductsSold não é uma lista");
  if (vendidos) {
    // One prepared query serves every item and is run again with each reference.
    TDBCommand produto(&FConnectionVORN);
    produto.SetCommandText(
        "Select ProCod, ProCusto, ProOri, ProNome From CADPRO Where PROREF = :PROREF");
    int32_t sequencia = 0;
    for (const TJSON& elemento : *vendidos) {
      const TJSON* v = Membro(elemento, "ProductsSold");
      if (!v || !v->is_object())
        throw Exception("Pedido: " + pId + " -> " + ErroConversao(TJsonUtil::ToText(elemento)));
      // ChaveDoItem receives the PSEQ this item is about to get, 1 for the first item and 2 for
      // the next, and its result is the reference used below.
      const std::string referencia =
          ChaveDoItem(Texto(*v, "reference"), sequencia + 1, Texto(*v, "original_name"),
                      "Pedido: " + pId + " -> ");
      produto.SetParam("PROREF", referencia);
      const auto linhas = produto.ExecuteReader().Rows;
      // Only the first row found is used, and no row at all fails the whole order.
      if (linhas.empty())
        throw Exception("Pedido: " + pId + " -> Produto [" + Texto(*v, "original_name") +
                        "] não localizado");
      // Quantity and price must read as numbers. Unlike the order's amounts, a missing one raises.
      const auto numero = [&](const char* pNome) {
        const std::optional<double> n = Decimal(Membro(*v, pNome));
        if (!n)
          throw Exception("Pedido: " + pId + " -> '" + Texto(*v, pNome) + "' não é um número (" +
                          pNome + ")");
        return *n;
      };
      auto item = std::make_unique<TItemPedido>();
      item->PREF = referencia;
      item->Produto->SetProCod(linhas[0][0].AsInteger());
      item->Produto->SetProCusto(linhas[0][1].IsNull() ? 0 : linhas[0][1].AsFloat());
      item->Produto->SetProOri(linhas[0][2].IsNull() ? "" : linhas[0][2].AsString());
      item->Produto->SetProNome(linhas[0][3].IsNull() ? "" : linhas[0][3].AsString());
      item->Produto->SetProRef(referencia);
      item->PSEQ = ++sequencia;
      item->QTD = numero("quantity");
      item->ValorUnitario = numero("price");
      p->Itens->Add(std::move(item));
    }
  }
  return p;
}

// Looks the status name up and returns the id of the first status listed. An empty list, or a
// first entry without an id, raises.
std::string TLvTrayAPI::GetStatusID(const std::string& pStatus) {
  const TResposta r =
      Requisitar("GET", "orders/statuses", "status=" + CodificarSegmentoUrl(pStatus), nullptr, true,
                 false, {{"access_token", access_token}, {"Content-Type", "application/json"}});
  const TJSON* situacoes = Membro(*r.Json, "OrderStatuses");
  if (!situacoes || !situacoes->is_array() || situacoes->empty())
    throw Exception("Status " + pStatus + " não localizado na loja Tray");
  const TJSON* situacao = Membro((*situacoes)[0], "OrderStatus");
  const std::string id = situacao ? Texto(*situacao, "id") : std::string();
  if (id.empty()) throw Exception("Status " + pStatus + " não localizado na loja Tray");
  return id;
}

// Runs the base class first, then resolves the name to an id with one GET and sends it with one
// PUT. The comment reaches only the base class.
void TLvTrayAPI::MudarSituacaoPedido(int64_t pNumSite, const std::string& NovaSituacao,
                                     const std::string& Comentario) {
  TLvAbstrata::MudarSituacaoPedido(pNumSite, NovaSituacao, Comentario);
  // 1.
  const std::string id = GetStatusID(NovaSituacao);
  // 2.
  TJsonEscritor corpo;
  // Builds {"Order":{"status_id":"<id>"}}, with the id as a JSON string.
  corpo.AbrirObjeto()
      .Chave("Order")
      .AbrirObjeto()
      .Chave("status_id")
      .Texto(id)
      .FecharObjeto()
      .FecharObjeto();
  Requisitar("PUT", "orders/" + CodificarSegmentoUrl(std::to_string(pNumSite)), "",
             &corpo.Resultado(), false, false);
}
