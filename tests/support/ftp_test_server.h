// A real FTP server on 127.0.0.1 for the upload tests: Debian's pyftpdlib
// run by /usr/bin/python3 in a child process, serving `root` to one user,
// optionally with explicit TLS (AUTH TLS) on a certificate made by the
// test. Started by the constructor, stopped by the destructor.
#pragma once

#include <sys/types.h>

#include <string>

namespace tl::test {

class FtpTestServer {
 public:
  struct Options {
    std::string root;  // the user's home directory
    std::string user = "guide";
    std::string password = "s3cret-pass";
    std::string certificate;  // a PEM file with key and certificate: TLS on
  };
  explicit FtpTestServer(Options options);
  ~FtpTestServer();
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  // False (with the reason) when the server could not start.
  bool running() const { return port_ > 0; }
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }
  std::string Address() const { return "ftp://127.0.0.1:" + std::to_string(port_); }
  // Every command the server received, one per line ("USER guide", "PASS ***", ...).
  std::string Commands() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string failure_;
  std::string log_path_;
};

}  // namespace tl::test
