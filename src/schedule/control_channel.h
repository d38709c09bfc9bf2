// The control channel of a running monitor (the `run` command or the desktop
// program): another process of the same user on the same working directory
// sends it one request line and reads its answer, line by line, until the
// monitor closes the connection. A Unix-domain socket in the cache directory
// carries it; only peers of the same user are heard.
//
// Words of a request and fields of an answer line are separated by tabs and
// escaped with EscapeField, so a text never breaks the framing.
//
// Threads: the server accepts on a thread of its own and answers every
// connection on a thread of its own, where the handler runs;
// SendControlRequest may be called from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/file_holders.h"

namespace tl {

inline constexpr const char* kControlSocketName = "Marrowv.ctl";

// "\\", tab, LF and CR become "\\\\", "\\t", "\\n" and "\\r", and back.
std::string EscapeField(const std::string& text);
std::string UnescapeField(const std::string& text);
std::string JoinFields(const std::vector<std::string>& fields);
std::vector<std::string> SplitFields(const std::string& line);

class ControlServer {
 public:
  // Sends one answer line (without its LF); false once the peer is gone.
  using Send = std::function<bool(const std::string& line)>;
  // Answers one request; runs on the connection's thread and ends the
  // connection by returning. `stop` is requested when the server stops.
  using Handler =
      std::function<void(const std::string& request, const Send& send, std::stop_token stop)>;

  ControlServer() = default;
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Listens at cache_dir + kControlSocketName (a socket left by a process
  // that died is replaced). False with `error` set when it cannot.
  bool Start(const std::string& cache_dir, Handler handler, std::string* error);
  // Stops listening, asks every open connection's handler to end and waits
  // for them.
  void Stop();

 private:
  struct Connection {
    std::jthread thread;
    std::atomic<bool> done{false};
  };
  void Serve(std::stop_token stop);
  void Answer(UniqueFd peer, Connection& connection, std::stop_token stop);

  std::string path_;
  UniqueFd listener_;
  Handler handler_;
  std::list<Connection> connections_;  // the accept thread's own
  std::jthread thread_;
};

// Sends `request` to the monitor on cache_dir and hands every answer line to
// `on_line` until the monitor closes the connection. False when no monitor
// listens there.
bool SendControlRequest(const std::string& cache_dir, const std::string& request,
                        const std::function<void(const std::string& line)>& on_line);

}  // namespace tl
