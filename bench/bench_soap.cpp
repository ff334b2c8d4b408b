// What the SOAP layer costs per call: N catalogProductUpdate calls (a product's whole data,
// as the Magento connectors send it) and N salesOrderList calls answered with 100 orders,
// against the platform stand-in answering at once over one kept connection.
//
// Prints per call: the whole call (envelope, HTTP round trip, reading the answer), and the
// layer's own work apart from the transport, that is building the envelope and reading the
// answer, each timed on its own over the same inputs; also the sizes and the connections used.
//   bench_soap [N]   (default N = 2,000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/uSoapClient.h"
#include "uPlataformaSimulada.h"

namespace {

using Relogio = std::chrono::steady_clock;

// The number of orders in the canned list answer; the arrayType literal "[100]" in RespostaPedidos
// and the check of the last increment_id both assume 100.
constexpr int kPedidos = 100;

// Fields of salesOrderListEntity as a shop fills them (Sales-wsdl.xml).
const std::vector<const char*> kCamposPedido = {"increment_id",
                                                "store_id",
                                                "created_at",
                                                "updated_at",
                                                "customer_id",
                                                "tax_amount",
                                                "shipping_amount",
                                                "discount_amount",
                                                "subtotal",
                                                "grand_total",
                                                "total_paid",
                                                "total_refunded",
                                                "total_qty_ordered",
                                                "total_canceled",
                                                "total_invoiced",
                                                "total_online_refunded",
                                                "total_offline_refunded",
                                                "base_tax_amount",
                                                "base_shipping_amount",
                                                "base_discount_amount",
                                                "base_subtotal",
                                                "base_grand_total",
                                                "base_total_paid",
                                                "base_total_refunded",
                                                "base_total_qty_ordered",
                                                "base_total_canceled",
                                                "base_total_invoiced",
                                                "base_total_online_refunded",
                                                "base_total_offline_refunded",
                                                "billing_address_id",
                                                "billing_firstname",
                                                "billing_lastname",
                                                "shipping_address_id",
                                                "shipping_firstname",
                                                "shipping_lastname",
                                                "billing_name",
                                                "shipping_name",
                                                "store_to_base_rate",
                                                "store_to_order_rate",
                                                "base_to_global_rate",
                                                "base_to_order_rate",
                                                "weight",
                                                "store_name",
                                                "remote_ip",
                                                "status",
                                                "state",
                                                "applied_rule_ids",
                                                "global_currency_code",
                                                "base_currency_code",
                                                "store_currency_code",
                                                "order_currency_code",
                                                "shipping_method",
                                                "shipping_description",
                                                "customer_email",
                                                "customer_firstname",
                                                "customer_lastname",
                                                "quote_id",
                                                "is_virtual",
                                                "customer_group_id",
                                                "customer_note_notify",
                                                "customer_is_guest",
                                                "email_sent",
                                                "order_id",
                                                "gift_message_id",
                                                "coupon_code",
                                                "protect_code",
                                                "customer_note",
                                                "total_item_count",
                                                "customer_gender",
                                                "shipping_incl_tax",
                                                "base_shipping_incl_tax",
                                                "firstname",
                                                "lastname",
                                                "telephone",
                                                "postcode"};

// The opening of every canned answer, up to the open Body, declaring the prefixes (ns1, xsd, xsi,
// SOAP-ENC) that the answer bodies below use; PE_RESPOSTA closes it.
constexpr const char* CABECA_RESPOSTA =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" )"
    R"(xmlns:ns1="urn:Magento" xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
    R"(xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
    R"(SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><SOAP-ENV:Body>)";
constexpr const char* PE_RESPOSTA = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// The update answer: a single boolean result set to true, which the product check reads through
// Retorno().AsBoolean().
std::string RespostaAtualizacao() {
  return std::string(CABECA_RESPOSTA) +
         R"(<ns1:catalogProductUpdateResponse><result xsi:type="xsd:boolean">true</result>)"
         "</ns1:catalogProductUpdateResponse>" +
         PE_RESPOSTA;
}

// The list answer: kPedidos items, each with every field of kCamposPedido in order, built once and
// served for every list call.
std::string RespostaPedidos() {
  std::string s = std::string(CABECA_RESPOSTA) +
                  R"(<ns1:salesOrderListResponse><result SOAP-ENC:arrayType=")"
                  R"(ns1:salesOrderListEntity[100]" xsi:type="ns1:salesOrderListEntityArray">)";
  for (int p = 0; p < kPedidos; ++p) {
    s += R"(<item xsi:type="ns1:salesOrderListEntity">)";
    for (size_t c = 0; c < kCamposPedido.size(); ++c) {
      const std::string campo = kCamposPedido[c];
      // Every ninth field (indexes 8, 17, 26, ...) goes out as an empty nil element, so reading
      // the answer also meets nil values; index 0, increment_id, is never one of them.
      if (c % 9 == 8) {
        s += "<" + campo + R"( xsi:nil="true"/>)";
        continue;
      }
      std::string valor;
      // The first test that matches picks the value: for order p = 0, increment_id gives
      // 100000001, created_at a date, grand_total "100.9000", shipping_name a customer name, and a
      // field matching none, such as store_id at index 1, "valor 1".
      if (campo == "increment_id")
        valor = std::to_string(100000001 + p);
      else if (campo.find("_at") != std::string::npos)
        valor = "2026-03-10 14:25:36";
      else if (campo.find("amount") != std::string::npos ||
               campo.find("total") != std::string::npos)
        valor = std::to_string(100 + p) + ".9000";
      else if (campo.find("name") != std::string::npos)
        valor = "Cliente São José " + std::to_string(p);
      else
        valor = "valor " + std::to_string(c);
      // Each field that is not nil goes out typed as xsd:string, numbers and dates included.
      s += "<" + campo + R"( xsi:type="xsd:string">)" + valor + "</" + campo + ">";
    }
    s += "</item>";
  }
  return s + "</result></ns1:salesOrderListResponse>" + PE_RESPOSTA;
}

