// The program as a real process with no display, and stopped by signals.
#include <signal.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "data/uDBCommand.h"
#include "support/uProcessoTeste.h"
#include "support/uTestDatabase.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* ComoRodarSemJanela = "varnholt TAREFA <id>";

class SemTela : public ::testing::Test {
protected:
  void SetUp() override {
    home = fs::temp_directory_path() /
           ("varnholt-semtela-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    fs::create_directories(home);
    std::ofstream ini(home / "Connection.INI");
    WriteConnectionSections(ini, erp, loja);
    loja.Exec("insert into TAREFA (IDTAREFA, TIPOLOG) values (7, 2)");
  }
  void TearDown() override { fs::remove_all(home); }

  std::vector<std::string> Ambiente(std::vector<std::string> pMais) const {
    pMais.push_back("VARNHOLT_HOME=" + home.string());
    return pMais;
  }

  fs::path home;
  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
};

// Without a display a window cannot open: the program says so, names the headless run and
// ends by itself, touching no database; a headless run needs none.
TEST_F(SemTela, AWindowWithoutADisplayEndsWithAMessage) {
  struct TCaso {
    const char* Nome;
    std::vector<std::string> Argumentos;
    std::vector<std::string> Ambiente;
    int Codigo;
    bool Mensagem;
  } casos[] = {
      {"janela", {}, {}, 1, true},
      {"REST", {"REST"}, {}, 1, true},
      {"TAREFA mal escrito", {"TAREF", "7"}, {}, 1, true},
      {"xcb sem DISPLAY", {}, {"QT_QPA_PLATFORM=xcb"}, 1, true},
      {"wayland sem WAYLAND_DISPLAY", {"REST"}, {"QT_QPA_PLATFORM=wayland"}, 1, true},
      {"TAREFA", {"tarefa", "7"}, {}, 0, false},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    TProcessoTeste p(VARNHOLT_EXE, c.Argumentos, Ambiente(c.Ambiente));
    const TProcessoTeste::TFim fim = p.Aguardar();
    ASSERT_FALSE(fim.PorSinal) << "signal " << fim.Sinal << (fim.Core ? " (core)" : "") << "\n"
                               << fim.Saida;
    EXPECT_EQ(fim.Codigo, c.Codigo) << fim.Saida;
    EXPECT_EQ(fim.Saida.find(ComoRodarSemJanela) != std::string::npos, c.Mensagem) << fim.Saida;
    if (c.Mensagem) {
      EXPECT_EQ(fim.Saida.find("Qt"), std::string::npos) << "Qt never started: " << fim.Saida;
    }
  }
  // Only the headless run logged anything.
  EXPECT_EQ(
      ScalarOf(*loja.Connect(),
               "select list(MENSAGEM, '|') from (select MENSAGEM from LOGTAREFA order by IDLOG)")
          .AsString(),
      "Inicio|Tarefa inativa");
}

// A stop signal closes the window (offscreen here) and the program ends by itself with
// 128 + the signal's number, saying why, wherever in the start-up the signal came.
TEST_F(SemTela, AStopSignalEndsTheWindowedRun) {
  for (const int sinal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sinal);
    TProcessoTeste p(VARNHOLT_EXE, {}, Ambiente({"QT_QPA_PLATFORM=offscreen"}));
    ASSERT_TRUE(p.AguardarSinaisBloqueados());
    kill(p.Pid(), sinal);
    const TProcessoTeste::TFim fim = p.Aguardar();
    ASSERT_FALSE(fim.PorSinal) << "signal " << fim.Sinal << (fim.Core ? " (core)" : "") << "\n"
                               << fim.Saida;
    EXPECT_EQ(fim.Codigo, 128 + sinal) << fim.Saida;
    EXPECT_NE(fim.Saida.find("Execução interrompida pelo sinal SIG"), std::string::npos)
        << fim.Saida;
  }
}

}  // namespace
