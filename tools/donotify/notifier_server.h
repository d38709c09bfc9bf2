// The program's end of the local socket: listens at the socket path (mode
// 0600), serves connections of the allowed user only, one frame at a time
// each, and hands commands and requests to the Notifier on this thread.
//
// Threads: Run blocks on the calling thread, which owns the Notifier.
#pragma once

#include <string>

#include "notifier.h"

namespace donotify {

class NotifierServer {
 public:
  explicit NotifierServer(Notifier& notifier) : notifier_(notifier) {}
  ~NotifierServer();

  // Binds the socket. False with `error` set when another program already
  // answers there or the socket cannot be made.
  bool Listen(std::string* error);
  // Serves until TERMINATE.
  void Run();

 private:
  void Serve(int fd);

  Notifier& notifier_;
  int listener_ = -1;
};

}  // namespace donotify
