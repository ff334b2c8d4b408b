#include "uTestPki.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// These deleters let unique_ptr free OpenSSL keys and certificates when a Check throws midway.
struct TKeyDeleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct TCertDeleter {
  void operator()(X509* p) const { X509_free(p); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyDeleter>;
using TCert = std::unique_ptr<X509, TCertDeleter>;

void Check(bool pOk, const char* pWhat) {
  if (!pOk) throw std::runtime_error(std::string("test PKI: ") + pWhat);
}

TKey NewKey() {
  TKey key(EVP_EC_gen("prime256v1"));
  Check(key != nullptr, "key");
  return key;
}

// The context names both issuer and subject so that values such as "hash" and "keyid:always" can
// be computed from their keys; X509_add_ext stores a copy, so the local extension is freed here.
void AddExtension(X509* pCert, X509* pIssuer, int pNid, const char* pValue) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, pIssuer, pCert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, pNid, pValue);
  Check(ext != nullptr, pValue);
  X509_add_ext(pCert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Self-signed when pIssuer is null.
TCert NewCert(EVP_PKEY* pKey, const char* pCommonName, long pSerial, X509* pIssuer,
              EVP_PKEY* pIssuerKey) {
  TCert cert(X509_new());
  X509* x = cert.get();
  // Version numbers are zero-based, so 2 marks an X.509 v3 certificate, which extensions require.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), pSerial);
  // Valid from one hour ago until seven days ahead, so small clock differences do not make the
  // certificate not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 7L * 24 * 3600);
  X509_set_pubkey(x, pKey);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(pCommonName), -1, -1, 0);
  // With no issuer, the certificate names itself as issuer, which makes it self-signed.
  X509* issuer = pIssuer ? pIssuer : x;
  X509_set_issuer_name(x, X509_get_subject_name(issuer));
  AddExtension(x, issuer, NID_subject_key_identifier, "hash");
  if (pIssuer == nullptr) {
    AddExtension(x, issuer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(x, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(x, issuer, NID_authority_key_identifier, "keyid:always");
    AddExtension(x, issuer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(x, issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(x, issuer, NID_ext_key_usage, "serverAuth");
    AddExtension(x, issuer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  // Signs with the issuer's key, or with the certificate's own key when it is self-signed.
  Check(X509_sign(x, pIssuerKey ? pIssuerKey : pKey, EVP_sha256()) > 0, "sign");
  return cert;
}

void WriteCert(const std::string& pFile, X509* pCert) {
  FILE* f = std::fopen(pFile.c_str(), "w");
  Check(f != nullptr, "open");
  const bool ok = PEM_write_X509(f, pCert) == 1;
  // Closed before the result is checked so a failed write does not leak the file handle.
  std::fclose(f);
  Check(ok, "write certificate");
}

void WriteKey(const std::string& pFile, EVP_PKEY* pKey) {
  FILE* f = std::fopen(pFile.c_str(), "w");
  Check(f != nullptr, "open");
  const bool ok = PEM_write_PrivateKey(f, pKey, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(f);
  Check(ok, "write key");
}

struct TPkiHolder {
  TTestPki Pki;

  TPkiHolder() {
    std::string folder = (std::filesystem::temp_directory_path() / "varnholt-pki-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so afterwards folder holds the path it created.
    Check(mkdtemp(folder.data()) != nullptr, "temporary folder");
    Pki.Folder = folder;
    Pki.CAFile = folder + "/ca.pem";
    Pki.ServerCertFile = folder + "/server.pem";
    Pki.ServerKeyFile = folder + "/server-key.pem";
    Pki.OtherCAFile = folder + "/other-ca.pem";

    // The CA must exist before the server certificate, which takes the CA's certificate and key as
    // its issuer.
    TKey caKey = NewKey();
    TCert ca = NewCert(caKey.get(), "Varnholt Test CA", 1, nullptr, nullptr);
    TKey serverKey = NewKey();
    TCert server = NewCert(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get());
    TKey otherKey = NewKey();
    TCert other = NewCert(otherKey.get(), "Varnholt Other CA", 3, nullptr, nullptr);
    WriteCert(Pki.CAFile, ca.get());
    WriteCert(Pki.ServerCertFile, server.get());
    WriteKey(Pki.ServerKeyFile, serverKey.get());
    WriteCert(Pki.OtherCAFile, other.get());
  }

  ~TPkiHolder() {
    // The error_code overload keeps the destructor from throwing at process exit.
    std::error_code ec;
    std::filesystem::remove_all(Pki.Folder, ec);
  }
};

}  // namespace

const TTestPki& TTestPki::Get() {
  static TPkiHolder holder;
  return holder.Pki;
}
