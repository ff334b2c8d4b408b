#pragma once

#include <gtest/gtest.h>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "connectors/other/uLvWebstore.h"
#include "data/uJsonUtil.h"
#include "support/uTarefaLojaFixture.h"
#include "uPlataformaSimulada.h"

// Each holds what a careless header, query or log line would show.
inline constexpr const char* CHAVE_WEBSTORE = "ak-Webstore#1=9";
inline constexpr const char* SEGREDO_WEBSTORE = "as-Segredo&2+x";
inline constexpr const char* TOKEN_WEBSTORE = "st-Token/3?yz";

// The connector without its wait between requests, for in-process runs.
class TWebstoreSemPausa final : public TLvWebstore {
public:
  TWebstoreSemPausa(TDBConnection& pLoja, TDBConnection& pVORN) : TLvWebstore(pLoja, pVORN) {
    FPausa = std::chrono::milliseconds(0);
  }
};

// The test databases and the stand-in set up for store 15: its credentials, its address
// without the final "/", task 50 (log level 2) for the connector's log lines, and the trace on.
class TWebstoreFixture : public TTarefaLojaFixture {
protected:
  TWebstoreFixture() : TTarefaLojaFixture(15, "varnholt-webstore-") {}

  void SetUp() override {
    TTarefaLojaFixture::SetUp();
    for (const char* s : {CHAVE_WEBSTORE, SEGREDO_WEBSTORE, TOKEN_WEBSTORE}) plataforma.Segredo(s);
    std::string endereco = plataforma.Endereco();
    endereco.pop_back();
    ParametroLoja("url", endereco);
    ParametroLoja("AccessKey", CHAVE_WEBSTORE);
    ParametroLoja("ACCESSSECRET", SEGREDO_WEBSTORE);
    ParametroLoja("storetoken", TOKEN_WEBSTORE);
    Tarefa(50, 1);
    std::ofstream(home / "Debug.txt").close();
  }

  std::unique_ptr<TLvWebstore> Conector() {
    return std::make_unique<TWebstoreSemPausa>(*lojaConn, *erpConn);
  }

  // The credential headers and the content type every request carries.
  static void ConfereCabecalhos(const TRequisicaoRecebida& r) {
    EXPECT_EQ(r.Cabecalho("AcessKey"), CHAVE_WEBSTORE) << r.Alvo;
    EXPECT_EQ(r.Cabecalho("AcessSecret"), SEGREDO_WEBSTORE) << r.Alvo;
    EXPECT_EQ(r.Cabecalho("StoreToken"), TOKEN_WEBSTORE) << r.Alvo;
    EXPECT_EQ(r.Cabecalho("Content-Type"), "application/json") << r.Alvo;
  }

  // Each request as "METHOD target action", headers checked.
  std::vector<std::string> Sequencia() {
    std::vector<std::string> s;
    for (const auto& r : plataforma.Requisicoes()) {
      ConfereCabecalhos(r);
      const std::string acao = r.Cabecalho("action");
      s.push_back(r.Metodo + " " + r.Alvo + (acao.empty() ? "" : " " + acao));
    }
    return s;
  }

  std::string SegredosNoLogENoTrace(int pId) {
    return TTarefaLojaFixture::SegredosNoLogENoTrace(
        pId, [this](const std::string& pOnde, const std::string& pTexto) {
          return plataforma.SegredosExpostos(pOnde, pTexto);
        });
  }

  static std::string Json(const TJSONValue& pValor) { return TJsonUtil::ToText(pValor); }

  TPlataformaSimulada plataforma;
};
