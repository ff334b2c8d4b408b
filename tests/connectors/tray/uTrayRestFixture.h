#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connectors/tray/uLvTrayAPI.h"
#include "data/uJsonUtil.h"
#include "support/uTarefaLojaFixture.h"
#include "uPlataformaSimulada.h"

// Each holds what a query or a JSON text must encode.
inline constexpr const char* CONSUMER_KEY_TRAY = "chave-consumidor-13";
inline constexpr const char* CONSUMER_SECRET_TRAY = "segr&T#9+x/Tray";
inline constexpr const char* CODE_TRAY = "cod3&Tray+77";
inline constexpr const char* TOKEN_TRAY = "tok+Tray/AB&9=z";
inline constexpr const char* REFRESH_TRAY = "refr&Tray+55/x";

// A Tray answer: the members given plus "code".
inline std::string RespostaTray(int pCodigo, TJSONValue pMembros = TJSONValue::object()) {
  pMembros["code"] = pCodigo;
  return TJsonUtil::ToText(pMembros);
}

// The test databases and the REST stand-in set up for store 13: its credentials and address
// (without the final "/": the connector adds it), both content settings 1, a token for the
// right credentials only, a short pause after a 429 without Retry-After, and the trace on.
class TTrayRestFixture : public TTarefaLojaFixture {
protected:
  // The task the in-process sends log under.
  static constexpr int TAREFA_PROCESSO = 90;

  TTrayRestFixture() : TTarefaLojaFixture(13, "varnholt-trayrest-") {}

  void SetUp() override {
    TTarefaLojaFixture::SetUp();
    plataforma.Segredo(CONSUMER_SECRET_TRAY);
    plataforma.Segredo(CODE_TRAY);
    plataforma.Segredo(TOKEN_TRAY);
    plataforma.Segredo(REFRESH_TRAY);
    std::string endereco = plataforma.Endereco();
    endereco.pop_back();
    ParametroLoja("consumer_key", CONSUMER_KEY_TRAY);
    ParametroLoja("Consumer_Secret", CONSUMER_SECRET_TRAY);
    ParametroLoja("code", CODE_TRAY);
    ParametroLoja("URL", endereco);
    Parametro(9101, 9, "CONTEUDO_ENVIADO_PRODUTO", "1");
    Parametro(9102, 1, "CONTEUDO_ENVIADO", "1");
    plataforma.Rota("POST", "/auth", [](const TRequisicaoRecebida& r) {
      const TJSONValue c = TJSONValue::parse(r.Corpo, nullptr, false);
      if (c.is_object() && c.value("consumer_key", "") == CONSUMER_KEY_TRAY &&
          c.value("consumer_secret", "") == CONSUMER_SECRET_TRAY &&
          c.value("code", "") == CODE_TRAY)
        return TRespostaPlataforma::Json(RespostaTray(
            200,
            {{"message", "Ok"}, {"access_token", TOKEN_TRAY}, {"refresh_token", REFRESH_TRAY}}));
      return TRespostaPlataforma::Json(RespostaTray(401, {{"message", "Unauthorized"}}), 401);
    });
    IniExtra = "[TRAY_API]\nESPERA_LIMITE_MS=30\n";
    std::ofstream(home / "Connection.INI") << IniExtra;
    std::ofstream(home / "Debug.txt").close();
    Tarefa(TAREFA_PROCESSO, 9);
  }

  std::unique_ptr<TLvTrayAPI> Conector() {
    return std::make_unique<TLvTrayAPI>(*lojaConn, *erpConn);
  }

  // Every request but the token's.
  std::vector<TRequisicaoRecebida> Envios() {
    std::vector<TRequisicaoRecebida> r = plataforma.Requisicoes();
    std::erase_if(r, [](const TRequisicaoRecebida& q) { return q.Caminho == "/auth"; });
    return r;
  }
  // Whether a request carries the token, and only it, as its query's access_token.
  static bool ComToken(const TRequisicaoRecebida& r) {
    const auto it = r.Parametros.find("access_token");
    return r.Parametros.count("access_token") == 1 && it->second == TOKEN_TRAY &&
           r.Consulta.rfind("access_token=", 0) == 0;
  }

  // The log lines between "Inicio" and the final duration line.
  std::vector<std::string> Passos(int pTarefa) {
    std::vector<std::string> log = Log(pTarefa);
    std::erase_if(log, [](const std::string& l) {
      return l == "S|0|Inicio" || l.rfind("S|0|Fim, Duração de ", 0) == 0;
    });
    return log;
  }

