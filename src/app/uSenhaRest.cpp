/*
 * Checks a password against a stored salt-and-hash setting and builds such settings. The
 * constructor turns "salt:hash" hex text into raw bytes, and Carregar reads that text from the
 * program folder's INI file. Confere derives a hash from the candidate password with the stored
 * salt and compares it with the stored one. HashSenhaRest produces the same text form from a
 * password, with a random salt or one given in hex. Confere and HashSenhaRest both go through
 * Derivar, so they always share the digest, the iteration count and the output size.
 */
#include "app/uSenhaRest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <filesystem>

#include "common/uException.h"
#include "common/uIniFile.h"

namespace {

// Derived key length; a stored hash of any other length leaves the object unconfigured.
constexpr size_t TamanhoHash = 32;
// Used only for random salts; a salt given in hex or parsed from the setting may be any non-empty
// whole number of bytes.
constexpr size_t TamanhoSalt = 16;

// Raw bytes of a hex text, or nothing for one that is not even-length hex.
bool DeHex(const std::string& pHex, std::string& pBytes) {
  // Empty or odd-length text fails at once. A bad digit found later returns false with pBytes
  // partly filled, so callers must ignore pBytes on false.
  if (pHex.empty() || pHex.size() % 2 != 0) return false;
  pBytes.clear();
  for (size_t i = 0; i < pHex.size(); i += 2) {
    unsigned value = 0;
    for (size_t j = i; j < i + 2; ++j) {
      const char c = pHex[j];
      unsigned d;
      if (c >= '0' && c <= '9')
        d = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        d = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        d = static_cast<unsigned>(c - 'A' + 10);
      else
        return false;
      // Two digits make one byte, high digit first: "7f" gives 7 * 16 + 15 = 127.
      value = value * 16 + d;
    }
    pBytes.push_back(static_cast<char>(value));
  }
  return true;
}

std::string Hex(const std::string& pBytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : pBytes) {
    // High nibble first, so byte 165 (0xA5) becomes "a5", the form DeHex reads back.
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// PBKDF2-HMAC-SHA256 over the password with the raw salt bytes, producing TamanhoHash bytes; an
// OpenSSL failure raises instead of returning a zero hash.
std::string Derivar(const std::string& pSenha, const std::string& pSalt) {
  std::string hash(TamanhoHash, '\0');
  if (PKCS5_PBKDF2_HMAC(pSenha.data(), static_cast<int>(pSenha.size()),
                        reinterpret_cast<const unsigned char*>(pSalt.data()),
                        static_cast<int>(pSalt.size()), TSenhaRest::Iteracoes, EVP_sha256(),
                        static_cast<int>(hash.size()),
                        reinterpret_cast<unsigned char*>(hash.data())) != 1)
    throw Exception("Não foi possível calcular o hash da senha");
  return hash;
}

}  // namespace

// Without a ':' nothing is set. Both parts must decode and the hash must be exactly TamanhoHash
// bytes, otherwise neither field is assigned and Configurada stays false.
TSenhaRest::TSenhaRest(const std::string& pSaltHash) {
  const auto sep = pSaltHash.find(':');
  if (sep == std::string::npos) return;
  std::string salt, hash;
  if (DeHex(pSaltHash.substr(0, sep), salt) && DeHex(pSaltHash.substr(sep + 1), hash) &&
      hash.size() == TamanhoHash) {
    FSalt = std::move(salt);
    FHash = std::move(hash);
  }
}

TSenhaRest TSenhaRest::Carregar(const std::string& pProgramFolder) {
  // The key's text goes to the constructor as it comes; text without a valid "salt:hash" leaves
  // the result unconfigured.
  const TIniFile ini((std::filesystem::path(pProgramFolder) / "Connection.INI").string());
  return TSenhaRest(ini.ReadString("REST", "SENHA_HASH"));
}

bool TSenhaRest::Confere(const std::string& pSenha) const {
  // With no stored hash every password is refused, and nothing is derived.
  if (!Configurada()) return false;
  const std::string hash = Derivar(pSenha, FSalt);
  // Both buffers are TamanhoHash bytes long: the constructor requires it of FHash, and Derivar
  // always returns that size.
  return CRYPTO_memcmp(hash.data(), FHash.data(), TamanhoHash) == 0;
}

std::string HashSenhaRest(const std::string& pSenha, const std::string& pSaltHex) {
  std::string salt;
  // An empty salt argument means a fresh 16-byte random salt.
  if (pSaltHex.empty()) {
    salt.resize(TamanhoSalt);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) !=
        1)
      throw Exception("Não foi possível gerar o salt da senha");
  } else if (!DeHex(pSaltHex, salt)) {
    throw Exception("Salt inválido: informe-o em hexadecimal");
  }
  // A 16-byte salt and the 32-byte hash give 32 + 1 + 64 = 97 characters, the exact form the
  // constructor accepts.
  return Hex(salt) + ":" + Hex(Derivar(pSenha, salt));
}
