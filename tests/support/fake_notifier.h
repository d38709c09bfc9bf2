// A stand-in for the notification program on a local socket: records every
// frame it gets and answers from the test's rules, so the client's command
// sequences and the workers' hand-overs can be checked exactly.
//
//   FakeNotifier program(sandbox / "n.sock");
//   program.SetStatus("Mail Sent");
//   program.Refuse("[OPEN(");  // commands beginning so are refused
//
// Threads: one thread per connection; every member may be called from any
// thread. The destructor stops the server and joins its threads.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tl::test {

class FakeNotifier {
 public:
  explicit FakeNotifier(std::filesystem::path socket);
  ~FakeNotifier();

  const std::filesystem::path& socket() const { return socket_; }
  // The STATUS reply.
  void SetStatus(std::string status);
  // Commands that begin with `prefix` are answered as refused.
  void Refuse(std::string prefix);
  // Commands (or requests) that begin with `prefix` are answered only after `delay`.
  void Delay(std::string prefix, std::chrono::milliseconds delay);

  // The command texts received, in order, without SETDIALOGPOS.
  std::vector<std::string> Commands() const;
  void ClearCommands();
  int status_requests() const { return status_requests_.load(); }

 private:
  void Serve(int fd);

  std::filesystem::path socket_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> status_requests_{0};
  mutable std::mutex mutex_;
  std::string status_ = "Scheduler looking for pages to sent";
  std::vector<std::string> refused_;
  std::vector<std::pair<std::string, std::chrono::milliseconds>> delayed_;
  std::vector<std::string> commands_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace tl::test
