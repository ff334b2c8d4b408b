/*
 * Serves scripted HTTP answers on a loopback port from a background thread and records each
 * request it sees. Script fills a map of answer queues, and the single routed handler records the
 * request and takes its answer from that map under the same mutex Requests reads, so tests can
 * script and inspect while the server runs. Start binds before starting the thread and waits for
 * the accept loop, so the port is known and the destructor's stop is not lost.
 */
#include "uTestHttpServer.h"

#include <cctype>
#include <chrono>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

namespace {

// Compares byte by byte after lowering case, because header names match in any case; the unsigned
// char cast keeps bytes above 127 out of tolower's undefined negative range.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Port 0 lets the kernel pick a free loopback port, and getsockname reads the chosen one back into
// pPort; the caller owns the returned descriptor.
int BoundLocalSocket(int& pPort) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  // Closes the descriptor before throwing so a failed bind leaks nothing.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    throw std::runtime_error("bind");
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  pPort = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

// Headers is a vector that keeps duplicates in arrival order, so this linear scan returns the
// first match.
std::string TRecordedRequest::Header(const std::string& pName) const {
  for (const auto& [name, value] : Headers)
    if (SameName(name, pName)) return value;
  return {};
}

TTestHttpServer::TTestHttpServer() : FServer(std::make_unique<httplib::Server>()) { Start(); }

// If the certificate or key fails to load, the constructor throws before Start, so no thread or
// bound port is left to clean up.
TTestHttpServer::TTestHttpServer(const std::string& pCertFile, const std::string& pKeyFile)
    : FTls(true),
      FServer(std::make_unique<httplib::SSLServer>(pCertFile.c_str(), pKeyFile.c_str())) {
  if (!FServer->is_valid()) throw std::runtime_error("TLS server could not load " + pCertFile);
  Start();
}

// stop ends the accept loop so the listen thread returns and join cannot block.
TTestHttpServer::~TTestHttpServer() {
  FServer->stop();
  if (FThread.joinable()) FThread.join();
}

std::string TTestHttpServer::BaseUrl() const {
  return std::string(FTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(FPort);
}

void TTestHttpServer::Script(const std::string& pMethod, const std::string& pPath,
                             TScriptedAnswer pAnswer) {
  std::lock_guard lock(FMutex);
  // Keys are method and path joined by a space, e.g. "POST /orders"; repeated calls append to that
  // key's queue.
  FScript[pMethod + " " + pPath].push_back(std::move(pAnswer));
}

std::vector<TRecordedRequest> TTestHttpServer::Requests() const {
  std::lock_guard lock(FMutex);
  return FRequests;
}

void TTestHttpServer::Start() {
  // Recorded inside the routed handler: the pre-routing handler runs before the body is read.
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    // Used for any method and path with no queue.
    TScriptedAnswer answer{404, "not scripted", "text/plain", {}};
    {
      std::lock_guard lock(FMutex);
      TRecordedRequest r;
      r.Method = req.method;
      r.Path = req.path;
      r.Body = req.body;
      r.RemotePort = req.remote_port;
      for (const auto& [k, v] : req.params) r.Params.emplace(k, v);
      for (const auto& [k, v] : req.headers) r.Headers.emplace_back(k, v);
      FRequests.push_back(std::move(r));
      const auto it = FScript.find(req.method + " " + req.path);
      if (it != FScript.end() && !it->second.empty()) {
        answer = it->second.front();
        // The front answer is consumed unless it is the last: with 200 then 500 scripted, the
        // first request gets 200 and every later one gets 500.
        if (it->second.size() > 1) it->second.erase(it->second.begin());
      }
    }
    // Filled outside the lock from the copy taken above.
    res.status = answer.Status;
    for (const auto& [k, v] : answer.Headers) res.set_header(k, v);
    res.set_content(answer.Body, answer.ContentType.c_str());
  };
  FServer->Get(".*", handler);
  FServer->Post(".*", handler);
  FServer->Put(".*", handler);
  FServer->Patch(".*", handler);
  FServer->Delete(".*", handler);
  FServer->Options(".*", handler);
  // Binding here rather than in the thread makes FPort valid as soon as the constructor returns.
  FPort = FServer->bind_to_any_port("127.0.0.1");
  if (FPort <= 0) throw std::runtime_error("test server could not bind");
  FThread = std::thread([this] { FServer->listen_after_bind(); });
  // stop() before the accept loop has started would be lost and join() would hang.
  while (!FServer->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TSilentServer::TSilentServer() {
  FSocket = BoundLocalSocket(FPort);
  // Connections wait in the kernel backlog of 16 and are never accepted, so clients connect but
  // get no answer.
  if (listen(FSocket, 16) != 0) {
    close(FSocket);
    throw std::runtime_error("listen");
  }
}

TSilentServer::~TSilentServer() { close(FSocket); }

int UnusedLocalPort() {
  int port = 0;
  // The socket is closed at once, so nothing listens on the returned port.
  close(BoundLocalSocket(port));
  return port;
}
