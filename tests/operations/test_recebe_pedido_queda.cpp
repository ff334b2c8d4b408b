// The order import killed (SIGKILL) at random moments and run again until the store offers
// nothing: every order ends up in the ERP exactly once, whole, booked once and reported.
// VARNHOLT_SEMENTE_QUEDA=<n> repeats a run's kill moments.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/uLvArquivoPedidos.h"
#include "support/uPedidosSinteticos.h"
#include "support/uProcessoTeste.h"
#include "uOperacaoFixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLoja = 10;  // reports every imported order, and every duplicate, to the store
constexpr int kPedidos = 1000;

class QuedaPedidoTest : public TOperacaoFixture {
protected:
  std::set<std::string> Relatados() {
    std::set<std::string> r;
    for (const TLinhaDiario& l : TLvArquivoPedidos::LerDiario(home.string()))
      if (l.Metodo == "MudarSituacaoPedido" && !l.Argumentos.empty()) r.insert(l.Argumentos[0]);
    return r;
  }
  // NumSite of the orders in PEDRES.
  std::set<std::string> Gravados() {
    std::set<std::string> r;
    ICommandPtr cmd = erpConn->CreateCommand();
    cmd->SetCommandText("select B5_LOJAVIRTUAL_NUMERO from PEDRES");
    for (const auto& row : cmd->ExecuteReader().Rows) r.insert(NumSite[row[0].AsString()]);
    return r;
  }
  int64_t Gerador() {
    return ScalarOf(*erpConn, "select gen_id(GEN_PEDRESNUM, 0) from rdb$database").AsInt64();
  }
  int64_t LinhasEntre(int64_t pDe, int64_t pAte) {
    return ScalarOf(*erpConn, "select count(*) from PEDRES where PEDNUM > " + std::to_string(pDe) +
                                  " and PEDNUM <= " + std::to_string(pAte))
        .AsInt64();
  }
  // The store's orders and the program's Connection.INI.
  TPedidosSinteticos Preparar(const TOpcoesPedidosSinteticos& pOpcoes) {
    TPedidosSinteticos esperado = GerarPedidosSinteticos(erp, loja, home, pOpcoes);
    IDTarefa = esperado.IDTarefa;
    for (const TPedidoSintetico& p : esperado.Pedidos)
      NumSite[p.NumeroDoPedidoNaLoja] = std::to_string(p.NumSite);
    std::ofstream ini(home / "Connection.INI");
    ini << "[CEP]\nENDERECO_HTTP=http://127.0.0.1:9/\nENDERECO_HTTPS=http://127.0.0.1:9/\n";
    WriteConnectionSections(ini, erp, loja);
    return esperado;
  }
  std::unique_ptr<TProcessoTeste> Iniciar() {
    return std::make_unique<TProcessoTeste>(
        VARNHOLT_PEDIDO_WORKER, std::vector<std::string>{"TAREFA", std::to_string(IDTarefa)},
        std::vector<std::string>{"VARNHOLT_HOME=" + home.string()});
  }

  int IDTarefa = 0;
  std::map<std::string, std::string> NumSite;  // store identifier -> NumSite
};

