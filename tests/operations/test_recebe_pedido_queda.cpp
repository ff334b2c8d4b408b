// The order import killed (SIGKILL) at random moments and run again until the store offers
// nothing: every order ends up in the ERP exactly once, whole, booked once and reported.
// VARNHOLT_SEMENTE_QUEDA=<n> repeats a run's kill moments.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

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
  const TPedidosSinteticos esperado = GerarPedidosSinteticos(erp, loja, home, opcoes);
  IDTarefa = esperado.IDTarefa;
  for (const TPedidoSintetico& p : esperado.Pedidos)
    NumSite[p.NumeroDoPedidoNaLoja] = std::to_string(p.NumSite);
  {
    std::ofstream ini(home / "Connection.INI");
    ini << "[CEP]\nENDERECO_HTTP=http://127.0.0.1:9/\nENDERECO_HTTPS=http://127.0.0.1:9/\n";
    WriteConnectionSections(ini, erp, loja);
  }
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

}  // namespace
