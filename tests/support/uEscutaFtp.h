/*
 * Relays each FTP client's control connection to the test server on loopback and keeps a log of
 * every line the clients sent. The constructor binds a free loopback port, publishes it in Porta,
 * and starts a thread that accepts one client at a time. For each client, Repassar copies bytes
 * both ways until either side closes. On the way to the server, client bytes are cut into lines
 * for AoComando and the log. Enviados reads that log under the same mutex the relay thread writes
 * it under.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Stands between FTP clients and the test server's control connection (one connection after
// another) and keeps what the clients sent. Each command line goes to AoComando, without its
// line break, before the server gets it, so a test can change a file between two commands.
// The data connections go to the server straight: its passive answers name it.
class TEscutaFtp {
public:
  explicit TEscutaFtp(int pPortaServidor, std::function<void(const std::string&)> pAoComando = {})
      : FPortaServidor(pPortaServidor), FAoComando(std::move(pAoComando)) {
    FEscuta = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose a free port; getsockname below reads back which one it chose.
    sockaddr_in a = Endereco(0);
    bind(FEscuta, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(FEscuta, 4);
    socklen_t n = sizeof a;
    getsockname(FEscuta, reinterpret_cast<sockaddr*>(&a), &n);
    Porta = ntohs(a.sin_port);
    // Clients are served one after another: a second client waits in the backlog of 4 until
    // Repassar returns for the first.
    FLinha = std::thread([this] {
      for (;;) {
        const int cliente = accept(FEscuta, nullptr, nullptr);
        // FFim is checked after accept, so once the destructor has begun no further client is
        // relayed.
        if (cliente < 0 || FFim) break;
        Repassar(cliente);
      }
    });
  }
  ~TEscutaFtp() {
    // FFim is set before shutdown, so the thread woken from accept sees it and leaves the loop.
    // Join comes before close, so the thread never uses a closed descriptor.
    FFim = true;
    shutdown(FEscuta, SHUT_RDWR);
    FLinha.join();
    close(FEscuta);
  }
  TEscutaFtp(const TEscutaFtp&) = delete;
  TEscutaFtp& operator=(const TEscutaFtp&) = delete;

  int Porta = 0;
  std::string Enviados() {
    std::lock_guard l(FMutex);
    return FEnviados;
  }

private:
  static sockaddr_in Endereco(int pPorta) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(pPorta));
    return a;
  }
  static bool Escrever(int pFd, const std::string& pBytes) {
    return write(pFd, pBytes.data(), pBytes.size()) == static_cast<ssize_t>(pBytes.size());
  }
  void Repassar(int pCliente) {
    const int servidor = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = Endereco(FPortaServidor);
    if (connect(servidor, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
      pollfd fds[2] = {{pCliente, POLLIN, 0}, {servidor, POLLIN, 0}};
      std::string pendente;
      char buf[4096];
      // The 100 ms poll timeout lets an idle relay notice FFim even when neither side sends
      // anything.
      for (bool fim = false; !fim && !FFim && poll(fds, 2, 100) >= 0;) {
        for (int i = 0; i < 2 && !fim; ++i) {
          if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
          const ssize_t n = read(fds[i].fd, buf, sizeof buf);
          if (n <= 0) {
            fim = true;
          } else if (i == 1) {
            fim = !Escrever(pCliente, std::string(buf, static_cast<size_t>(n)));
          } else {
            pendente.append(buf, static_cast<size_t>(n));
            // Bytes after the last newline stay in pendente until a later read completes their
            // line.
            for (size_t fimLinha; !fim && (fimLinha = pendente.find('\n')) != std::string::npos;) {
              const std::string linha = pendente.substr(0, fimLinha + 1);
              pendente.erase(0, fimLinha + 1);
              {
                std::lock_guard l(FMutex);
                FEnviados += linha;
              }
              // Strips only trailing CR and LF: "USER x\r\n" reaches AoComando as "USER x", while
              // the log and the server get the line unchanged.
              std::string comando = linha.substr(0, linha.find_last_not_of("\r\n") + 1);
              // Runs before the line is forwarded, so anything it changes is in place when the
              // server handles the command.
              if (FAoComando) FAoComando(comando);
              fim = !Escrever(servidor, linha);
            }
          }
        }
      }
    }
    close(servidor);
    close(pCliente);
  }

  int FPortaServidor;
  std::function<void(const std::string&)> FAoComando;
  int FEscuta = -1;
  std::atomic<bool> FFim{false};
  std::mutex FMutex;
  std::string FEnviados;
  std::thread FLinha;
};