  // Every place a secret could leak to, the given texts included.
  std::string Expostos(int pTarefa, const std::string& pOutros = "") {
    const auto expostos = [this](const std::string& pOnde, const std::string& pTexto) {
      return plataforma.SegredosExpostos(pOnde, pTexto);
    };
    return SegredosNoLogENoTrace(pTarefa, expostos) + expostos("texto", pOutros);
  }

  // --- the ERP rows of the catalogue sends ---------------------------------------------------

  void Grupo(int pGruCod, const std::string& pNome, int pIdLoja) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("insert into CADGRU (GRUCOD, GRUNOME, B9_LOJA_ID, NOTVENDA, B9_GRUWEB) "
                        "values (:C, :N, :L, 'N', 1)");
    cmd->SetParam("C", pGruCod);
    cmd->SetParam("N", pNome);
    cmd->SetParam("L", pIdLoja);
    cmd->ExecuteCommand();
  }
  void SubGrupo(int pGruCod, int pSubCod, const std::string& pNome, int pIdLoja) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_LOJA_ID, F1_SUBWEB, "
                        "UNQ_GRUCOD_SUBCOD) values (:G, :S, :N, :L, 1, :K)");
    cmd->SetParam("G", pGruCod);
    cmd->SetParam("S", pSubCod);
    cmd->SetParam("N", pNome);
    cmd->SetParam("L", pIdLoja);
    cmd->SetParam("K", std::to_string(pGruCod) + "_" + std::to_string(pSubCod));
    cmd->ExecuteCommand();
  }

  // One product as the product and stock sends read it: manufacturer 1, active, on the web,
  // price table 1.
  struct TProdutoERP {
    int ProCod = 0;
    std::string Nome;
    std::string Ref;
    std::string Ori;
    double Disp = 0;
    double Preco = 0;
    double PesoBruto = 0;
    int Gru = 1;
    int Sub = 1;
  };
  // What every product send needs: the company, manufacturer 1 and price table 1.
  void EmpresaERP() {
    erp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD) values ('Empresa', 'N', "
             "'12.345.678/0001-90', 1)");
    erp.Exec("insert into CADFAB (FABCOD, FABNOME) values (1, 'ACME')");
    Parametro(9001, 9, "TABELA", "1");
  }
  void ProdutoERP(const TProdutoERP& p) {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText(
        "insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROORI, PROUNI, "
        "PRODISP, PROATU, PROTAB1, PROPESOBRU, PROFAB, PROGRU, PROSUB, BLOQVEN, "
        "B8_COMPRIMENTO_PRODUTO, B8_LARGURA_PRODUTO, B8_ALTURA_PRODUTO) values (:PROCOD, :NOME, "
        "'N', 1, :REF, :ORI, 'UN', :DISP, :DISP, :PRECO, :PESO, 1, :GRU, :SUB, 'N', 20.4, 10.5, "
        "3)");
    cmd->SetParam("PROCOD", p.ProCod);
    cmd->SetParam("NOME", p.Nome);
    cmd->SetParam("REF", p.Ref);
    cmd->SetParam("ORI", p.Ori);
    cmd->SetParam("DISP", p.Disp);
    cmd->SetParam("PRECO", p.Preco);
    cmd->SetParam("PESO", p.PesoBruto);
    cmd->SetParam("GRU", p.Gru);
    cmd->SetParam("SUB", p.Sub);
    cmd->ExecuteCommand();
  }
  // The product's PRODUTO_LOJA row of store 13.
  void ProdutoNaLoja(int pProCod, std::optional<int> pCodigo,
                     std::optional<std::string> pCodigoTexto, bool pVariacao = false,
                     const std::string& pDetalhe = "", const std::string& pDescricaoRapida = "") {
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("insert into PRODUTO_LOJA (AQ_PROCOD, AQ_AK_ID, AQ_LOJAVIRTUAL_CODIGO, "
                        "AQ_LOJAVIRTUAL_CODIGO_STRING, AQ_PRODETALHE, AQ_PRODESC_RAP, "
                        "AQ_PRODUTO_VARIACAO) values (:P, 13, :C, :T, :D, :R, :V)");
    cmd->SetParam("P", pProCod);
    cmd->SetParam("C", pCodigo ? Variant(*pCodigo) : Variant());
    cmd->SetParam("T", pCodigoTexto ? Variant(*pCodigoTexto) : Variant());
    cmd->SetParam("D", pDetalhe);
    cmd->SetParam("R", pDescricaoRapida);
    cmd->SetParam("V", std::string(pVariacao ? "S" : "N"));
    cmd->ExecuteCommand();
  }

  TPlataformaSimulada plataforma;
};
