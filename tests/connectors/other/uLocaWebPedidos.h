/*
 * Builds LocaWeb order files for the tests. TArquivoPedido starts as a complete one-product order
 * held line by line in UTF-8, Com replaces or appends a line and SoCabecalho cuts it back, and
 * Bytes gives the file as it arrives from the shop, each line converted to Windows-1252 and ended
 * with Fim. ComoTexto gives the same lines in UTF-8, for comparing with what the log holds.
 */
#pragma once

#include <string>
#include <vector>

#include "common/uCharset.h"

inline std::string Cp1252(const std::string& pUtf8) {
  return ConvertCharset(pUtf8, "UTF-8", "CP1252");
}

// An order file as the shop writes it, line by line (UTF-8 here, Windows-1252 on the wire).
struct TArquivoPedido {
  std::vector<std::string> Linhas{
      "CODIGOPEDIDO: 5001",
      "DATAPEDIDO: 2026-05-13 10:42:17",
      "NUMEROPEDIDO: ignorado",
      "STATUS: ignorado",
      "LOJA: ignorado",
      "IDCLIENTE: 77",
      "NOMECLIENTE: Maria",
      "CPFCLIENTE: 123.456.789-09",
      "RGCLIENTE: 12.345-x",
      "TIPOCLIENTE: 1",
      "CNPJCLIENTE: ",
      "IECLIENTE: isento",
      "RAZAOSOCIALCLIENTE: Maria da Silva",
      "ENDERECOCLIENTE: Rua das Flores, 10",
      "BAIRROCLIENTE: Centro",
      "COMPLEMENTOCLIENTE: ap 1",
      "CIDADECLIENTE: Sao Jose",
      "ESTADOCLIENTE: sc",
      "CEPCLIENTE: 88101-000",
      "EMAILCLIENTE: maria@exemplo.com",
      "TELEFONECLIENTE: (48) 3333-4444",
      "OBS: ignorado",
      "VALORIMPOSTOS: 1.5",
      "FRETEESCOLHIDO: Sedex",
      "VALORFRETE: 12.5",
      "VALORPEDIDO: 42.75",
      "DATA ENVIO: 2026-05-15",
      "CODIGOENVIO: br123",
      "CUPOM: PROMO10",
      "FORMAPAGAMENTO: Boleto",
      "PRODUTOVENDIDO: 10|Caneta azul|2.50|3",
  };
  // Each line's ending, CRLF unless a test changes it; both Bytes and ComoTexto use it.
  std::string Fim = "\r\n";

  TArquivoPedido& Com(size_t pLinha, const std::string& pTexto) {
    // Writing past the end pads with empty lines: on the 31 default lines, Com(33, ...) adds two
    // empty lines before the new one.
    if (pLinha >= Linhas.size()) Linhas.resize(pLinha + 1);
    Linhas[pLinha] = pTexto;
    return *this;
  }
  TArquivoPedido& SoCabecalho() {
    Linhas.resize(30);
    return *this;
  }
  std::string Bytes() const {
    std::string s;
    for (const auto& l : Linhas) s += Cp1252(l) + Fim;
    return s;
  }
};

// The file as the log shows it: its text in UTF-8.
inline std::string ComoTexto(const TArquivoPedido& pArquivo) {
  std::string s;
  for (const auto& l : pArquivo.Linhas) s += l + pArquivo.Fim;
  return s;
}
