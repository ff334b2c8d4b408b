/*
 * Looks up a postal code on a JSON web service and fills a new TEndereco from the answer.
 * getEndereco keeps only the code's digits and asks the plain address first. If that request
 * raises an Exception, it asks the secure address once, and a 404 there becomes the not-found
 * error. The body is parsed without throwing: a non-200 status or a non-object body gives an empty
 * address, and an "erro" flag raises not-found. The helpers read fields leniently, giving empty
 * text or 0 for missing or mistyped values.
 */
#include "model/uEndereco.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "common/uException.h"
#include "common/uFuncoesUteis.h"
#include "common/uHttpClient.h"

namespace {

constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";

// An all-blank string gives empty text; otherwise the span from the first to the last non-blank
// character is kept, so "  01001000 " gives "01001000".
std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string UrlFor(std::string pBase, const std::string& pCep) {
  while (!pBase.empty() && pBase.back() == '/') pBase.pop_back();
  return pBase + "/ws/" + pCep + "/json/";
}

std::string TextOf(const nlohmann::json& pObject, const char* pKey) {
  const auto it = pObject.find(pKey);
  if (it == pObject.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  // A numeric value comes back as its JSON text, so the number 123 gives "123".
  if (it->is_number()) return it->dump();
  return {};
}

int32_t IntegerOf(const nlohmann::json& pObject, const char* pKey) {
  const auto it = pObject.find(pKey);
  if (it == pObject.end()) return 0;
  if (it->is_number_integer()) {
    const auto v = it->get<int64_t>();
    // An integer outside the int32 range gives 0, not a truncated value.
    return (v >= INT32_MIN && v <= INT32_MAX) ? static_cast<int32_t>(v) : 0;
  }
  if (!it->is_string()) return 0;
  const std::string text = it->get<std::string>();
  int32_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole string must parse: "12a" and "" give 0, while "3550308" gives 3550308.
  return (ec == std::errc() && ptr == text.data() + text.size() && !text.empty()) ? v : 0;
}

// The service answers an unknown code with {"erro": true} and status 200.
bool SaysNotFound(const nlohmann::json& pObject) {
  const auto it = pObject.find("erro");
  if (it == pObject.end()) return false;
  return (it->is_boolean() && it->get<bool>()) ||
         (it->is_string() && it->get<std::string>() == "true");
}

}  // namespace

TEDCep::TEDCep(std::string pEnderecoHttp, std::string pEnderecoHttps)
    : FEnderecoHttp(std::move(pEnderecoHttp)), FEnderecoHttps(std::move(pEnderecoHttps)) {}

void TEDCep::SetEnderecoServico(const std::string& pEnderecoHttp,
                                const std::string& pEnderecoHttps) {
  FEnderecoHttp = pEnderecoHttp;
  FEnderecoHttps = pEnderecoHttps;
}

std::unique_ptr<TEndereco> TEDCep::getEndereco(const std::string& Cep) {
  auto endereco = std::make_unique<TEndereco>();
  if (Trimmed(Cep).empty()) return endereco;
  // Only the 8 digits ever reach the address, so the code cannot change its path.
  const std::string digits = SomenteNumero(Cep);
  if (digits.size() != 8) throw Exception("Cep inválido: " + Cep);

  THttpClient http;
  http.SetUserAgent(kUserAgent);
  http.SetRequestHeader("Content-Type", "application/json");
  http.SetRequestHeader("Content-Encoding", "utf-8");

  std::optional<THttpResponse> answer;
  try {
    answer = http.Get(UrlFor(FEnderecoHttp, digits));
  } catch (const Exception&) {
    try {
      answer = http.Get(UrlFor(FEnderecoHttps, digits));
    } catch (const EHttpError& e) {
      if (e.Kind() == THttpErrorKind::Status && e.StatusCode() == 404)
        throw Exception(CEP_NAO_LOCALIZADO);
      throw;
    }
  }

  // answer always holds a value here, because every failed request path has already thrown.
  if (answer->StatusCode != 200) return endereco;
  const auto json = nlohmann::json::parse(answer->Body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return endereco;
  if (SaysNotFound(json)) throw Exception(CEP_NAO_LOCALIZADO);
  endereco->SetCep(TextOf(json, "cep"));
  endereco->SetLogradouro(TextOf(json, "logradouro"));
  endereco->SetBairro(TextOf(json, "bairro"));
  endereco->SetCidadeNome(TextOf(json, "localidade"));
  endereco->SetUf(TextOf(json, "uf"));
  endereco->SetCidadeIBGE(IntegerOf(json, "ibge"));
  return endereco;
}
