// A real SSH server on 127.0.0.1 for the SFTP upload tests: Debian's
// openssh-server run in a child process with a configuration, a host key
// and a user key made by the test, serving only SFTP, rooted at `root`.
// Started by the constructor, stopped by the destructor.
#pragma once

#include <sys/types.h>

#include <string>

namespace tl::test {

class SshdTestServer {
 public:
  struct Options {
    std::string dir;   // the server's and the user's files go here
    std::string root;  // where an SFTP session starts
  };
  explicit SshdTestServer(Options options);
  ~SshdTestServer();
  SshdTestServer(const SshdTestServer&) = delete;
  SshdTestServer& operator=(const SshdTestServer&) = delete;

  // False (with the reason) when the server could not start.
  bool running() const { return port_ > 0; }
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }
  std::string Address() const { return "sftp://127.0.0.1:" + std::to_string(port_); }
  // The user's home: ".ssh" holds the key the server accepts and a
  // known_hosts that lists the server's key.
  const std::string& home() const { return home_; }
  const std::string& user() const { return user_; }

 private:
  bool Prepare(const Options& options);
  pid_t pid_ = -1;
  int port_ = 0;
  std::string failure_;
  std::string home_;
  std::string user_;
};

}  // namespace tl::test
