// The headless program and the window program it starts: a headless run loads no Qt.
#include <elf.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/uDBCommand.h"
#include "support/uProcessoTeste.h"
#include "support/uTestDatabase.h"

namespace {

namespace fs = std::filesystem;

// The libraries a 64-bit ELF program names as needed (DT_NEEDED), from its dynamic section;
// only the headers and the two sections are read.
std::vector<std::string> Necessarias(const std::string& pPrograma) {
  std::ifstream in(pPrograma, std::ios::binary);
  const auto ler = [&in](uint64_t pOnde, void* pPara, size_t pQuanto) {
    in.seekg(std::streamoff(pOnde));
    return bool(in.read(static_cast<char*>(pPara), std::streamsize(pQuanto)));
  };
  std::vector<std::string> nomes;
  Elf64_Ehdr cabecalho;
  if (!ler(0, &cabecalho, sizeof cabecalho) ||
      std::memcmp(cabecalho.e_ident, ELFMAG, SELFMAG) != 0 ||
      cabecalho.e_ident[EI_CLASS] != ELFCLASS64)
    return nomes;
  const auto secao = [&](size_t pIndice, Elf64_Shdr& pSecao) {
    return pIndice < cabecalho.e_shnum &&
           ler(cabecalho.e_shoff + pIndice * sizeof pSecao, &pSecao, sizeof pSecao);
  };
  Elf64_Shdr dinamica, textos;
  for (size_t i = 0; secao(i, dinamica); ++i) {
    if (dinamica.sh_type != SHT_DYNAMIC || !secao(dinamica.sh_link, textos)) continue;
    std::vector<Elf64_Dyn> entradas(dinamica.sh_size / sizeof(Elf64_Dyn));
    std::string texto(textos.sh_size, '\0');
    if (!ler(dinamica.sh_offset, entradas.data(), entradas.size() * sizeof(Elf64_Dyn)) ||
        !ler(textos.sh_offset, texto.data(), texto.size()))
      continue;
    for (const Elf64_Dyn& e : entradas) {
      if (e.d_tag == DT_NULL) break;
      if (e.d_tag == DT_NEEDED && e.d_un.d_val < texto.size())
        nomes.emplace_back(texto.c_str() + e.d_un.d_val);
    }
  }
  return nomes;
}

bool NomeiaQt(const std::vector<std::string>& pNomes) {
  for (const std::string& n : pNomes)
    if (n.rfind("libQt", 0) == 0) return true;
  return false;
}

class SemQt : public ::testing::Test {
protected:
  void SetUp() override {
    home = fs::temp_directory_path() /
           ("varnholt-semqt-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    fs::create_directories(home);
    std::ofstream ini(home / "Connection.INI");
    WriteConnectionSections(ini, erp, loja);
    // Operation 30 builds no operation: the run is the start-up and the task's log.
    loja.Exec("insert into TAREFA (IDTAREFA, TIPOLOG, ATIVA, IDOPERACAO, IDLOJA) values (8, 2, "
              "'S', 30, 0)");
  }
  void TearDown() override { fs::remove_all(home); }

  std::vector<std::string> Ambiente(std::vector<std::string> pMais) const {
    pMais.push_back("VARNHOLT_HOME=" + home.string());
    return pMais;
  }

  size_t Fins() const {
    return size_t(ScalarOf(*loja.Connect(),
                           "select count(*) from LOGTAREFA where IDTAREFA = 8 and OK = 'S' and "
                           "MENSAGEM starting with 'Fim, Duração de '")
                      .AsInteger());
  }

  fs::path home;
  TTestDatabase erp{TTestSchema::Erp}, loja{TTestSchema::Integration};
};

// The headless program needs no Qt library; the window program does, which shows that the
// dynamic section was read at all.
TEST(SemQtPrograma, OnlyTheWindowProgramNeedsQt) {
  const std::vector<std::string> headless = Necessarias(VARNHOLT_EXE);
  const std::vector<std::string> janela = Necessarias(VARNHOLT_JANELA_EXE);
  ASSERT_FALSE(headless.empty());
  EXPECT_FALSE(NomeiaQt(headless)) << ::testing::PrintToString(headless);
  EXPECT_TRUE(NomeiaQt(janela)) << ::testing::PrintToString(janela);
}

// What the dynamic loader reports while the task runs to its end: the headless program loads
// no Qt library, not even by a later dlopen; the window program, given "TAREFA", still runs
// the task headless, with Qt loaded. Neither loads libcurl for a task that goes nowhere on
// the network: the clients load it when they are first made.
TEST_F(SemQt, AHeadlessRunLoadsNoQt) {
  const struct {
    const char* Programa;
    bool Qt;
  } casos[] = {{VARNHOLT_EXE, false}, {VARNHOLT_JANELA_EXE, true}};
  size_t fins = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Programa);
    TProcessoTeste p(c.Programa, {"TAREFA", "8"}, Ambiente({"LD_DEBUG=libs"}));
    const TProcessoTeste::TFim fim = p.Aguardar();
    ASSERT_FALSE(fim.PorSinal) << "signal " << fim.Sinal << "\n" << fim.Saida;
    EXPECT_EQ(fim.Codigo, 0) << fim.Saida;
    EXPECT_NE(fim.Saida.find("calling init:"), std::string::npos) << "no loader report";
    EXPECT_EQ(fim.Saida.find("libQt6") != std::string::npos, c.Qt);
    EXPECT_EQ(fim.Saida.find("libcurl"), std::string::npos);
    EXPECT_EQ(Fins(), ++fins);
  }
}

