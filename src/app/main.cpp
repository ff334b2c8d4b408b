#include <cstdio>

// Start-up (data module, command line, main window) is not in this build yet.
int main() {
  std::fputs("varnholt: a inicialização ainda não está disponível nesta versão\n", stderr);
  return 1;
}
