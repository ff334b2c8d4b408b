#pragma once

#include <string>

// The REST user's password, a setting of Connection.INI in the program folder: section
// "REST", key "SENHA_HASH", holding "salt:hash" in hex, the hash being PBKDF2-HMAC-SHA256
// of the password with that salt, 100000 iterations, 32 bytes. Only the hash is kept: the
// password itself is never stored or written anywhere.
class TSenhaRest {
public:
  static constexpr int Iteracoes = 100000;

  // No password configured: nothing is accepted.
  TSenhaRest() = default;
  // From a "salt:hash" text; a malformed one accepts nothing, like an absent one.
  explicit TSenhaRest(const std::string& pSaltHash);
  // The setting of Connection.INI in pProgramFolder.
  static TSenhaRest Carregar(const std::string& pProgramFolder);

  bool Configurada() const { return !FHash.empty(); }
  // Compares the derived hash in constant time.
  bool Confere(const std::string& pSenha) const;

private:
  std::string FSalt;  // raw bytes
  std::string FHash;  // raw bytes
};

// The "salt:hash" setting of pSenha, with a fresh random salt or the hex salt given.
std::string HashSenhaRest(const std::string& pSenha, const std::string& pSaltHex = {});
