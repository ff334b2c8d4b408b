/*
 * Loads the shop's REST contract from the route and extension-attribute XML files under
 * VARNHOLT_MAGENTO2_DIR, then checks recorded requests against it. The constructor keeps each
 * route's method, its path as decoded segments and whether any of its resources is "anonymous". It
 * also keeps the extension attribute codes declared for the product interface. Violacoes takes
 * each request through a prefix check, a route match by Rota, a token check and body and query
 * checks, gathering one text per breach.
 */
#include "uContratoMagento2.h"

#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

namespace {

// Value of one hexadecimal digit of either case; any other character gives -1, so callers can test
// a pair before decoding it.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding: "%2F" becomes one '/' byte and i skips the two digits. A '%' without two hex
// digits after it, as in "%G1" or a trailing "%4", is copied as it is.
std::string Decodificar(const std::string& pTexto) {
  std::string r;
  for (size_t i = 0; i < pTexto.size(); ++i) {
    if (pTexto[i] == '%' && i + 2 < pTexto.size() && Hex(pTexto[i + 1]) >= 0 &&
        Hex(pTexto[i + 2]) >= 0) {
      r += static_cast<char>(Hex(pTexto[i + 1]) * 16 + Hex(pTexto[i + 2]));
      i += 2;
    } else {
      r += pTexto[i];
    }
  }
  return r;
}

// The path's segments, each decoded apart: an encoded "/" stays inside its segment. An empty
// segment (a doubled slash) is kept, so it never matches a route.
std::vector<std::string> Segmentos(const std::string& pCaminho) {
  std::vector<std::string> s;
  // The leading slash is skipped, so "/V1/orders" yields {"V1", "orders"}. The loop runs while i
  // is at most the size, so a trailing slash adds a last empty segment and an empty path gives one
  // empty segment.
  size_t i = pCaminho.empty() || pCaminho[0] != '/' ? 0 : 1;
  while (i <= pCaminho.size()) {
    // With no further slash, find gives npos and the segment runs to the end; i then passes the
    // size and the loop stops.
    const size_t fim = std::min(pCaminho.find('/', i), pCaminho.size());
    s.push_back(Decodificar(pCaminho.substr(i, fim - i)));
    i = fim + 1;
  }
  return s;
}

pugi::xml_document Ler(const std::filesystem::path& pArquivo) {
  pugi::xml_document d;
  // load_file's result is false for a missing or malformed file, so one unreadable contract file
  // makes the whole construction throw.
  if (!d.load_file(pArquivo.c_str()))
    throw std::runtime_error("contrato ilegível: " + pArquivo.string());
  return d;
}

}  // namespace

TContratoMagento2::TContratoMagento2() {
  const std::filesystem::path raiz = VARNHOLT_MAGENTO2_DIR;
  for (const char* m : {"Integration", "Catalog", "CatalogInventory", "Sales"}) {
    const pugi::xml_document d = Ler(raiz / (std::string(m) + "-webapi.xml"));
    // Routes keep file order across the four files, so Rota returns the first declared route that
    // matches.
    for (const pugi::xml_node& r : d.child("routes").children("route")) {
      TRota rota;
      rota.Metodo = r.attribute("method").value();
      rota.Segmentos = Segmentos(r.attribute("url").value());
      // A route is anonymous when any one of its resources is "anonymous", even if others are
      // listed beside it.
      for (const pugi::xml_node& res : r.child("resources").children("resource"))
        if (std::string(res.attribute("ref").value()) == "anonymous") rota.Anonima = true;
      FRotas.push_back(std::move(rota));
    }
  }
  // Only attributes declared for the product interface are kept; those for other types in the same
  // files are ignored.
  for (const char* m : {"Catalog", "CatalogInventory"}) {
    const pugi::xml_document d = Ler(raiz / (std::string(m) + "-extension_attributes.xml"));
    for (const pugi::xml_node& e : d.child("config").children("extension_attributes"))
      if (std::string(e.attribute("for").value()) ==
          "Magento\\Catalog\\Api\\Data\\ProductInterface")
        for (const pugi::xml_node& a : e.children("attribute"))
          FAtributosDoProduto.insert(a.attribute("code").value());
  }
}

const TContratoMagento2::TRota* TContratoMagento2::Rota(
    const std::string& pMetodo, const std::vector<std::string>& pSegmentos) const {
  for (const TRota& r : FRotas) {
    // Same method and segment count are required. A ":name" segment takes any non-empty request
    // segment and others must be equal; an empty request segment, from "//" or a trailing slash,
    // matches nothing.
    if (r.Metodo != pMetodo || r.Segmentos.size() != pSegmentos.size()) continue;
    bool igual = true;
    for (size_t i = 0; igual && i < pSegmentos.size(); ++i)
      igual = pSegmentos[i].empty() ? false
                                    : (r.Segmentos[i][0] == ':' || r.Segmentos[i] == pSegmentos[i]);
    if (igual) return &r;
  }
  return nullptr;
}

std::vector<std::string> TContratoMagento2::Violacoes(
    const std::vector<TRequisicaoRecebida>& pRequisicoes, const std::string& pPrefixo,
    const std::string& pToken) const {
  std::vector<std::string> v;
  for (const TRequisicaoRecebida& q : pRequisicoes) {
    // The query string is cut before matching, while nome keeps it so each report shows the
    // request as sent.
    const std::string alvo = q.Alvo.substr(0, q.Alvo.find('?'));
    const std::string nome = q.Metodo + " " + q.Alvo;
    // The prefix must be followed by '/', so with prefix "/rest/default" a request to
    // "/rest/defaultX/V1" counts as outside it.
    if (alvo.rfind(pPrefixo + "/", 0) != 0) {
      v.push_back(nome + ": fora de " + pPrefixo);
      continue;
    }
    const std::vector<std::string> segmentos = Segmentos(alvo.substr(pPrefixo.size()));
    const TRota* rota = Rota(q.Metodo, segmentos);
    if (!rota) {
      v.push_back(nome + ": nenhuma rota da loja");
      continue;
    }
    // A route that is not anonymous needs exactly "Bearer " plus the token; the report quotes what
    // was sent.
    if (!rota->Anonima && q.Cabecalho("Authorization") != "Bearer " + pToken)
      v.push_back(nome + ": sem o token (Authorization: " + q.Cabecalho("Authorization") + ")");
    if (segmentos.size() >= 2 && segmentos[1] == "products" && !q.Corpo.empty()) {
      // Parsed without exceptions: a body that is not valid JSON is not an object, leaves extensao
      // null and adds no report.
      const nlohmann::json corpo = nlohmann::json::parse(q.Corpo, nullptr, false);
      const nlohmann::json* extensao = nullptr;
      if (corpo.is_object() && corpo.contains("product") && corpo["product"].is_object() &&
          corpo["product"].contains("extension_attributes"))
        extensao = &corpo["product"]["extension_attributes"];
      if (extensao && extensao->is_object())
        for (const auto& [chave, valor] : extensao->items())
          if (!FAtributosDoProduto.count(chave))
            v.push_back(nome + ": atributo de extensão desconhecido " + chave);
    }
    // Only the order search at exactly V1/orders is checked; each of its query parameters must
    // start with "searchCriteria[".
    if (q.Metodo == "GET" && segmentos == std::vector<std::string>{"V1", "orders"})
      for (const auto& [chave, valor] : q.Parametros)
        if (chave.rfind("searchCriteria[", 0) != 0)
          v.push_back(nome + ": critério que a loja ignora: " + chave);
  }
  return v;
}