TEST_F(QuedaPedidoTest, EveryOrderIsImportedExactlyOnceThroughKills) {
  uint32_t semente = std::random_device{}();
  if (const char* s = std::getenv("VARNHOLT_SEMENTE_QUEDA")) semente = uint32_t(std::stoul(s));
  std::cout << "VARNHOLT_SEMENTE_QUEDA=" << semente << std::endl;
  RecordProperty("semente", std::to_string(semente));
  std::mt19937 sorte(semente);

  TOpcoesPedidosSinteticos opcoes;
  opcoes.IDLoja = kLoja;
  opcoes.Pedidos = kPedidos;
  opcoes.ItensMinimo = 1;
  opcoes.ItensMaximo = 5;
  opcoes.Semente = semente;
  const TPedidosSinteticos esperado = Preparar(opcoes);
  // The tax command notes each order number it is started for.
  const fs::path script = home / "impostos.sh";
  Gravar(script,
         "#!/bin/sh\nprintf '%s\\n' \"$4\" >> \"" + (home / "impostos.txt").string() + "\"\n");
  chmod(script.c_str(), 0755);
  Parametro(2, "CMDVORN", script.string());

  // The first run measures the pace; then each run is killed at a random moment of what the
  // rest of a whole run would take, until a kill has landed inside an order's transaction and one
  // between a commit and its report.
  double porPedido = 0;  // seconds an order takes, measured by the first run
  bool dentroDaTransacao = false, antesDoRelato = false;
  int mortes = 0;
  for (int tentativa = 0; tentativa < 100 && !(dentroDaTransacao && antesDoRelato); ++tentativa) {
    const size_t relatadosAntes = Relatados().size();
    const size_t faltam = kPedidos - relatadosAntes;
    if (faltam == 0) break;
    const int64_t geradorAntes = Gerador();
    auto processo = Iniciar();
    const auto inicio = Clock::now();
    if (porPedido == 0) {
      while (Relatados().size() < relatadosAntes + 20 && processo->Vivo())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      porPedido = std::chrono::duration<double>(Clock::now() - inicio).count() / 20.0;
    }
    // Short runs, so that many kills land at random points of an order's cycle; a run is
    // killed at the latest when it has done half of what is left, never letting it finish.
    std::uniform_real_distribution<double> momento(0, porPedido *
                                                          double(std::min<size_t>(faltam, 60)));
    const auto alvo = inicio + std::chrono::duration<double>(momento(sorte));
    while (Clock::now() < alvo && processo->Vivo() &&
           Relatados().size() < relatadosAntes + faltam / 2)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!processo->Vivo()) {
      processo->Aguardar();
      continue;
    }
    kill(processo->Pid(), SIGKILL);
    const TProcessoTeste::TFim fim = processo->Aguardar();
    if (!fim.PorSinal) continue;
    ++mortes;
    // A number taken and no row: the kill fell inside an order's transaction.
    const int64_t geradorDepois = Gerador();
    if (LinhasEntre(geradorAntes, geradorDepois) < geradorDepois - geradorAntes)
      dentroDaTransacao = true;
    // An order in the ERP the store has not heard of: between a commit and its report.
    const std::set<std::string> relatados = Relatados();
    for (const std::string& s : Gravados())
      if (!relatados.count(s)) antesDoRelato = true;
  }
  std::cout << mortes << " kills" << std::endl;
  EXPECT_TRUE(dentroDaTransacao && antesDoRelato)
      << "seed " << semente << ": " << mortes << " kills, inside a transaction "
      << dentroDaTransacao << ", between a commit and its report " << antesDoRelato;

  // Then to the end: runs until the store offers nothing.
  for (int vez = 0; vez < 5 && Relatados().size() < size_t(kPedidos); ++vez) {
    auto processo = Iniciar();
    const TProcessoTeste::TFim fim = processo->Aguardar();
    ASSERT_FALSE(fim.PorSinal) << "seed " << semente << "\n" << fim.Saida;
    ASSERT_EQ(fim.Codigo, 0) << "seed " << semente << "\n" << fim.Saida;
  }

  const std::vector<std::string> diferencas = DiferencasDaImportacao(*erpConn, esperado);
  EXPECT_TRUE(diferencas.empty()) << "seed " << semente << ", first of " << diferencas.size()
                                  << ": " << (diferencas.empty() ? "" : diferencas[0]);
  EXPECT_EQ(Relatados().size(), size_t(kPedidos)) << "seed " << semente;
  // The tax command at most once per ERP order (a kill may have cost one its command).
  std::map<std::string, int> impostos;
  std::ifstream in(home / "impostos.txt");
  for (std::string l; std::getline(in, l);) ++impostos[l];
  for (const auto& [pedNum, vezes] : impostos)
    EXPECT_EQ(vezes, 1) << "seed " << semente << ": order " << pedNum;
  EXPECT_GE(impostos.size(), size_t(kPedidos) - size_t(mortes)) << "seed " << semente;
}

// A store's first import killed (SIGKILL) at each step of making the import lock's table
// and taking the lock, the run stopped there by the worker, and the next run imports every
// order. A table left without its columns (as an engine killed while it built the table
// leaves it) is repaired, also when that repair is killed in turn.
struct TQuedaBloqueio {
  const char* Etapa;  // "" : no kill
  bool MeiaTabela;    // the run finds the table half made
};

class QuedaBloqueioTest : public QuedaPedidoTest,
                          public ::testing::WithParamInterface<TQuedaBloqueio> {};

