#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The address that the postal-code lookup returns; the caller owns it.
class TEndereco {
public:
  std::string Logradouro;
  std::string Bairro;
  std::string Uf;
  std::string CidadeNome;
  int32_t CidadeIBGE = 0;
  std::string Cep;
  std::string Tipo_Logradouro;

  void SetCep(const std::string& pValue) { Cep = pValue; }
  void SetTipo_Logradouro(const std::string& pValue) { Tipo_Logradouro = pValue; }
  void SetLogradouro(const std::string& pValue) { Logradouro = pValue; }
  void SetBairro(const std::string& pValue) { Bairro = pValue; }
  void SetCidadeNome(const std::string& pValue) { CidadeNome = pValue; }
  void SetCidadeIBGE(int32_t pValue) { CidadeIBGE = pValue; }
  void SetUf(const std::string& pValue) { Uf = pValue; }
};

inline constexpr const char* CEP_NAO_LOCALIZADO = "Cep não Localizado";
inline constexpr const char* CEP_ENDERECO_HTTP_PADRAO = "http://viacep.com.br/";
inline constexpr const char* CEP_ENDERECO_HTTPS_PADRAO = "https://viacep.com.br/";

// Postal-code lookup on the ViaCEP JSON service: tried at the plain address first and, when
// that fails in any way, once more at the secure one. Both addresses are settings.
class TEDCep {
public:
  TEDCep() = default;
  TEDCep(std::string pEnderecoHttp, std::string pEnderecoHttps);

  // Kept for the screens that set them; the lookup does not use them.
  std::string Usuario;
  std::string Senha;

  void SetEnderecoServico(const std::string& pEnderecoHttp, const std::string& pEnderecoHttps);
  const std::string& EnderecoHttp() const { return FEnderecoHttp; }
  const std::string& EnderecoHttps() const { return FEnderecoHttps; }

  // A new address for the code. An empty code gives an empty address without a request; a
  // code that is not 8 digits once its other characters are dropped is refused before any
  // request. Raises "Cep não Localizado" when the service does not know the code.
  std::unique_ptr<TEndereco> getEndereco(const std::string& Cep);

private:
  std::string FEnderecoHttp = CEP_ENDERECO_HTTP_PADRAO;
  std::string FEnderecoHttps = CEP_ENDERECO_HTTPS_PADRAO;
};
