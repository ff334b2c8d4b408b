#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/uTamanhoArquivo.h"

// FTP client over libcurl, standing in for the platform's FTP component: host, port,
// user, password and passive mode; connect, change directory, list, get, put, disconnect.
// One control connection serves every call between Connect and Disconnect; transfers are
// binary, so bytes arrive as they were sent. Errors raise Exception with the server's or
// libcurl's reason; the password never shows in them.
class TFtpClient {
public:
  TFtpClient();
  ~TFtpClient();
  TFtpClient(const TFtpClient&) = delete;
  TFtpClient& operator=(const TFtpClient&) = delete;

  std::string Host;
  int Port = 21;
  std::string Username;
  std::string Password;
  bool Passive = true;
  std::chrono::milliseconds ConnectTimeout = std::chrono::seconds(30);
  // The most bytes a downloaded file may hold; zero means no limit. A file the server says
  // is larger is not fetched; one that grows past it is stopped, never held whole.
  size_t MaxFileSize = ARQUIVO_TAMANHO_MAXIMO_PADRAO;
  // The most bytes a folder's listing may hold; zero means no limit.
  size_t MaxListingSize = LISTAGEM_TAMANHO_MAXIMO;
  // Called while a transfer runs, after each piece that arrived, with the bytes so far; the
  // transfer waits for it (a caller can watch a long download, a test change the file).
  std::function<void(size_t)> OnReceived;

  // Opens the connection and logs in.
  void Connect();
  // pFolder: relative to the current folder (the login folder after Connect), or absolute
  // when it starts with '/'.
  void ChangeDir(const std::string& pFolder);
  // The parent of the current folder.
  void ChangeDirUp();
  // The names of the current folder's entries, as the server lists them (NLST).
  std::vector<std::string> List();
  // The bytes of a file of the current folder, asking its size once; one over MaxFileSize
  // raises EArquivoGrande, one whose size changed during the transfer EArquivoMudou.
  std::string Get(const std::string& pRemoteName);
  // Uploads a local file into the current folder under pRemoteName, replacing a file of
  // that name, and checks that the server holds all its bytes.
  void Put(const std::string& pLocalFile, const std::string& pRemoteName);
  // The same for bytes held in memory.
  void PutStream(const std::string& pBytes, const std::string& pRemoteName);
  // Size of a file of the current folder, or -1 when the server cannot tell.
  int64_t Size(const std::string& pRemoteName);
  void Disconnect();
  bool Connected() const { return FConnected; }

private:
  struct TImpl;
  std::string Url(const std::string& pName) const;
  void Run(const std::string& pUrl, const char* pWhat);
  // Runs a transfer whose bytes go to pOut, up to pLimit; true when it was stopped there.
  bool Receive(const std::string& pUrl, const char* pWhat, size_t pLimit, std::string& pOut,
               const std::function<void(size_t)>* pOnReceived = nullptr);
  void CheckConnected() const;
  static void CheckRemoteName(const std::string& pRemoteName);
  void CheckUploaded(const std::string& pWhat, const std::string& pRemoteName, int64_t pSize);

  std::unique_ptr<TImpl> FImpl;
  std::string FFolder;  // URL-encoded path of the current folder, ending with '/'
  bool FConnected = false;
};
