/*
 * Runs a Python helper script as a child process and reads back what it recorded, and writes a
 * test certificate and key to disk. The constructor starts the child and blocks until it prints
 * its port on a pipe; after that the two sides share only numbered JSON files in the output
 * directory, which are read afresh on each call. Failures are reported as test failures, not
 * exceptions, so construction still completes.
 */
#include "support/notify_sinks.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "support/test_certificates.h"

extern char** environ;

namespace tl::test {

namespace {

int Spawn(std::vector<std::string> args, int out_fd) {
  // These pointers refer to the strings in `args`, which is taken by value and so outlives the
  // spawn call.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

SinkProcess::SinkProcess(const std::string& mode, const std::filesystem::path& out_dir,
                         const std::vector<std::string>& extra)
    : out_dir_(out_dir) {
  std::filesystem::create_directories(out_dir);
  std::vector<std::string> args{"/usr/bin/python3", TL_TEST_SUPPORT_DIR "notify_sinks.py", mode,
                                out_dir.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return;
  pid_ = Spawn(args, pipe_fds[1]);
  ::close(pipe_fds[1]);
  FILE* out = ::fdopen(pipe_fds[0], "r");
  char line[64] = "";
  // Blocks until the child prints a line or exits; "PORT 8025" sets port_ to 8025, anything else
  // leaves it 0.
  if (pid_ > 0 && std::fgets(line, sizeof line, out)) std::sscanf(line, "PORT %d", &port_);
  std::fclose(out);
  if (port_ == 0) ADD_FAILURE() << "the " << mode << " sink did not start";
}

SinkProcess::~SinkProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::vector<nlohmann::json> SinkProcess::Records() const {
  std::vector<nlohmann::json> records;
  // Stops at the first missing number: with 1.json, 2.json and 4.json present, two records come
  // back.
  for (int n = 1;; ++n) {
    std::ifstream in(out_dir_ / (std::to_string(n) + ".json"));
    if (!in) break;
    records.push_back(nlohmann::json::parse(in));
  }
  return records;
}

std::vector<nlohmann::json> SinkProcess::WaitForRecords(std::size_t count) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto records = Records();
  while (records.size() < count && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    records = Records();
  }
  // After a timeout this may hold fewer than `count` records, so callers must check the size.
  return records;
}

ServerPemFiles WriteServerPemFiles(const std::filesystem::path& dir) {
  const TestCertificates& certificates = TestCertificates::Get();
  const CertificateAndKey& good = certificates.For(TestCertificate::kGood);
  ServerPemFiles files{dir / "server-cert.pem", dir / "server-key.pem",
                       certificates.authority_file()};
  FILE* cert = std::fopen(files.cert.c_str(), "w");
  FILE* key = std::fopen(files.key.c_str(), "w");
  // The null cipher leaves the key unencrypted, so no passphrase is needed; `dir` must already
  // exist.
  const bool written =
      cert && key && PEM_write_X509(cert, good.certificate) == 1 &&
      PEM_write_PrivateKey(key, good.key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (cert) std::fclose(cert);
  if (key) std::fclose(key);
  if (!written) ADD_FAILURE() << "the test certificate could not be written";
  return files;
}

}  // namespace tl::test
