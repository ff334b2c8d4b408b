#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

// What the server saw of one request.
struct TRecordedRequest {
  std::string Method, Path, Body;
  std::multimap<std::string, std::string> Params;
  std::vector<std::pair<std::string, std::string>> Headers;
  int RemotePort = -1;

  // The first header of that name, in any case; "" when absent.
  std::string Header(const std::string& pName) const;
};

struct TScriptedAnswer {
  TScriptedAnswer(int pStatus = 200, std::string pBody = {},
                  std::string pContentType = "text/plain",
                  std::vector<std::pair<std::string, std::string>> pHeaders = {})
      : Status(pStatus),
        Body(std::move(pBody)),
        ContentType(std::move(pContentType)),
        Headers(std::move(pHeaders)) {}

  int Status;
  std::string Body;
  std::string ContentType;
  std::vector<std::pair<std::string, std::string>> Headers;
};

// A cpp-httplib server on 127.0.0.1 playing a remote service: it records every request
// and answers each "METHOD path" from its script, one answer after the other, the last
// repeating; anything unscripted gets 404. Plain HTTP, or TLS with the given files.
class TTestHttpServer {
public:
  TTestHttpServer();
  TTestHttpServer(const std::string& pCertFile, const std::string& pKeyFile);
  ~TTestHttpServer();
  TTestHttpServer(const TTestHttpServer&) = delete;
  TTestHttpServer& operator=(const TTestHttpServer&) = delete;

  int Port() const { return FPort; }
  // "http://127.0.0.1:port" or "https://127.0.0.1:port", without a trailing "/".
  std::string BaseUrl() const;

  void Script(const std::string& pMethod, const std::string& pPath, TScriptedAnswer pAnswer);
  std::vector<TRecordedRequest> Requests() const;

private:
  void Start();

  bool FTls = false;
  std::unique_ptr<httplib::Server> FServer;
  std::thread FThread;
  int FPort = 0;
  mutable std::mutex FMutex;
  std::vector<TRecordedRequest> FRequests;
  std::map<std::string, std::vector<TScriptedAnswer>> FScript;
};

// Listens on 127.0.0.1 and never accepts: connections complete, no answer ever comes.
class TSilentServer {
public:
  TSilentServer();
  ~TSilentServer();
  TSilentServer(const TSilentServer&) = delete;
  TSilentServer& operator=(const TSilentServer&) = delete;
  int Port() const { return FPort; }

private:
  int FSocket = -1;
  int FPort = 0;
};

// A port on 127.0.0.1 where nothing listens (taken and released at once).
int UnusedLocalPort();
