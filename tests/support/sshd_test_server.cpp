/*
 * Starts sshd on a loopback port and waits until it accepts connections. The constructor leaves
 * the work to Prepare, which makes the directories and keys, picks a port, writes known_hosts and
 * the configuration, and only then forks, since those files need the keys and the port. A step
 * that fails leaves its reason in failure_, and the constructor then sets port_ to zero, which
 * running() reads as not started. The destructor stops whatever child pid_ still names, also after
 * a start that timed out.
 */
#include "support/sshd_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tl::test {

namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kPrivilegeDir = "/run/sshd";

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// A port on 127.0.0.1 that was free a moment ago.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  // The address still has port 0 here, which asks the kernel to choose one; getsockname reads the
  // choice back. If either call fails the result stays 0, which Prepare takes as no free port.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

bool MakeKey(const std::string& path) {
  const std::string command = "ssh-keygen -q -t ed25519 -N '' -f " + path + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace

bool SshdTestServer::Prepare(const Options& options) {
  namespace fs = std::filesystem;
  if (::access(kSshd, X_OK) != 0) {
    failure_ = std::string(kSshd) + " is not installed (openssh-server)";
    return false;
  }
  // sshd insists on its privilege separation directory, which only the
  // service's start-up makes.
  if (::access(kPrivilegeDir, F_OK) != 0 && (::geteuid() != 0 || ::mkdir(kPrivilegeDir, 0755))) {
    failure_ = std::string(kPrivilegeDir) + " is missing and cannot be made";
    return false;
  }
  const passwd* account = ::getpwuid(::geteuid());
  if (!account) {
    failure_ = "no user name";
    return false;
  }
  user_ = account->pw_name;
  home_ = options.dir + "/home";
  const std::string ssh = home_ + "/.ssh";
  std::error_code ignored;
  // This makes options.dir too when it is missing, so it has to come before the host key is
  // written there. An error shows up later, when ssh-keygen cannot write.
  fs::create_directories(ssh, ignored);
  const std::string host_key = options.dir + "/host_key";
  if (!MakeKey(host_key) || !MakeKey(ssh + "/id_ed25519")) {
    failure_ = "ssh-keygen cannot make the keys";
    return false;
  }
  port_ = FreePort();
  if (port_ <= 0) {
    failure_ = "no free port";
    return false;
  }
  // The entry needs the bracketed form because the port is not the standard one. The stream is a
  // temporary, closed at the end of the statement, so the file is complete before the server
  // starts.
  std::ofstream(ssh + "/known_hosts")
      << "[127.0.0.1]:" << port_ << " " << Contents(host_key + ".pub");
  const std::string config = options.dir + "/sshd_config";
  // The user's public key file serves directly as the authorized keys file, so no copy is made.
  std::ofstream(config) << "ListenAddress 127.0.0.1:" << port_ << "\n"
                        << "HostKey " << host_key << "\n"
                        << "PidFile none\n"
                        << "AuthorizedKeysFile " << ssh << "/id_ed25519.pub\n"
                        << "StrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                        << "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                        << "AllowUsers " << user_ << "\n"
                        << "Subsystem sftp internal-sftp -d " << options.root << "\n"
                        << "ForceCommand internal-sftp -d " << options.root << "\n";
  pid_ = ::fork();
  // The child only redirects its streams and becomes sshd. With -D sshd stays in the foreground,
  // so pid_ is the server itself and can be waited for and killed; _exit leaves without running
  // the test program's exit handlers if exec fails.
  if (pid_ == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
    }
    const std::string log = options.dir + "/sshd.log";
    ::execl(kSshd, kSshd, "-D", "-f", config.c_str(), "-E", log.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid_ < 0) {
    failure_ = "no process";
    return false;
  }
  // Up to 100 tries with 50 ms between them, so about five seconds before giving up.
  for (int i = 0; i < 100; ++i) {
    if (Accepts(port_)) return true;
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      // waitpid has reaped the child, so its number may be reused; -1 keeps the destructor from
      // signalling it.
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  failure_ = "sshd did not start: " + Contents(options.dir + "/sshd.log");
  return false;
}

SshdTestServer::SshdTestServer(Options options) {
  if (!Prepare(options)) port_ = 0;
}

SshdTestServer::~SshdTestServer() {
  // The test matters: kill with -1 would signal every process the user may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

}  // namespace tl::test