// The i-th product's parts: only the SKU (also used as url_key and url_path) and the price 89.9 +
// i % 10 change with i, so the price cycles through ten values; the nested stock_data structure
// and the two string lists are the same each time.
TSoapPartes PartesProduto(int pI) {
  using V = TSoapValor;
  const std::string sku = "SKU-" + std::to_string(pI);
  V dados = V::Estrutura("typens:catalogProductCreateEntity");
  dados.Membro("name", V::Texto("Camisa Polo Algodão Peça " + std::to_string(pI)))
      .Membro("weight", V::Texto(FormatarNumeroSoap(0.35, "####0.0000")))
      .Membro("description", V::Texto("Camisa polo de algodão, gola e punhos canelados & botões "
                                      "de madrepérola <b>novidade</b>"))
      .Membro("short_description", V::Texto("Camisa polo de algodão"))
      .Membro("status", V::Texto("1"))
      .Membro("stock_data", V::Estrutura("typens:catalogInventoryStockItemUpdateEntity")
                                .Membro("qty", V::Texto(FormatarNumeroSoap(12.5, "##0.###")))
                                .Membro("is_in_stock", V::Inteiro(1)))
      .Membro("visibility", V::Texto("4"))
      .Membro("price", V::Texto(FormatarNumeroSoap(89.9 + pI % 10, "##0.00")))
      .Membro("meta_title", V::Texto("Camisa Polo"))
      .Membro("meta_keyword", V::Texto("camisa, polo, algodão"))
      .Membro("meta_description", V::Texto("Camisa polo de algodão"))
      .Membro("url_key", V::Texto(sku))
      .Membro("url_path", V::Texto(sku))
      .Membro("tax_class_id", V::Texto("0"))
      .Membro(
          "category_ids",
          V::Lista("typens:ArrayOfString", "xsd:string").Item(V::Texto("12")).Item(V::Texto("34")))
      .Membro("websites", V::Lista("typens:ArrayOfString", "xsd:string").Item(V::Texto("1")));
  // The sessionId is a fixed text; storeView is sent empty and the product is named by its SKU, as
  // identifierType says.
  return {{"sessionId", V::Texto("0123456789abcdef0123456789abcdef")},
          {"product", V::Texto(sku)},
          {"productData", std::move(dados)},
          {"storeView", V::Texto("")},
          {"identifierType", V::Texto("sku")}};
}

// The list call's parts, the same for every call: a single complex filter asking for status in
// "pending,processing", wrapped in a one-item complexFilterArray.
TSoapPartes PartesPedidos() {
  using V = TSoapValor;
  V filtro = V::Estrutura("typens:complexFilter");
  filtro.Membro("key", V::Texto("status"))
      .Membro("value", V::Estrutura("typens:associativeEntity")
                           .Membro("key", V::Texto("in"))
                           .Membro("value", V::Texto("pending,processing")));
  V filtros = V::Estrutura("typens:filters");
  filtros.Membro(
      "complex_filter",
      V::Lista("typens:complexFilterArray", "typens:complexFilter").Item(std::move(filtro)));
  return {{"sessionId", V::Texto("0123456789abcdef0123456789abcdef")},
          {"filters", std::move(filtros)}};
}

// Milliseconds as a double, so per-call averages keep their fraction.
double Ms(Relogio::duration pTempo) {
  return std::chrono::duration<double, std::milli>(pTempo).count();
}

// Per-call averages in milliseconds of the whole call, building the parts, building the envelope
// and reading the answer; the byte counts are the last envelope's size and the canned answer's.
struct TMedida {
  double TotalMs = 0, PartesMs = 0, EnvelopeMs = 0, LeituraMs = 0;
  size_t BytesEnvelope = 0, BytesResposta = 0;
};

