// The external browser: pages go to the browser program the user configured,
// started with the location as its one argument (an argument vector, never a
// shell, so no location can run a command). A running browser takes the page
// into its open window by its own single-instance mechanism, as browsers on
// Linux do.
//
// Threads: the front end's thread (it may show a message through the port).
#pragma once

#include <sys/types.h>

#include <string>

#include "base/ui_port.h"

namespace tl {

inline constexpr const char* kNothingToSend = "Nothing to send to external browser.";
inline constexpr const char* kCannotFindBrowser = "Can't find external browser:\r\n\r\n";

class ExternalBrowser {
 public:
  ExternalBrowser(std::string program, UserInterfacePort& ui)
      : program_(std::move(program)), ui_(ui) {}

  // The Setup sheet may name another program; the next Send uses it.
  void SetProgram(std::string program) { program_ = std::move(program); }

  // Shows `url`: "Nothing to send to external browser." for an empty one,
  // "Can't find external browser:" and the path when the program cannot be
  // started. True when the program was started.
  bool Send(const std::string& url);

  // Whether the browser this bridge started last is still running.
  bool IsRunning() const;

 private:
  std::string program_;
  UserInterfacePort& ui_;
  pid_t started_ = -1;
};

// Starts `program` with `argument`, detached from this process (it outlives
// it and leaves no zombie behind). Answers the started process's id, or -1
// with errno set when it could not be started.
pid_t StartDetached(const std::string& program, const std::string& argument);

}  // namespace tl
