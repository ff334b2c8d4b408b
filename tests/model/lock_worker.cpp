// Takes a task lock in a process of its own: prints "LOCKED" and holds it for the given
// milliseconds (or, given "stdin", until its standard input closes), or prints
// "REFUSED " and the message. A second process for the tests.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "model/uFuncoesERP.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int task = std::atoi(argv[1]);
  try {
    BlockTask(task);
  } catch (const std::exception& e) {
    std::printf("REFUSED %s\n", e.what());
    return 0;
  }
  std::printf("LOCKED\n");
  std::fflush(stdout);
  if (std::string(argv[2]) == "stdin") {
    while (std::fgetc(stdin) != EOF) {
    }
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
  }
  FreeTask(task);
  return 0;
}
