/*
 * Builds two throwaway authorities and four server certificates in memory, then writes the first
 * authority to a temporary file and points OpenSSL's environment variables at it. Get() makes the
 * single shared set on first use, and For() picks a pair from it without changing anything. The
 * authorities must be made before the certificates they sign, because Make reads the issuer's name
 * and key. The destructor frees all six pairs and removes the directory.
 */
#include "support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tl::test {

namespace {

constexpr long kDay = 24 * 60 * 60;

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context tells OpenSSL which certificates the value refers to. The "hash" value used for
  // the key identifier is computed from the subject's public key, so Make sets that key before
  // adding extensions.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) throw std::runtime_error("test certificates: bad extension");
  X509_add_ext(certificate, extension, -1);
  // X509_add_ext stores a copy, so the extension made here is still ours to free.
  X509_EXTENSION_free(extension);
}

// A certificate for `key`, valid from `from` to `to` seconds from now,
// signed by `issuer` (itself when null).
CertificateAndKey Make(const char* common_name, const CertificateAndKey* issuer, long from, long to,
                       const char* alt_names) {
  // Counts up across calls, so the certificates of one authority get different serial numbers. It
  // has no lock; the calls all come from the constructor below.
  static long serial = 1;
  CertificateAndKey made;
  made.key = EVP_EC_gen("P-256");
  made.certificate = X509_new();
  if (!made.key || !made.certificate) throw std::runtime_error("test certificates: no memory");
  X509* cert = made.certificate;
  // The field counts from zero, so 2 means X.509 version 3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert), from);
  X509_gmtime_adj(X509_getm_notAfter(cert), to);
  X509_set_pubkey(cert, made.key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // Without an issuer the certificate signs itself. Its subject name must already be filled in at
  // this point, since the next line copies it as the issuer name.
  X509* signer = issuer ? issuer->certificate : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  if (issuer) {
    AddExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert, signer, NID_subject_alt_name, alt_names);
  } else {
    AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  AddExtension(cert, signer, NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers every field set above; a later change would
  // make it invalid.
  if (!X509_sign(cert, issuer ? issuer->key : made.key, EVP_sha256()))
    throw std::runtime_error("test certificates: signing failed");
  return made;
}

void Free(CertificateAndKey& pair) {
  X509_free(pair.certificate);
  EVP_PKEY_free(pair.key);
}

}  // namespace

const TestCertificates& TestCertificates::Get() {
  // A local static is built once even when several threads arrive together, and destroyed at
  // normal program exit.
  static const TestCertificates certificates;
  return certificates;
}

TestCertificates::TestCertificates() {
  constexpr const char* kLoopback = "DNS:localhost,IP:127.0.0.1,IP:::1";
  authority_ = Make("Tidelantern Test CA", nullptr, -kDay, 30 * kDay, nullptr);
  rogue_authority_ = Make("Unknown Test CA", nullptr, -kDay, 30 * kDay, nullptr);
  good_ = Make("localhost", &authority_, -kDay, 30 * kDay, kLoopback);
  wrong_host_ = Make("wrong.test", &authority_, -kDay, 30 * kDay, "DNS:wrong.test");
  // Valid from ten days ago until one day ago, so the end date is the only difference from good_
  // that a client should reject.
  expired_ = Make("localhost", &authority_, -10 * kDay, -kDay, kLoopback);
  unknown_ = Make("localhost", &rogue_authority_, -kDay, 30 * kDay, kLoopback);

  std::string pattern = (std::filesystem::temp_directory_path() / "tl-test-ca-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("test certificates: no directory");
  directory_ = pattern;
  authority_file_ = directory_ + "/authority.pem";
  FILE* file = std::fopen(authority_file_.c_str(), "w");
  if (!file || !PEM_write_X509(file, authority_.certificate))
    throw std::runtime_error("test certificates: cannot write the authority");
  // Closing flushes the PEM text, so the file is complete before the variables name it.
  std::fclose(file);
  // Only the test authority is trusted: no system certificate directory.
  setenv("SSL_CERT_FILE", authority_file_.c_str(), 1);
  // OpenSSL reads these variables when a client loads its default trust locations, so Get() has to
  // run before that. The final 1 replaces values already set.
  setenv("SSL_CERT_DIR", directory_.c_str(), 1);
}

TestCertificates::~TestCertificates() {
  for (CertificateAndKey* pair :
       {&authority_, &rogue_authority_, &good_, &wrong_host_, &expired_, &unknown_})
    Free(*pair);
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

const CertificateAndKey& TestCertificates::For(TestCertificate which) const {
  switch (which) {
    case TestCertificate::kWrongHost:
      return wrong_host_;
    case TestCertificate::kExpired:
      return expired_;
    case TestCertificate::kUnknownAuthority:
      return unknown_;
    case TestCertificate::kGood:
      // The good certificate is returned after the switch, so the function also has a result for a
      // value outside the enum.
      break;
  }
  return good_;
}

}  // namespace tl::test
