/*
 * Checks the REST password setting. HashSenhaRest turns a password and a salt, given or freshly
 * drawn, into a "salt:hash" string. TSenhaRest, built from such a string, reports whether it is
 * configured and whether a typed password matches. The tests compare against a known hash for a
 * fixed salt, feed malformed settings that must accept nothing, make a setting with the openssl
 * command line outside the program, and load the setting from the senha_hash key of the [rest]
 * section in a folder's Connection.INI.
 */
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/uSenhaRest.h"

namespace {

namespace fs = std::filesystem;

// A fixed salt, so the expected hash below is the one any PBKDF2 tool gives.
constexpr const char* Salt = "00112233445566778899aabbccddeeff";
// Expected lowercase hex hash of "segredo" under Salt; the full setting is Salt, a colon, then
// this.
constexpr const char* HashDeSegredo =
    "05eab0022661d2b7079187d0225702ec1e96e568a513db177d8f38b29b453f09";

// One typed password and whether the setting must accept it.
struct TCaso {
  const char* Digitada;
  bool Aceita;
};

TEST(SenhaRest, OnlyTheExactPasswordIsAccepted) {
  const TSenhaRest senha(HashSenhaRest("segredo", Salt));
  ASSERT_TRUE(senha.Configurada());
  // Changed case, a leading or trailing space, a prefix and the empty string are all refused, so
  // the whole typed text is compared with no trimming or case folding.
  for (const TCaso& c : {TCaso{"segredo", true}, TCaso{"Segredo", false}, TCaso{"segredo ", false},
                         TCaso{" segredo", false}, TCaso{"segred", false}, TCaso{"", false}}) {
    SCOPED_TRACE(c.Digitada);
    EXPECT_EQ(senha.Confere(c.Digitada), c.Aceita);
  }
}

TEST(SenhaRest, TheSettingHoldsSaltAndPbkdf2HashOnly) {
  EXPECT_EQ(HashSenhaRest("segredo", Salt), std::string(Salt) + ":" + HashDeSegredo);
  // Without a salt argument each call draws its own salt, so two settings for one password differ,
  // yet both still verify.
  const std::string a = HashSenhaRest("segredo"), b = HashSenhaRest("segredo");
  EXPECT_NE(a, b);  // a fresh salt each time
  // The plain password must appear nowhere in the stored setting.
  EXPECT_EQ(a.find("segredo"), std::string::npos);
  EXPECT_TRUE(TSenhaRest(a).Confere("segredo"));
  EXPECT_TRUE(TSenhaRest(b).Confere("segredo"));
  // Upper-case hex is read as well.
  std::string upper = std::string(Salt) + ":" + HashDeSegredo;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(TSenhaRest(upper).Confere("segredo"));
  // A salt that is not hex makes HashSenhaRest throw instead of returning a setting.
  EXPECT_THROW(HashSenhaRest("segredo", "xyz"), std::exception);
}

// An absent or malformed setting accepts nothing, not even an empty password.
TEST(SenhaRest, WithoutAUsableSettingNothingIsAccepted) {
  // Each value lacks a part or has a bad one: empty, no colon, salt only, empty hash, empty salt,
  // a hash two characters short, a non-hex salt digit, and an odd-length salt.
  for (const std::string& valor :
       {std::string(), std::string("segredo"), std::string(Salt), std::string(Salt) + ":",
        std::string(":") + HashDeSegredo,
        std::string(Salt) + ":" + std::string(HashDeSegredo).substr(2),
        std::string("0g") + ":" + HashDeSegredo, std::string("abc") + ":" + HashDeSegredo}) {
    SCOPED_TRACE(valor);
    const TSenhaRest senha(valor);
    EXPECT_FALSE(senha.Configurada());
    EXPECT_FALSE(senha.Confere(""));
    EXPECT_FALSE(senha.Confere("segredo"));
  }
  // A default-constructed TSenhaRest behaves like an empty setting.
  EXPECT_FALSE(TSenhaRest().Confere(""));
}

// What the README tells an administrator to run gives a setting the program accepts.
TEST(SenhaRest, TheOpensslRecipeGivesAnAcceptedSetting) {
  // Shell recipe: a 16-byte random hex salt, then openssl kdf PBKDF2 with SHA-256, 100000
  // iterations and a 32-byte key, its colon-separated hex output stripped of colons and printed as
  // salt:hash.
  FILE* f =
      popen("salt=$(openssl rand -hex 16) && "
            "hash=$(openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:'outra senha' "
            "-kdfopt hexsalt:$salt -kdfopt iter:100000 PBKDF2 | tr -d ':') && echo \"$salt:$hash\"",
            "r");
  ASSERT_NE(f, nullptr);
  char buf[256] = {};
  // Reads at most 255 bytes, leaving the zeroed last byte; 32 salt digits, a colon, 64 hash digits
  // and a newline make 98.
  const size_t n = fread(buf, 1, sizeof buf - 1, f);
  // A non-zero status means some step of the pipeline failed, and the test stops there.
  ASSERT_EQ(pclose(f), 0);
  std::string valor(buf, n);
  while (!valor.empty() && (valor.back() == '\n' || valor.back() == '\r')) valor.pop_back();
  const TSenhaRest senha(valor);
  EXPECT_TRUE(senha.Confere("outra senha")) << valor;
  EXPECT_FALSE(senha.Confere("outra"));
}

TEST(SenhaRest, ReadFromConnectionIniInTheProgramFolder) {
  const fs::path pasta = fs::temp_directory_path() / ("varnholt-senha-" + std::to_string(getpid()));
  fs::create_directories(pasta);
  // With no Connection.INI yet, Carregar gives an unconfigured setting instead of failing.
  EXPECT_FALSE(TSenhaRest::Carregar(pasta.string()).Configurada());
  // Spaces around '=' and another section before [rest] must not stop the key from being found.
  std::ofstream(pasta / "Connection.INI")
      << "[VORNCorp]\nHOST=x\n[rest]\nsenha_hash = " << HashSenhaRest("segredo") << "\n";
  const TSenhaRest senha = TSenhaRest::Carregar(pasta.string());
  EXPECT_TRUE(senha.Confere("segredo"));
  EXPECT_FALSE(senha.Confere("segredo2"));
  fs::remove_all(pasta);
}

}  // namespace
