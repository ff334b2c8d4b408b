/*
 * A thread started by the constructor accepts connections one at a time on a loopback port the
 * system picks and handles each one fully before taking the next. Every request is recorded in
 * FPedidos, and its answer is taken from FRoteiro under FMutex, so the test thread can script
 * answers and read the record while it runs. The destructor raises FParar and shuts the socket,
 * which ends the blocking accept so the thread can be joined.
 */
#pragma once

// The Olmira portal's order-status service on 127.0.0.1. The portal takes an empty POST
// declared as "multipart/form-data" with no boundary, which cpp-httplib (and so
// TTestHttpServer) refuses with 400 before any handler runs; this stand-in reads the
// request as it comes, records it and answers each path from its script (the last answer
// repeating; anything unscripted gets 404), one request per connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TOlmiraStatusSimulado {
public:
  struct TPedido {
    std::string Metodo, Caminho, Corpo;
    std::vector<std::pair<std::string, std::string>> Cabecalhos;
    // Header names match without regard to case; the first match wins, and a missing header gives
    // "".
    std::string Cabecalho(const std::string& pNome) const {
      for (const auto& [nome, valor] : Cabecalhos)
        if (Igual(nome, pNome)) return valor;
      return "";
    }
  };

  TOlmiraStatusSimulado() {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // sin_port is zero from the value-initialisation, so bind takes a free port, which getsockname
    // then reads back into FPorta.
    if (::bind(FSocket, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(FSocket, 16) != 0)
      std::abort();
    ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &n);
    FPorta = ntohs(a.sin_port);
    // The thread starts last, after the socket listens and FPorta is known.
    FThread = std::thread([this] { Servir(); });
  }
  ~TOlmiraStatusSimulado() {
    // The flag is set before the shutdown, so the accept that then fails finds FParar raised and
    // the loop ends.
    FParar = true;
    ::shutdown(FSocket, SHUT_RDWR);
    ::close(FSocket);
    FThread.join();
  }
  TOlmiraStatusSimulado(const TOlmiraStatusSimulado&) = delete;
  TOlmiraStatusSimulado& operator=(const TOlmiraStatusSimulado&) = delete;

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(FPorta); }
  // Answers queue up per path in call order.
  void Responder(const std::string& pCaminho, int pStatus, const std::string& pCorpo) {
    std::lock_guard<std::mutex> l(FMutex);
    FRoteiro[pCaminho].emplace_back(pStatus, pCorpo);
  }
  // Returns a copy taken under the lock, so it stays stable while new requests come in.
  std::vector<TPedido> Pedidos() const {
    std::lock_guard<std::mutex> l(FMutex);
    return FPedidos;
  }

private:
  static bool Igual(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) !=
          std::tolower(static_cast<unsigned char>(b[i])))
        return false;
    return true;
  }

  void Servir() {
    while (!FParar) {
      const int c = ::accept(FSocket, nullptr, nullptr);
      if (c < 0) continue;
      Atender(c);
      ::close(c);
    }
  }

  void Atender(int pSocket) {
    std::string dados;
    char buf[4096];
    size_t fimCabecalho;
    // Reads until the blank line that ends the headers; if the peer closes first, nothing is
    // recorded and no answer is sent.
    while ((fimCabecalho = dados.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(pSocket, buf, sizeof buf, 0);
      if (n <= 0) return;
      dados.append(buf, size_t(n));
    }
    TPedido p;
    const std::string primeira = dados.substr(0, dados.find("\r\n"));
    p.Metodo = primeira.substr(0, primeira.find(' '));
    // The path lies between the first and last spaces of the request line: "POST /a/b HTTP/1.1"
    // gives "/a/b".
    p.Caminho = primeira.substr(p.Metodo.size() + 1, primeira.rfind(' ') - p.Metodo.size() - 1);
    size_t tamanho = 0;
    for (size_t i = primeira.size() + 2; i < fimCabecalho;) {
      const size_t fim = dados.find("\r\n", i);
      const std::string linha = dados.substr(i, fim - i);
      const size_t dois = linha.find(':');
      // The header name ends at the first colon, and leading spaces are trimmed from the value.
      std::string valor = linha.substr(dois + 1);
      valor.erase(0, valor.find_first_not_of(' '));
      p.Cabecalhos.emplace_back(linha.substr(0, dois), valor);
      if (Igual(linha.substr(0, dois), "Content-Length")) tamanho = std::stoul(valor);
      i = fim + 2;
    }
    // The header reads may already have taken part or all of the body.
    p.Corpo = dados.substr(fimCabecalho + 4);
    // Reads until Content-Length bytes are in or the peer closes; with no Content-Length the body
    // is just what came with the headers.
    while (p.Corpo.size() < tamanho) {
      const ssize_t n = ::recv(pSocket, buf, sizeof buf, 0);
      if (n <= 0) break;
      p.Corpo.append(buf, size_t(n));
    }
    std::pair<int, std::string> resposta{404, "nao encontrado"};
    {
      std::lock_guard<std::mutex> l(FMutex);
      FPedidos.push_back(p);
      auto it = FRoteiro.find(p.Caminho);
      // The front answer is used, and removed only while others follow, so the last scripted
      // answer repeats.
      if (it != FRoteiro.end() && !it->second.empty()) {
        resposta = it->second.front();
        if (it->second.size() > 1) it->second.erase(it->second.begin());
      }
    }
    // The reason phrase is a fixed "X", and Connection: close matches the one request per
    // connection.
    const std::string texto = "HTTP/1.1 " + std::to_string(resposta.first) +
                              " X\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                              std::to_string(resposta.second.size()) +
                              "\r\nConnection: close\r\n\r\n" + resposta.second;
    ::send(pSocket, texto.data(), texto.size(), MSG_NOSIGNAL);
  }

  int FSocket = -1;
  int FPorta = 0;
  std::atomic<bool> FParar{false};
  std::thread FThread;
  mutable std::mutex FMutex;
  std::vector<TPedido> FPedidos;
  std::map<std::string, std::vector<std::pair<int, std::string>>> FRoteiro;
};
