/*
 * Runs a small Python script as a child process that serves FTP, and learns its port through a
 * pipe. The script binds to port 0, so the system picks a free port, and prints the number as its
 * first line. The constructor waits for that line, so a server that reports running() is already
 * bound. The script's debug log is the source of Commands().
 */
#include "support/ftp_test_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace tl::test {

namespace {

// argv: root user password log certificate ("" for none). Prints the port.
constexpr const char* kScript = R"(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.servers import FTPServer
root, user, password, log, cert = sys.argv[1:6]
logging.basicConfig(filename=log, level=logging.DEBUG, format='%(message)s')
if cert:
    from pyftpdlib.handlers import TLS_FTPHandler as Handler, TLS_DTPHandler
    class DataHandler(TLS_DTPHandler):
        # libcurl starts the data connection's handshake before it sends
        # the transfer command; the stock handler drops a data connection
        # that speaks before then.
        def readable(self):
            if self._ssl_accepting:
                return True
            if not self.receive and not self._initialized:
                return False
            return self.receive
    Handler.dtp_handler = DataHandler
    Handler.certfile = cert
else:
    from pyftpdlib.handlers import FTPHandler as Handler
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm='elradfmwMT')
Handler.authorizer = authorizer
server = FTPServer(('127.0.0.1', 0), Handler)
print(server.address[1], flush=True)
server.serve_forever()
)";

}  // namespace

FtpTestServer::FtpTestServer(Options options) {
  log_path_ = options.root + ".ftp.log";
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    // An early return leaves port_ at 0, so running() is false and failure_ tells why.
    failure_ = "no pipe";
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    ::close(pipe_fds[0]);
    ::execl("/usr/bin/python3", "python3", "-c", kScript, options.root.c_str(),
            options.user.c_str(), options.password.c_str(), log_path_.c_str(),
            options.certificate.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  if (pid_ < 0) {
    ::close(pipe_fds[0]);
    failure_ = "no process";
    return;
  }
  std::string line;
  // The parent has closed its writing end, so a child that dies early ends the read at once;
  // otherwise each byte may take up to ten seconds.
  pollfd ready{pipe_fds[0], POLLIN, 0};
  char c = 0;
  while (::poll(&ready, 1, 10000) > 0 && ::read(pipe_fds[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(pipe_fds[0]);
  // An empty or non-numeric line gives 0, which counts as not started.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) failure_ = "pyftpdlib did not start (is python3-pyftpdlib installed?)";
}

FtpTestServer::~FtpTestServer() {
  // The test matters: kill() with -1 would signal every process the user may signal. Waiting
  // afterwards leaves no zombie and lets the child finish with its log before it is removed.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  ::unlink(log_path_.c_str());
}

std::string FtpTestServer::Commands() const {
  // If the log cannot be opened, nothing is copied and the result is empty.
  std::ifstream in(log_path_);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace tl::test
