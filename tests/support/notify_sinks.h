// The loopback SMTP server (Debian's aiosmtpd) and the HTTP sink for pages,
// each a child process on 127.0.0.1 that records what it receives; and the
// test authority's server certificate as files, for STARTTLS.
//
//   SinkProcess smtp("smtp", sandbox / "mail");
//   ... send to "127.0.0.1:" + std::to_string(smtp.port()) ...
//   auto mails = smtp.WaitForRecords(1);
//
// The destructor stops the process.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tl::test {

class SinkProcess {
 public:
  // `mode` is "smtp" or "http"; `extra` are further options of notify_sinks.py.
  SinkProcess(const std::string& mode, const std::filesystem::path& out_dir,
              const std::vector<std::string>& extra = {});
  ~SinkProcess();
  SinkProcess(const SinkProcess&) = delete;
  SinkProcess& operator=(const SinkProcess&) = delete;

  int port() const { return port_; }
  // Every record so far, waiting up to 10 s until there are at least `count`.
  std::vector<nlohmann::json> WaitForRecords(std::size_t count) const;
  std::vector<nlohmann::json> Records() const;

 private:
  std::filesystem::path out_dir_;
  int pid_ = -1;
  int port_ = 0;
};

struct ServerPemFiles {
  std::filesystem::path cert;
  std::filesystem::path key;
  std::string authority;  // the file SSL_CERT_FILE names
};

// The good server certificate of the test authority (see
// test_certificates.h) and its key as PEM files in `dir`.
ServerPemFiles WriteServerPemFiles(const std::filesystem::path& dir);

}  // namespace tl::test