TEST_P(QuedaBloqueioTest, TheNextRunImportsEveryOrder) {
  const TQuedaBloqueio caso = GetParam();
  TOpcoesPedidosSinteticos opcoes;
  opcoes.IDLoja = kLoja;
  opcoes.Pedidos = 3;
  opcoes.Semente = 76;
  const TPedidosSinteticos esperado = Preparar(opcoes);
  // A first import: no lock table yet.
  loja.Exec("drop table IMPORTACAO_PEDIDOS");
  if (caso.MeiaTabela) loja.Exec("create table IMPORTACAO_PEDIDOS (IDLOJA integer)");

  if (*caso.Etapa) {
    const fs::path pausa = home / "pausa.txt";
    TProcessoTeste processo(
        VARNHOLT_PEDIDO_WORKER, {"TAREFA", std::to_string(IDTarefa)},
        {"VARNHOLT_HOME=" + home.string(), std::string("VARNHOLT_PAUSA_BLOQUEIO=") + caso.Etapa});
    for (int i = 0; i < 12000 && !fs::exists(pausa) && processo.Vivo(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(pausa)) << "the run never reached " << caso.Etapa;
    kill(processo.Pid(), SIGKILL);
    const TProcessoTeste::TFim fim = processo.Aguardar();
    ASSERT_TRUE(fim.PorSinal) << fim.Saida;
    EXPECT_TRUE(Gravados().empty()) << "killed before any order";
  }

  auto processo = Iniciar();
  const TProcessoTeste::TFim fim = processo->Aguardar();
  ASSERT_FALSE(fim.PorSinal) << fim.Saida;
  EXPECT_EQ(fim.Codigo, 0) << fim.Saida;
  const std::vector<std::string> diferencas = DiferencasDaImportacao(*erpConn, esperado);
  EXPECT_TRUE(diferencas.empty()) << diferencas.size() << ": "
                                  << (diferencas.empty() ? "" : diferencas[0]);
  EXPECT_EQ(Relatados().size(), size_t(3));
  // The table whole: its columns and its key.
  EXPECT_EQ(ScalarOf(*lojaConn, "select count(*) from IMPORTACAO_PEDIDOS where IDLOJA = " +
                                    std::to_string(kLoja) + " and IDTAREFA is null")
                .AsInt64(),
            1);
  EXPECT_THROW(
      loja.Exec("insert into IMPORTACAO_PEDIDOS (IDLOJA) values (" + std::to_string(kLoja) + ")"),
      std::exception);
}

INSTANTIATE_TEST_SUITE_P(
    Etapas, QuedaBloqueioTest,
    ::testing::Values(TQuedaBloqueio{"criar tabela", false}, TQuedaBloqueio{"tabela criada", false},
                      TQuedaBloqueio{"linha inserida", false},
                      TQuedaBloqueio{"bloqueio tomado", false}, TQuedaBloqueio{"", true},
                      TQuedaBloqueio{"criar tabela", true}, TQuedaBloqueio{"reparo", true}),
    [](const ::testing::TestParamInfo<TQuedaBloqueio>& p) {
      std::string nome = *p.param.Etapa ? p.param.Etapa : "sem queda";
      for (char& c : nome)
        if (c == ' ') c = '_';
      return nome + (p.param.MeiaTabela ? "_meia_tabela" : "");
    });

// The lock's table made by an embedded engine killed (SIGKILL) at moments spread over the
// statement that creates it, on a fresh database each time: the engine may leave pages of
// the table behind, and the next run makes the table whole all the same.
TEST(QuedaTabelaDeBloqueio, AnEngineKilledWhileItMakesTheTableLeavesARunThatSucceeds) {
  const auto etapas = [](const TTestDatabase& pBanco) {
    std::vector<std::string> r;
    std::ifstream in(pBanco.Path() + ".etapas");
    for (std::string l; std::getline(in, l);) r.push_back(l);
    return r;
  };
  const auto tem = [](const std::vector<std::string>& pEtapas, const std::string& pEtapa) {
    return std::find(pEtapas.begin(), pEtapas.end(), pEtapa) != pEtapas.end();
  };
  const auto iniciar = [](const TTestDatabase& pBanco) {
    return std::make_unique<TProcessoTeste>(
        VARNHOLT_PEDIDO_WORKER, std::vector<std::string>{"BLOQUEIO", pBanco.Path(), "10"},
        std::vector<std::string>{});
  };
  // Waits for a step of a running worker; the moment it was seen.
  const auto aguardar = [&](const TTestDatabase& pBanco, TProcessoTeste& pProcesso,
                            const std::string& pEtapa) {
    while (!tem(etapas(pBanco), pEtapa) && pProcesso.Vivo())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Clock::now();
  };

  // How long the creation takes, from a run left alone.
  double duracao = 0;
  {
    TTestDatabase banco("UTF8", /*pEmbedded=*/true);
    auto processo = iniciar(banco);
    const auto inicio = aguardar(banco, *processo, "criar tabela");
    duracao =
        std::chrono::duration<double>(aguardar(banco, *processo, "tabela criada") - inicio).count();
    const TProcessoTeste::TFim fim = processo->Aguardar();
    ASSERT_EQ(fim.Codigo, 0) << fim.Saida;
    fs::remove(banco.Path() + ".etapas");
  }
  int reparos = 0;
  for (const double fracao : {0.1, 0.25, 0.4, 0.55, 0.7, 0.85, 1.0}) {
    SCOPED_TRACE("killed at " + std::to_string(fracao) + " of " + std::to_string(duracao) + " s");
    TTestDatabase banco("UTF8", /*pEmbedded=*/true);
    {
      auto processo = iniciar(banco);
      const auto inicio = aguardar(banco, *processo, "criar tabela");
      std::this_thread::sleep_until(inicio + std::chrono::duration<double>(fracao * duracao));
      kill(processo->Pid(), SIGKILL);
      processo->Aguardar();
    }
    fs::remove(banco.Path() + ".etapas");
    auto processo = iniciar(banco);
    const TProcessoTeste::TFim fim = processo->Aguardar();
    EXPECT_EQ(fim.Codigo, 0) << fim.Saida;
    if (tem(etapas(banco), "reparo")) ++reparos;
    fs::remove(banco.Path() + ".etapas");
    auto conn = banco.Connect();
    EXPECT_EQ(
        ScalarOf(*conn, "select count(*) from IMPORTACAO_PEDIDOS where IDLOJA = 10").AsInt64(), 1);
    EXPECT_THROW(banco.Exec("insert into IMPORTACAO_PEDIDOS (IDLOJA) values (10)"), std::exception);
  }
  std::cout << reparos << " of 7 reruns repaired a half-made table" << std::endl;
}

// Two first imports of one store at once, each in a process of its own, on a database that
// has no lock table yet, or one a killed engine left half made (listed without its columns):
// both end well (each takes the lock in turn, or one is told another run is importing, never
// the database's error about a table the other is making), and the table is whole, with the
// store's row.
TEST(QuedaTabelaDeBloqueio, TwoFirstImportsAtOnceBothEndWell) {
  const TTestServer& servidor = TTestServer::Get();
  int recusas = 0;
  for (int rodada = 0; rodada < 16; ++rodada) {
    const bool meiaTabela = rodada % 2 == 1;
    SCOPED_TRACE("round " + std::to_string(rodada) + (meiaTabela ? ", half-made table" : ""));
    TTestDatabase banco("UTF8");
    if (meiaTabela) banco.Exec("create table IMPORTACAO_PEDIDOS (IDLOJA integer)");
    const auto iniciar = [&] {
      return std::make_unique<TProcessoTeste>(
          VARNHOLT_PEDIDO_WORKER,
          std::vector<std::string>{"BLOQUEIO", banco.Path(), "10", banco.Host(), servidor.User,
                                   servidor.Password},
          std::vector<std::string>{});
    };
    auto primeiro = iniciar();
    auto segundo = iniciar();
    for (auto* processo : {primeiro.get(), segundo.get()}) {
      const TProcessoTeste::TFim fim = processo->Aguardar();
      ASSERT_FALSE(fim.PorSinal) << fim.Saida;
      if (fim.Codigo != 0) {
        ++recusas;
        EXPECT_NE(fim.Saida.find("Outra execução está importando os pedidos da loja 10"),
                  std::string::npos)
            << fim.Saida;
      }
    }
    fs::remove(banco.Path() + ".etapas");
    auto conn = banco.Connect();
    EXPECT_EQ(
        ScalarOf(*conn, "select count(*) from IMPORTACAO_PEDIDOS where IDLOJA = 10").AsInt64(), 1);
    EXPECT_EQ(ScalarOf(*conn, "select count(*) from IMPORTACAO_PEDIDOS where IDTAREFA is not null")
                  .AsInt64(),
              0);
  }
  std::cout << recusas << " of 32 runs were told another run is importing" << std::endl;
}

}  // namespace
