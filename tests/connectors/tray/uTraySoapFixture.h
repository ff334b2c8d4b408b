#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "connectors/uILojaVirtual.h"
#include "support/uCatalogoLojaFixture.h"
#include "tasks/uRegistrosTarefa.h"
#include "uPlataformaSoapSimulada.h"

inline constexpr const char* USUARIO_TRAY = "loja.tray";
inline constexpr const char* SENHA_TRAY = "s3nha&Tray#9+x";
inline constexpr const char* NUMERO_TRAY = "98765";

// Store 5 against the SOAP stand-in on our Tray contract (tests/support/tray): the store's
// parameters (names in mixed case), a task per operation, the trace on. Every test ends with
// no contract violation recorded and every call made for store number 98765.
class TTraySoapFixture : public TCatalogoLojaFixture {
protected:
  static constexpr int TAREFA_GRUPOS = 50;
  static constexpr int TAREFA_SUBGRUPOS = 60;
  static constexpr int TAREFA_PRODUTOS = 90;
  static constexpr int TAREFA_ESTOQUE = 10;
  static constexpr int TAREFA_PEDIDOS = 20;

  TTraySoapFixture()
      : TCatalogoLojaFixture(5, "varnholt-tray-soap-"),
        plataforma(VARNHOLT_TRAY_WSDL, "/webservice/index.php") {}

  void SetUp() override {
    TCatalogoLojaFixture::SetUp();
    plataforma.Credenciais(USUARIO_TRAY, SENHA_TRAY);
    ParametroLoja("User", USUARIO_TRAY);
    ParametroLoja("password", SENHA_TRAY);
    ParametroLoja("Numero", NUMERO_TRAY);
    ParametroLoja("wsdl", plataforma.Endereco());
    ParametroLoja("PREFIXO", "TRY");
    std::ofstream(home / "Debug.txt").close();
    Tarefa(TAREFA_GRUPOS, 5);
    Tarefa(TAREFA_SUBGRUPOS, 6);
    Tarefa(TAREFA_PRODUTOS, 9);
    Tarefa(TAREFA_ESTOQUE, 1);
    Tarefa(TAREFA_PEDIDOS, 2);
  }
  void TearDown() override {
    EXPECT_EQ(plataforma.Violacoes(), std::vector<std::string>{});
    for (const auto& c : plataforma.Chamadas())
      EXPECT_EQ(c.Argumentos.Campo("pid_loja")->AsString(), NUMERO_TRAY) << c.Operacao;
    TCatalogoLojaFixture::TearDown();
  }

  void MudarParametro(const std::string& pNome, const std::string& pValor) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("update PARAMETROS_LOJAS set PARVALUE = :V where PARNAME = :N");
    cmd->SetParam("V", pValor);
    cmd->SetParam("N", pNome);
    cmd->ExecuteCommand();
  }

  // The store's connector built in this process by its registry entry, as a run builds it.
  ILojaVirtualPtr Conector() {
    return RegistroLojasVirtuais().Buscar(Loja)->Cria(*lojaConn, *erpConn);
  }

public:
  // --- answers (also for the stand-in's generators) --------------------------------------

  static TSoapValor Longo(int64_t pValor) {
    return TSoapValor::Texto(std::to_string(pValor), "xsd:long");
  }
  // An answer of the status alone, or with an in/out id part next to it.
  static TRespostaSoap Status(const std::string& pStatus) {
    TSoapValor partes = TSoapValor::Estrutura({});
    partes.Membro("status", TSoapValor::Texto(pStatus));
    return TRespostaSoap::Partes(std::move(partes));
  }
  static TRespostaSoap ComId(const char* pParte, int64_t pId, const std::string& pStatus) {
    TSoapValor partes = TSoapValor::Estrutura({});
    partes.Membro(pParte, Longo(pId)).Membro("status", TSoapValor::Texto(pStatus));
    return TRespostaSoap::Partes(std::move(partes));
  }
  static TRespostaSoap Categoria(int64_t pId, const std::string& pStatus = "OK") {
    return ComId("id_categoria", pId, pStatus);
  }
  static TRespostaSoap RespostaProduto(int64_t pId, const std::string& pStatus = "OK") {
    return ComId("id_produto", pId, pStatus);
  }

protected:
  // --- what the run left ------------------------------------------------------------------

  // A part of a call as text.
  static std::string Parte(const TChamadaSoap& pChamada, const char* pParte) {
    return pChamada.Argumentos.Campo(pParte)->AsString();
  }
  // The parts of a call after pid_loja, plogin and psenha as "name=value" (structs and
  // arrays in braces), in order.
  static std::string Membros(const TSoapValor& pValor, size_t pDe = 0) {
    std::string r;
    size_t i = 0;
    for (const auto& [nome, v] : pValor.Filhos()) {
      if (i++ < pDe) continue;
      if (!r.empty()) r += " ";
      r += (pValor.Tipo() == TSoapValor::TTipo::Lista ? "" : nome + "=");
      r += v.Tipo() == TSoapValor::TTipo::Texto || v.EhNulo() ? v.AsString()
                                                              : "{" + Membros(v) + "}";
    }
    return r;
  }
  static std::string Argumentos(const TChamadaSoap& pChamada) {
    return Membros(pChamada.Argumentos, 3);
  }

  // The log lines between "Inicio" and the final duration line.
  std::vector<std::string> Passos(int pTarefa) {
    std::vector<std::string> log = Log(pTarefa);
    std::erase_if(log, [](const std::string& l) {
      return l == "S|0|Inicio" || l.rfind("S|0|Fim, Duração de ", 0) == 0;
    });
    return log;
  }

  // Every place the password could leak to, the given texts included.
  std::string Expostos(int pTarefa, const std::string& pOutros = "") {
    const auto expostos = [this](const std::string& pOnde, const std::string& pTexto) {
      return plataforma.SegredosExpostos(pOnde, pTexto);
    };
    return SegredosNoLogENoTrace(pTarefa, expostos) + expostos("texto", pOutros);
  }

  TPlataformaSoapSimulada plataforma;
};
