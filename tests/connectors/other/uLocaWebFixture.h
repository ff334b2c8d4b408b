#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "connectors/other/uLvLocaWebFTP.h"
#include "connectors/uILojaVirtual.h"
#include "support/uTarefaLojaFixture.h"
#include "tasks/uRegistrosTarefa.h"

inline std::string EnvLocaWeb(const char* pNome) {
  const char* v = std::getenv(pNome);
  return v ? v : "";
}

// Store 11 on the local test FTP server: a folder of the test's own on the server (PATH)
// with the shop's three exchange folders, the store's parameters (names in mixed case), the
// trace on, and task 50 (operation 1) for the connector's log lines in process.
class TLocaWebFixture : public TTarefaLojaFixture {
protected:
  static constexpr int TAREFA = 50;

  TLocaWebFixture() : TTarefaLojaFixture(11, "varnholt-locaweb-") {}

  void SetUp() override {
    TTarefaLojaFixture::SetUp();
    if (EnvLocaWeb("VARNHOLT_TEST_FTP_HOST").empty()) FAIL() << "no test FTP server: source env.sh";
    std::string nome = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(nome.begin(), nome.end(), '/', '_');
    pasta = "lw" + std::to_string(getpid()) + "_" + nome;
    remota = std::filesystem::path(EnvLocaWeb("VARNHOLT_TEST_FTP_DIR")) / pasta;
    std::filesystem::remove_all(remota);
    for (const char* sub : {"imp_estoque", "imp_produtos", "exp_pedidos"})
      std::filesystem::create_directories(remota / sub);
    Senha = EnvLocaWeb("VARNHOLT_TEST_FTP_PASSWORD");
    ParametroLoja("Host", EnvLocaWeb("VARNHOLT_TEST_FTP_HOST"));
    ParametroLoja("username", EnvLocaWeb("VARNHOLT_TEST_FTP_USER"));
    ParametroLoja("Password", Senha);
    ParametroLoja("port", EnvLocaWeb("VARNHOLT_TEST_FTP_PORT"));
    ParametroLoja("PATH", pasta);
    std::ofstream(home / "Debug.txt").close();
    Tarefa(TAREFA, 1);
  }
  void TearDown() override {
    for (const auto& p : FImutaveis) Chattr("-i", p);
    for (const auto& p : FSemEscrita)
      std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(remota);
    TTarefaLojaFixture::TearDown();
  }

  // The connector as a run builds it, by the store's registry entry.
  ILojaVirtualPtr Conector() {
    return RegistroLojasVirtuais().Buscar(Loja)->Cria(*lojaConn, *erpConn);
  }
  TLvLocaWebFTP& LocaWeb(const ILojaVirtualPtr& pConector) {
    return dynamic_cast<TLvLocaWebFTP&>(*pConector);
  }

  void TrocarParametro(const std::string& pNome, const std::string& pValor) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("update PARAMETROS_LOJAS set PARVALUE = :V where upper(PARNAME) = :N");
    cmd->SetParam("V", pValor);
    cmd->SetParam("N", UpperAsciiTeste(pNome));
    cmd->ExecuteCommand();
  }
  void ApagarParametro(const std::string& pNome) {
    ICommandPtr cmd = lojaConn->CreateCommand();
    cmd->SetCommandText("delete from PARAMETROS_LOJAS where upper(PARNAME) = :N");
    cmd->SetParam("N", UpperAsciiTeste(pNome));
    cmd->ExecuteCommand();
  }

  static std::string Ler(const std::filesystem::path& pArquivo) {
    std::ifstream in(pArquivo, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Gravar(const std::filesystem::path& pArquivo, const std::string& pBytes) {
    std::filesystem::create_directories(pArquivo.parent_path());
    std::ofstream(pArquivo, std::ios::binary) << pBytes;
  }

  // A folder of the server that the server cannot write into: read-only for a plain user,
  // and immutable for root (whom modes do not stop).
  void SemEscrita(const std::filesystem::path& pPasta) {
    namespace fs = std::filesystem;
    fs::permissions(pPasta, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    FSemEscrita.push_back(pPasta);
    if (geteuid() == 0) {
      Chattr("+i", pPasta);
      FImutaveis.push_back(pPasta);
    }
    const fs::path sonda = pPasta / ".sonda";
    const bool gravou = static_cast<bool>(std::ofstream(sonda));
    if (gravou) fs::remove(sonda);
    ASSERT_FALSE(gravou) << "could not make " << pPasta << " read-only";
  }

  // What the password could leak to: every log row, its attachment, the trace.
  std::string SenhaExposta(int pTarefa) { return SenhaExposta(pTarefa, Senha); }
  std::string SenhaExposta(int pTarefa, const std::string& pSenha) {
    return SegredosNoLogENoTrace(pTarefa, [&](const std::string& pOnde, const std::string& t) {
      return t.find(pSenha) == std::string::npos ? std::string() : pOnde + ": " + t + "\n";
    });
  }

  std::string pasta, Senha;
  std::filesystem::path remota;

private:
  static std::string UpperAsciiTeste(std::string p) {
    for (char& c : p)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return p;
  }
  static void Chattr(const char* pOpcao, const std::filesystem::path& pPasta) {
    const std::string cmd = std::string("chattr ") + pOpcao + " '" + pPasta.string() + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
  }
  std::vector<std::filesystem::path> FImutaveis, FSemEscrita;
};
