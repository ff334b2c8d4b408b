#pragma once

// What the task-run benchmarks share: forced writes turned off, and one headless task run
// of a program in a process of its own, timed, with its peak memory.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/uTestDatabase.h"

extern char** environ;

// gfix reads the login from ISC_USER and ISC_PASSWORD, so it stays off the command line.
inline bool EscritaAssincrona(const TTestDatabase& pDb) {
  const TTestServer& s = TTestServer::Get();
  const std::string alvo = s.Host + ":" + pDb.Path();
  setenv("ISC_USER", s.User.c_str(), 1);
  setenv("ISC_PASSWORD", s.Password.c_str(), 1);
  char* argv[] = {const_cast<char*>("gfix"), const_cast<char*>("-write"),
                  const_cast<char*>("async"), const_cast<char*>(alvo.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "gfix", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  unsetenv("ISC_USER");
  unsetenv("ISC_PASSWORD");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
  wait4(pid, &status, 0, &uso);
  m.Segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  m.PicoKB = uso.ru_maxrss;
  m.CpuSegundos = uso.ru_utime.tv_sec + uso.ru_stime.tv_sec +
                  (uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
  m.Codigo = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}
