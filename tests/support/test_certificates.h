// A test certificate authority and server certificates, made with the
// OpenSSL library when first asked for (no key files in the repository).
// The authority's certificate is written to a temporary file that
// SSL_CERT_FILE names, so the client trusts it and only it for the rest of
// the test process; the file goes when the process ends.
//
//   good       signed by the test authority for localhost, 127.0.0.1 and ::1
//   wrong host signed by the test authority for "wrong.test" only
//   expired    like good, but its validity ended yesterday
//   unknown CA like good, signed by an authority nobody trusts
//
// Threads: Certificates() may be called from any thread; what it returns
// does not change afterwards.
#pragma once

#include <string>

struct evp_pkey_st;
struct x509_st;

namespace tl::test {

enum class TestCertificate { kGood, kWrongHost, kExpired, kUnknownAuthority };

struct CertificateAndKey {
  x509_st* certificate = nullptr;
  evp_pkey_st* key = nullptr;
};

class TestCertificates {
 public:
  // Makes everything on first use and sets SSL_CERT_FILE.
  static const TestCertificates& Get();

  const CertificateAndKey& For(TestCertificate which) const;
  const std::string& authority_file() const { return authority_file_; }

  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

 private:
  CertificateAndKey authority_;
  CertificateAndKey rogue_authority_;
  CertificateAndKey good_, wrong_host_, expired_, unknown_;
  std::string directory_;
  std::string authority_file_;
};

}  // namespace tl::test
