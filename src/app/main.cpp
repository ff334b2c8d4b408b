#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/uLinhaDeComando.h"
#include "common/uParada.h"
#include "common/uTextoAscii.h"

namespace {

// The window is a program of its own, next to this one, so that a headless run loads no
// window library. It replaces this process with the same command line; returns only when it
// could not be started.
int AbrirJanela(char** argv) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Never a relative name: that would be looked up in the current folder.
  const std::string janela =
      ec ? "/proc/self/exe" : (exe.parent_path() / "varnholt-janela").string();
  std::string erro = ec.message();
  if (!ec) {
    execv(janela.c_str(), argv);
    erro = std::strerror(errno);
  }
  std::fprintf(stderr, "varnholt: Não foi possível abrir a janela (%s): %s\n", janela.c_str(),
               erro.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Before signals are blocked: an exec keeps the mask, and the window blocks its own.
  if (argc < 2 || UpperAscii(argv[1]) != "TAREFA") return AbrirJanela(argv);
  // Before anything starts a thread, so that every thread inherits the blocked signals.
  ReceberSinaisDeParada();
  return ExecutarLinhaDeComando(argc, argv);
}