// The window program is looked for next to the running program only: where it is missing or
// cannot be run, the program says which file and why, and ends with a failure.
TEST_F(SemQt, AWindowProgramThatCannotStartIsReported) {
  const fs::path pasta = home / "bin";
  fs::create_directories(pasta);
  fs::copy_file(VARNHOLT_EXE, pasta / "varnholt");
  const std::string janela = (pasta / "varnholt-janela").string();
  const struct {
    const char* Nome;
    bool Arquivo;  // a varnholt-janela that is no program (not executable)
    int Erro;
  } casos[] = {{"missing", false, ENOENT}, {"not executable", true, EACCES}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    if (c.Arquivo) {
      std::ofstream(janela) << "#!/bin/sh\necho started\n";
      fs::permissions(janela, fs::perms::owner_read | fs::perms::owner_write);
    }
    for (const std::vector<std::string>& argumentos :
         {std::vector<std::string>{}, std::vector<std::string>{"REST"}}) {
      TProcessoTeste p((pasta / "varnholt").string(), argumentos,
                       Ambiente({"QT_QPA_PLATFORM=offscreen"}));
      const TProcessoTeste::TFim fim = p.Aguardar();
      ASSERT_FALSE(fim.PorSinal) << "signal " << fim.Sinal << "\n" << fim.Saida;
      EXPECT_EQ(fim.Codigo, 1) << fim.Saida;
      EXPECT_EQ(fim.Saida, "varnholt: Não foi possível abrir a janela (" + janela +
                               "): " + std::strerror(c.Erro) + "\n");
    }
  }
  // The headless run needs no window program.
  TProcessoTeste p((pasta / "varnholt").string(), {"TAREFA", "8"}, Ambiente({}));
  const TProcessoTeste::TFim fim = p.Aguardar();
  EXPECT_EQ(fim.Codigo, 0) << fim.Saida;
  EXPECT_EQ(fim.Saida, "");
  EXPECT_EQ(Fins(), 1u);
}

// The window program on its own answers a window command line without a display as the
// program does.
TEST_F(SemQt, TheWindowProgramAloneNeedsADisplay) {
  TProcessoTeste p(VARNHOLT_JANELA_EXE, {"REST"}, Ambiente({}));
  const TProcessoTeste::TFim fim = p.Aguardar();
  EXPECT_EQ(fim.Codigo, 1) << fim.Saida;
  EXPECT_NE(fim.Saida.find("varnholt TAREFA <id>"), std::string::npos) << fim.Saida;
}

}  // namespace
