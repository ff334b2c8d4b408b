#pragma once

// What the task-run benchmarks share: one headless task run of a
// program in a process of its own, timed, with its peak memory, and local copies of the
// server's databases for the embedded engine.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data/uDBConnectionParameter.h"
#include "support/uTestDatabase.h"

extern char** environ;

// Rows 1..N for "insert ... select" from five cross-joined digit tables (CriarDigitos first),
// without one statement per row.
inline void CriarDigitos(TTestDatabase& pDb) {
  pDb.Exec("create table DIGITOS (N integer)");
  for (int i = 0; i < 10; ++i) pDb.Exec("insert into DIGITOS values (" + std::to_string(i) + ")");
}
inline std::string Numeros(int pN) {
  return "(select a.n * 10000 + b.n * 1000 + c.n * 100 + d.n * 10 + e.n + 1 as n from DIGITOS a, "
         "DIGITOS b, DIGITOS c, DIGITOS d, DIGITOS e) s where s.n <= " +
         std::to_string(pN);
}

// N products with a unit pair, a manufacturer, a group and every fourth a promotion, each
// queued for store pLoja.
inline void PrepararProdutos(TTestDatabase& pErp, int pN, int pLoja) {
  CriarDigitos(pErp);
  pErp.Exec("insert into CADEMP (EMPNOME, CONTR_LOTE, EMPCGC, EMPCOD) values ('Bench', 'N', "
            "'12.345.678/0001-90', 1)");
  pErp.Exec("insert into CADUND (UNDCOD, UNDNOME, CASADEC, D1_ID) values ('UN', 'Unidade', 0, 1)");
  pErp.Exec("insert into CADUND (UNDCOD, UNDNOME, CASADEC, D1_ID) values ('CX', 'Caixa', 2, 2)");
  pErp.Exec("insert into CADFAB (FABCOD, FABNOME, C1_LOJA_ID) values (1, 'ACME', 'F-1')");
  pErp.Exec("insert into CADGRU (GRUCOD, GRUNOME, B9_LOJA_ID_STRING, NOTVENDA, B9_GRUWEB) values "
            "(1, 'G', 'G-1', 'N', 1)");
  pErp.Exec("insert into CADSUB (GRUCOD, SUBCOD, SUBNOME, F1_SUBWEB) values (1, 1, 'S', 1)");
  pErp.Exec("insert into CADPRO (PROCOD, PRONOME, INATIVO, B8_PROWEB, PROREF, PROUNI, PROUND2, "
            "QTDE_EMB, PRODISP, PROATU, PROTAB1, PROTAB2, PROFAB, PROGRU, PROSUB, BLOQVEN, "
            "B8_QTD_AGUARDA) select n, 'Produto ação ' || n, 'N', 1, 'R' || n, 'UN', 'CX', 12, 10, "
            "10, 1.5, 2.25, 1, 1, 1, 'N', 0 from " +
            Numeros(pN));
  pErp.Exec("insert into UP_LOJA_VIRTUAL (ID, TABELA, ACAO, VALOR_CHAVE, AN_AK_ID) select n, "
            "'CADPRO', 'A', n, " +
            std::to_string(pLoja) + " from " + Numeros(pN));
  pErp.Exec("insert into PRECO_PROMOCIONAL select n, 1.25, 10 from " + Numeros(pN) +
            " and mod(s.n, 4) = 0");
  pErp.Exec("create index UP_LOJA_TABELA on UP_LOJA_VIRTUAL (TABELA, AN_AK_ID)");
  pErp.Exec("create index UP_LOJA_CHAVE on UP_LOJA_VIRTUAL (VALOR_CHAVE)");
  pErp.Exec("create index PRECO_PROMO_PRO on PRECO_PROMOCIONAL (CJ_PROCOD)");
}

// Store 13 (Tray REST) at pUrl with the benchmarks' credentials, price table 1, full product
// records (operation 9) and operation 1's CONTEUDO_ENVIADO pConteudoEstoque; task 1 sends
// its products.
inline void PrepararLojaTray(TTestDatabase& pLoja, const std::string& pUrl,
                             const std::string& pConteudoEstoque = "1") {
  pLoja.Exec("insert into TAREFA (IDTAREFA, IDOPERACAO, IDLOJA, ATIVA, TIPOLOG) values "
             "(1, 9, 13, 'S', 2)");
  int id = 0;
  for (const auto& [nome, valor] : {std::pair<const char*, std::string>{"url", pUrl},
                                    {"consumer_key", "bench-key"},
                                    {"consumer_secret", "bench-secret"},
                                    {"code", "bench-code"}})
    pLoja.Exec("insert into PARAMETROS_LOJAS (PARID, IDLOJA, PARNAME, PARVALUE) values (" +
               std::to_string(++id) + ", 13, '" + nome + "', '" + valor + "')");
  pLoja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
             "(1, 'TABELA', '1', 9)");
  pLoja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
             "(2, 'CONTEUDO_ENVIADO', '" +
             pConteudoEstoque + "', 1)");
  pLoja.Exec("insert into PARAMETROS_OPERACAO (PARID, PARNAME, PARVALUE, IDOPERACAO) values "
             "(3, 'CONTEUDO_ENVIADO_PRODUTO', '1', 9)");
}

// The id the database gives its next transaction; reading it costs a transaction too.
inline int64_t ProximaTransacao(const TTestDatabase& pDb) {
  return ScalarOf(*pDb.Connect(), "select MON$NEXT_TRANSACTION from MON$DATABASE").AsInt64();
}

