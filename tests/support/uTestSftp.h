#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/uFuncoesUteis.h"

// The test SFTP server of scripts/start-services.sh (sshd on 127.0.0.1, signing in with a
// key of its own), read from env.sh. Its remote root is a local folder, so a test looks at
// the files the server holds directly.
struct TTestSftp {
  static std::string Env(const char* pName) {
    const char* v = std::getenv(pName);
    return v ? v : "";
  }
  static bool Disponivel() { return !Env("VARNHOLT_TEST_SFTP_HOST").empty(); }
  static std::string Host() { return Env("VARNHOLT_TEST_SFTP_HOST"); }
  static int Porta() { return std::atoi(Env("VARNHOLT_TEST_SFTP_PORT").c_str()); }
  static std::string Usuario() { return Env("VARNHOLT_TEST_SFTP_USER"); }
  static std::string Chave() { return Env("VARNHOLT_TEST_SFTP_KEY"); }
  static std::string KnownHosts() { return Env("VARNHOLT_TEST_SFTP_KNOWN_HOSTS"); }
  static std::filesystem::path Raiz() { return Env("VARNHOLT_TEST_SFTP_ROOT"); }

  // A new ed25519 key pair at pCaminho (the public one beside it, ".pub").
  static void NovaChave(const std::filesystem::path& pCaminho) {
    std::filesystem::remove(pCaminho);
    std::filesystem::remove(pCaminho.string() + ".pub");
    GetDosOutput({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", pCaminho.string()}, "");
  }
  // A known_hosts line naming the test server with another key.
  static std::string LinhaComOutraChave(const std::filesystem::path& pPasta) {
    const std::filesystem::path chave = pPasta / "outra_chave_servidor";
    NovaChave(chave);
    std::ifstream in(chave.string() + ".pub");
    std::string tipo, corpo;
    in >> tipo >> corpo;
    return "[" + Host() + "]:" + std::to_string(Porta()) + " " + tipo + " " + corpo + "\n";
  }

  static std::string Ler(const std::filesystem::path& pArquivo) {
    std::ifstream in(pArquivo, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Gravar(const std::filesystem::path& pArquivo, const std::string& pConteudo) {
    std::filesystem::create_directories(pArquivo.parent_path());
    std::ofstream(pArquivo, std::ios::binary) << pConteudo;
  }
};
