#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/uTamanhoArquivo.h"

// SFTP client over libcurl (libssh2): host, port, user, the user's private key in OpenSSH
// format and a known_hosts file. The server's key must match that file; an unknown or
// changed key fails the login and the file is never written. One SSH session serves every
// call between Connect and Disconnect. Remote paths are absolute ("/a/b/"). Errors raise
// Exception with libcurl's reason.
class TSftpClient {
public:
  TSftpClient();
  ~TSftpClient();
  TSftpClient(const TSftpClient&) = delete;
  TSftpClient& operator=(const TSftpClient&) = delete;

  std::string Host;
  int Port = 22;
  std::string Username;
  std::string PrivateKeyFile;
  std::string KnownHostsFile;
  std::chrono::milliseconds ConnectTimeout = std::chrono::seconds(30);
  // The most bytes a downloaded file may hold; zero means no limit. A file the server says
  // is larger is not fetched; one that grows past it is stopped and nothing of it is kept.
  size_t MaxFileSize = ARQUIVO_TAMANHO_MAXIMO_PADRAO;
  // The most bytes one reading of a folder's listing may hold; zero means no limit.
  size_t MaxListingSize = LISTAGEM_TAMANHO_MAXIMO;
  // Called while a download runs, after each piece that arrived, with the bytes so far; the
  // transfer waits for it (a caller can watch a long download, a test change the file).
  std::function<void(size_t)> OnReceived;

  // Checks the key file and signs in.
  void Connect();
  // The names of the plain files of a remote folder (no folders, links or others), in the
  // server's order. A name may hold any byte but '/', line breaks included.
  std::vector<std::string> List(const std::string& pRemoteFolder);
  // Downloads a remote file into pLocalFile, through a temporary name in the same folder
  // (".<name>.<host>.<boot>-<pid namespace>.<process id>.<n>.parcial", n counting this
  // process's downloads; a name too long for the file system keeps its start and a digest)
  // that the download keeps locked and renames when every byte arrived; a failure leaves no
  // file behind. A file over MaxFileSize raises EArquivoGrande, one whose size changed
  // during the transfer EArquivoMudou. The first download of a process into a folder removes
  // the temporary files of this program's namings left there by writers that are gone; any
  // other file stays.
  void Get(const std::string& pRemoteFile, const std::string& pLocalFile);
  // Uploads a local file into the remote folder under its own name, replacing a file of
  // that name, and checks that the server holds all its bytes.
  void Put(const std::string& pLocalFile, const std::string& pRemoteFolder);
  void Rename(const std::string& pFrom, const std::string& pTo);
  // Size of a remote file.
  int64_t Size(const std::string& pRemoteFile);
  void Disconnect();
  bool Connected() const { return FConnected; }

private:
  struct TImpl;
  std::string Url(const std::string& pPath) const;
  void Run(const std::string& pUrl, const std::string& pWhat);
  std::string Listing(const std::string& pUrl, bool pNamesOnly);
  void RequireConnected() const;

  std::unique_ptr<TImpl> FImpl;
  bool FConnected = false;
};
