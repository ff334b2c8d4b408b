#pragma once

// The program as a real process of its own, for the tests that signal it or run it without
// a display: its environment is the test's without any display setting, plus the given
// variables; its standard output and error are read together.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class TProcessoTeste {
public:
  struct TFim {
    bool PorSinal = false;  // died of a signal (then Sinal and Core say which and how)
    int Sinal = 0;
    bool Core = false;
    int Codigo = -1;  // the exit code when it ended by itself
    std::string Saida;
  };

  TProcessoTeste(const std::string& pPrograma, const std::vector<std::string>& pArgumentos,
                 const std::vector<std::string>& pAmbiente) {
    for (char** e = environ; *e; ++e) {
      const std::string v(*e);
      bool fora = false;
      for (const char* nome :
           {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "VARNHOLT_HOME="})
        fora = fora || v.rfind(nome, 0) == 0;
      if (!fora) FAmbiente.push_back(v);
    }
    FAmbiente.insert(FAmbiente.end(), pAmbiente.begin(), pAmbiente.end());
    std::vector<char*> env, argv{const_cast<char*>(pPrograma.c_str())};
    for (std::string& v : FAmbiente) env.push_back(v.data());
    env.push_back(nullptr);
    std::vector<std::string> args = pArgumentos;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&acoes, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&acoes, fds[0]);
    if (posix_spawn(&FPid, pPrograma.c_str(), &acoes, nullptr, argv.data(), env.data()) != 0)
      FPid = -1;
    posix_spawn_file_actions_destroy(&acoes);
    close(fds[1]);
    FSaida = fds[0];
  }
  ~TProcessoTeste() {
    std::lock_guard lock(FEspera);
    if (FPid > 0 && !FTerminou) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    if (FSaida >= 0) close(FSaida);
  }
  TProcessoTeste(const TProcessoTeste&) = delete;
  TProcessoTeste& operator=(const TProcessoTeste&) = delete;

  pid_t Pid() const { return FPid; }

  // Running, not yet ended (a process that ended stays a zombie until Aguardar).
  bool Vivo() const {
    std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
    std::string linha;
    while (std::getline(status, linha))
      if (linha.rfind("State:", 0) == 0) return linha.find('Z') == std::string::npos;
    return false;
  }

  // Waits until the process blocks SIGTERM (it does so first thing in main), so that a
  // signal sent after this is its to take. False when it ended first or never did.
  bool AguardarSinaisBloqueados() const {
    for (int i = 0; i < 6000; ++i) {
      std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
      std::string linha;
      bool vivo = false;
      while (std::getline(status, linha)) {
        if (linha.rfind("State:", 0) == 0) vivo = linha.find('Z') == std::string::npos;
        if (linha.rfind("SigBlk:", 0) == 0 && vivo) {
          const unsigned long long mascara = std::stoull(linha.substr(7), nullptr, 16);
          if (mascara & (1ULL << (SIGTERM - 1))) return true;
        }
      }
      if (!vivo) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // SIGKILL while the process is not yet waited for (so never to another process that took its
  // id), from any thread, Aguardar's too. Whether it was sent.
  bool Matar() {
    std::lock_guard lock(FEspera);
    return FPid > 0 && !FTerminou && kill(FPid, SIGKILL) == 0;
  }

  // Reads the output to its end and waits for the process.
  TFim Aguardar() {
    TFim fim;
    char buf[4096];
    for (ssize_t n; (n = read(FSaida, buf, sizeof buf)) > 0;) fim.Saida.append(buf, size_t(n));
    std::lock_guard lock(FEspera);
    int status = 0;
    if (FPid <= 0 || waitpid(FPid, &status, 0) != FPid) return fim;
    FTerminou = true;
    fim.PorSinal = WIFSIGNALED(status);
    if (fim.PorSinal) {
      fim.Sinal = WTERMSIG(status);
      fim.Core = WCOREDUMP(status);
    } else {
      fim.Codigo = WEXITSTATUS(status);
    }
    return fim;
  }

private:
  std::vector<std::string> FAmbiente;
  pid_t FPid = -1;
  int FSaida = -1;
  bool FTerminou = false;
  std::mutex FEspera;  // FTerminou and the wait for the process
};