// pPartes(i) builds the i-th call's parts; pVerificar checks an answer (false: wrong).
template <typename FPartes, typename FVerificar>
bool Medir(TSoapCliente& pSoap, const std::string& pOperacao, const std::string& pResposta, int pN,
           FPartes pPartes, FVerificar pVerificar, TMedida& pMedida) {
  // Warm: the connection is opened here, not in the timed loop.
  if (!pVerificar(pSoap.Chamar(pOperacao, pPartes(0)))) return false;

  // The whole call, timed with each call's parts built inside the loop, so TotalMs also holds what
  // PartesMs measures on its own.
  auto t0 = Relogio::now();
  for (int i = 0; i < pN; ++i)
    if (!pVerificar(pSoap.Chamar(pOperacao, pPartes(i)))) return false;
  // Divided by pN only; the warm-up call above lies outside the timing.
  pMedida.TotalMs = Ms(Relogio::now() - t0) / pN;

  // The parts are built beforehand and kept, with room reserved up front, so the envelope loop
  // below times only Envelope and not the building of its inputs.
  std::vector<TSoapPartes> partes;
  partes.reserve(static_cast<size_t>(pN));
  t0 = Relogio::now();
  for (int i = 0; i < pN; ++i) partes.push_back(pPartes(i));
  pMedida.PartesMs = Ms(Relogio::now() - t0) / pN;

  t0 = Relogio::now();
  for (int i = 0; i < pN; ++i)
    pMedida.BytesEnvelope = pSoap.Envelope(pOperacao, partes[static_cast<size_t>(i)]).size();
  pMedida.EnvelopeMs = Ms(Relogio::now() - t0) / pN;

  t0 = Relogio::now();
  for (int i = 0; i < pN; ++i)
    if (!pVerificar(pSoap.LerResposta(pOperacao, pResposta))) return false;
  pMedida.LeituraMs = Ms(Relogio::now() - t0) / pN;
  pMedida.BytesResposta = pResposta.size();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // std::atoi gives 0 for text that is not a number, so such an argument ends at the check below.
  const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (n < 1) {
    std::fprintf(stderr, "N must be at least 1\n");
    return 1;
  }
  const std::string atualizacao = RespostaAtualizacao();
  const std::string pedidos = RespostaPedidos();

  TPlataformaSimulada plataforma;
  plataforma.SetCompressao(false);
  plataforma.Rota("POST", "/soap", [&](const TRequisicaoRecebida& r) {
    TRespostaPlataforma resposta;
    resposta.TipoConteudo = "text/xml; charset=utf-8";
    // Any request body containing "typens:salesOrderList" gets the 100-order answer, every other
    // one the update answer.
    resposta.Corpo =
        r.Corpo.find("typens:salesOrderList") != std::string::npos ? pedidos : atualizacao;
    return resposta;
  });

  TSoapCliente soap;
  TWsdl wsdl;
  wsdl.NamespaceAlvo = "urn:Magento";
  wsdl.Endereco = plataforma.Endereco() + "soap";
  // rpc style, with the same SOAPAction given for both operations.
  wsdl.Estilo = "rpc";
  wsdl.SoapActions = {{"catalogProductUpdate", "urn:Mage_Api_Model_Server_V2_HandlerAction"},
                      {"salesOrderList", "urn:Mage_Api_Model_Server_V2_HandlerAction"}};
  soap.SetWsdl(wsdl);

  TMedida produto, lista;
  // The && stops at the first failed run: if the product run sees a wrong answer, the list run
  // never starts.
  const bool ok =
      Medir(
          soap, "catalogProductUpdate", atualizacao, n, PartesProduto,
          [](const TSoapValor& r) { return r.Retorno().AsBoolean(); }, produto) &&
      Medir(
          soap, "salesOrderList", pedidos, n, [](int) { return PartesPedidos(); },
          [](const TSoapValor& r) {
            // The answer must hold exactly kPedidos orders and the last one's increment_id must be
            // 100000001 + 99 = 100000100, so a list cut short or misread at its end fails.
            return r.Retorno().Filhos().size() == kPedidos &&
                   r.Retorno().Filhos().back().second.Campo("increment_id")->AsInteger() ==
                       100000000 + kPedidos;
          },
          lista);
  // A failed check in either run ends here without printing the table.
  if (!ok) {
    std::fprintf(stderr, "an answer was not read as sent\n");
    return 1;
  }

  std::set<int> portas;
  for (const auto& r : plataforma.Requisicoes()) portas.insert(r.PortaRemota);

  // The layer column is envelope plus reading, leaving out both the transport and the building of
  // the parts.
  std::printf("%-21s %6s %12s %12s %11s %11s %11s %9s %9s\n", "chamada", "N", "total ms/ch",
              "camada ms/ch", "envelope ms", "leitura ms", "partes ms", "env bytes", "resp bytes");
  for (const auto& [nome, m] :
       {std::pair<const char*, const TMedida&>{"catalogProductUpdate", produto},
        {"salesOrderList (100)", lista}})
    std::printf("%-21s %6d %12.4f %12.4f %11.4f %11.4f %11.4f %9zu %9zu\n", nome, n, m.TotalMs,
                m.EnvelopeMs + m.LeituraMs, m.EnvelopeMs, m.LeituraMs, m.PartesMs, m.BytesEnvelope,
                m.BytesResposta);
  // The request total counts the warm calls too: N + 1 per operation, 4,002 for the default N.
  std::printf("conexões: %zu para %zu chamadas\n", portas.size(), plataforma.Requisicoes().size());
  return 0;
}