// The benchmark's arguments "[--async] [N ...]": the sizes given, else pPadrao.
inline std::vector<int> Tamanhos(int argc, char** argv, bool& pAssincrona,
                                 std::vector<int> pPadrao) {
  std::vector<int> tamanhos;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--async")
      pAssincrona = true;
    else
      tamanhos.push_back(std::stoi(argv[i]));
  }
  return tamanhos.empty() ? pPadrao : tamanhos;
}

struct TMedida {
  double Segundos = 0;
  long PicoKB = 0;
  double CpuSegundos = 0;  // user and system time of the program itself
  int Codigo = -1;
};

// "pPrograma TAREFA pTarefa" with the program folder pHome and no display.
inline TMedida RodarTarefa(const char* pPrograma, const std::filesystem::path& pHome, int pTarefa) {
  const std::string homeEnv = "VARNHOLT_HOME=" + pHome.string();
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    const std::string v(*e);
    if (v.rfind("VARNHOLT_HOME=", 0) != 0 && v.rfind("DISPLAY=", 0) != 0 &&
        v.rfind("WAYLAND_DISPLAY=", 0) != 0)
      env.push_back(*e);
  }
  env.push_back(const_cast<char*>(homeEnv.c_str()));
  env.push_back(nullptr);
  const std::string tarefa = std::to_string(pTarefa);
  char* argv[] = {const_cast<char*>(pPrograma), const_cast<char*>("TAREFA"),
                  const_cast<char*>(tarefa.c_str()), nullptr};
  TMedida m;
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, pPrograma, nullptr, nullptr, argv, env.data()) != 0) return m;
  int status = 0;
  rusage uso{};
  // The peak is read from the program's own VmHWM while it runs: wait4's ru_maxrss also
  // counts this process's memory, which the child's address space held before its exec.
  long pico = 0;
  const std::string estado = "/proc/" + std::to_string(pid) + "/status";
  while (wait4(pid, &status, WNOHANG, &uso) == 0) {
    std::ifstream f(estado);
    for (std::string linha; std::getline(f, linha);)
      if (linha.rfind("VmHWM:", 0) == 0) pico = std::max(pico, std::atol(linha.c_str() + 6));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  m.Segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  m.PicoKB = pico;
  m.CpuSegundos = uso.ru_utime.tv_sec + uso.ru_stime.tv_sec +
                  (uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
  m.Codigo = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

// The same in a program folder of its own, made for the run and removed after it, with
// pIni as its Connection.INI.
inline TMedida RodarTarefaComIni(const char* pPrograma, const std::string& pIni, int pTarefa) {
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("varnholt-bench-" + std::to_string(getpid()));
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  std::ofstream(home / "Connection.INI") << pIni;
  const TMedida m = RodarTarefa(pPrograma, home, pTarefa);
  std::filesystem::remove_all(home);
  return m;
}

// Whose Connection.INI names pErp and pLoja on the test server, followed by pIniExtra.
inline TMedida RodarTarefa(const char* pPrograma, const TTestDatabase& pErp,
                           const TTestDatabase& pLoja, int pTarefa,
                           const std::string& pIniExtra = {}) {
  std::ostringstream ini;
  WriteConnectionSections(ini, pErp, pLoja);
  ini << pIniExtra;
  return RodarTarefaComIni(pPrograma, ini.str(), pTarefa);
}

// The embedded engine's lock files apart from the server's; a run started later inherits
// them.
inline void TravasEmbarcadas() {
  const std::filesystem::path locks =
      std::filesystem::temp_directory_path() / "varnholt-bench-embedded-lock";
  std::filesystem::create_directories(locks);
  setenv("FIREBIRD_LOCK", locks.c_str(), 1);
}

// The arguments "[--async] [--embedded] [N ...]": the sizes given, else pPadrao; with
// --embedded the embedded engine's lock files are set apart (TravasEmbarcadas).
inline std::vector<int> Tamanhos(int argc, char** argv, bool& pAssincrona, bool& pEmbarcada,
                                 std::vector<int> pPadrao) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i)
    if (std::string(argv[i]) == "--embedded")
      pEmbarcada = true;
    else
      args.push_back(argv[i]);
  if (pEmbarcada) TravasEmbarcadas();
  return Tamanhos(static_cast<int>(args.size()), args.data(), pAssincrona, std::move(pPadrao));
}

// A local copy of a server database, for the embedded engine; removed with it.
class TCopiaLocal {
public:
  TCopiaLocal(const TTestDatabase& pDb, const std::string& pNome)
      : FPath(std::filesystem::temp_directory_path() /
              ("varnholt-bench-" + std::to_string(getpid()) + "-" + pNome + ".fdb")) {
    std::filesystem::remove(FPath);
    std::filesystem::copy_file(pDb.Path(), FPath);
  }
  ~TCopiaLocal() {
    std::error_code ec;
    std::filesystem::remove(FPath, ec);
  }
  const std::filesystem::path& Path() const { return FPath; }
  std::unique_ptr<TDBConnection> Connect() const {
    const TTestServer& s = TTestServer::Get();
    return std::make_unique<TDBConnection>(
        TDriver::DbExpress,
        MakeConnectionParameter(TTypeBase::tbFirebird, "", FPath.string(), s.User, s.Password));
  }

private:
  std::filesystem::path FPath;
};
