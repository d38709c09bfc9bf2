// The control channel of a running monitor: another process of the same
// user on the same working directory asks it, in one line of text, to stop
// updating an item or all of them. A Unix-domain socket in the cache
// directory carries the request; only peers of the same user are heard.
//
// Threads: the server answers on a thread of its own and hands each request
// to the handler there; SendControlRequest may be called from any thread.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "base/file_holders.h"

namespace tl {

inline constexpr const char* kControlSocketName = "Marrowv.ctl";

class ControlServer {
 public:
  // `handler` gets the request line and answers the reply line.
  using Handler = std::function<std::string(const std::string& request)>;

  ControlServer() = default;
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Listens at cache_dir + kControlSocketName (a socket left by a process
  // that died is replaced). False with `error` set when it cannot.
  bool Start(const std::string& cache_dir, Handler handler, std::string* error);
  void Stop();

 private:
  void Serve(std::stop_token stop);

  std::string path_;
  UniqueFd listener_;
  Handler handler_;
  std::jthread thread_;
};

class Monitor;

// The monitor's answer to a request: "STOP" stops every update, "STOP <id>"
// that item's; the stop itself runs on the monitor's loop thread. Answers
// "ok" or why not. Any thread (the doc is only looked up).
std::string AnswerControlRequest(Monitor& monitor, const std::string& request);

// Sends one request to the monitor on cache_dir; nullopt-like false when no
// monitor listens there. `reply` gets its answer.
bool SendControlRequest(const std::string& cache_dir, const std::string& request,
                        std::string* reply);

}  // namespace tl
