#pragma once

#include <string>

#include "data/uJsonUtil.h"
#include "support/uTarefaLojaFixture.h"
#include "uPlataformaSimulada.h"

inline constexpr const char* CHAVE_API = "chave-Secreta/9+Z";
inline constexpr const char* ID_EMPRESA = "77";

// The platform's standard answer.
inline std::string Envelope(bool pValido, const std::string& pMensagem,
                            const TJSONValue& pRetorno = nullptr) {
  return TJsonUtil::ToText(
      TJSONValue{{"isValid", pValido}, {"Mensagem", pMensagem}, {"Retorno", pRetorno}});
}

// A small ERP and integration database for store 10, a program folder of the test's own and
// the platform stand-in answering as VORNSmart does: ids made from the ERP codes it received.
class TVORNSmartFixture : public TTarefaLojaFixture {
protected:
  TVORNSmartFixture() : TTarefaLojaFixture(10, "varnholt-vorn-") {}

  void SetUp() override {
    TTarefaLojaFixture::SetUp();

    plataforma.Segredo(CHAVE_API);
    // The address without its final "/": the connector adds it.
    std::string url = plataforma.Endereco();
    url.pop_back();
    ParametroLoja("URL", url);
    ParametroLoja("APIKEY", CHAVE_API);
    ParametroLoja("ID_EMPRESA", ID_EMPRESA);
    erp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD) values "
             "('Comércio Várnholt', 'S', '12.345.678/0001-90', 415)");
    erp.Exec("insert into CADUND (UNDCOD, UNDNOME, CASADEC, D1_ID) values ('UN', 'Unidade', 0, 1)");
    erp.Exec("insert into CADUND (UNDCOD, UNDNOME, CASADEC, D1_ID) values ('CX', 'Caixa', 2, 2)");
    erp.Exec("insert into CADUND (UNDCOD, UNDNOME, CASADEC, D1_ID) values ('KG', 'Quilo', 3, 3)");
    Tarefa(50, 9);
    RotasPadrao();
  }

  void RotasPadrao() {
    plataforma.Rota("POST", "/api/v2/unidade/createorupdatelist", [](const TRequisicaoRecebida& r) {
      TJSONValue retorno = TJSONValue::array();
      for (const auto& u : TJSONValue::parse(r.Corpo))
        retorno.push_back(
            {{"Id", "U-" + u["ERPCodigo"].get<std::string>()}, {"ERPCodigo", u["ERPCodigo"]}});
      return TRespostaPlataforma::Json(Envelope(true, "Unidades atualizadas", retorno));
    });
    plataforma.Rota("POST", "/api/v2/produto/createorupdate", ProdutoAceito);
    plataforma.Rota("POST", "/api/v2/produto/atualizarestoque2", EstoqueAceito);
    plataforma.Rota("POST", "/api/v2/grupoproduto/createorupdate",
                    [](const TRequisicaoRecebida& r) {
                      const TJSONValue g = TJSONValue::parse(r.Corpo);
                      return TRespostaPlataforma::Json(
                          Envelope(true, "ok", {{"Id", "G-" + g["ERPCodigo"].get<std::string>()}}));
                    });
    plataforma.Rota(
        "POST", "/api/v2/fabricante/createorupdatelist", [](const TRequisicaoRecebida& r) {
          TJSONValue retorno = TJSONValue::array();
          for (const auto& f : TJSONValue::parse(r.Corpo))
            retorno.push_back({{"Id", "F-" + f["ERPCodigo"].get<std::string>()},
                               {"ERPCodigo", f["ERPCodigo"]},
                               {"NomeFantasia", f["NomeFantasia"]},
                               {"UpLoja_Id", 0}});
          return TRespostaPlataforma::Json(Envelope(true, "Fabricantes atualizados", retorno));
        });
  }

  // The platform's answers to a product and to a stock post: taken, the product's id made
  // from its ERP code.
  static TRespostaPlataforma ProdutoAceito(const TRequisicaoRecebida& r) {
    const TJSONValue p = TJSONValue::parse(r.Corpo);
    return TRespostaPlataforma::Json(Envelope(true, "ok",
                                              {{"Id", "P-" + p["erpCodigo"].get<std::string>()},
                                               {"Referencia", p["referencia"]},
                                               {"Descricao", p["descricao"]}}));
  }
  static TRespostaPlataforma EstoqueAceito(const TRequisicaoRecebida&) {
    return TRespostaPlataforma::Json(Envelope(true, "ok"));
  }

  // The issuing company is 415, whose orders follow rules of their own; this makes it
  // another one.
  void Empresa(int pEmpCod) { erp.Exec("update CADEMP set EMPCOD = " + std::to_string(pEmpCod)); }

  // What the stand-in's secret check finds in the log, the trace and erroLog.txt.
  std::string SegredosNoLogENoTrace(int pId) {
    return TTarefaLojaFixture::SegredosNoLogENoTrace(
        pId, [this](const std::string& pOnde, const std::string& pTexto) {
          return plataforma.SegredosExpostos(pOnde, pTexto);
        });
  }

  static TJSONValue Json(const std::string& pTexto) { return TJSONValue::parse(pTexto); }

  TPlataformaSimulada plataforma;
};
