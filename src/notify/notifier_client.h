// The client of the notification program "donotify": finds or starts the
// program, sends the command sequences of each operation over the local
// socket and asks for its status.
//
// One conversation at a time: an operation that finds another one under way
// returns 0 at once and sends nothing. The status query has its own flag and
// its own connection, so it can run while a command sequence is under way.
// A command text over its limit is never cut: the operation sends nothing
// and returns 0.
//
// Threads: every member may be called from any thread (the Setup pages and
// shutdown on the front end's thread, the mail and pager worker on its own).
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace tl {

struct NotifierProgram {
  std::string socket_path;             // where the program listens
  std::string program;                 // the program to start; empty: never start one
  std::vector<std::string> arguments;  // its arguments
  std::string app_title = "Tidelantern";
  // How long a started program may take until it answers.
  std::chrono::milliseconds start_wait{10000};
};

class NotifierClient {
 public:
  explicit NotifierClient(NotifierProgram program) : program_(std::move(program)) {}

  int SendMail(const std::string& kind, const std::string& subject, const std::string& body,
               const std::string& mail_server, int flag, const std::string& recipient,
               const std::string& sender_name, const std::string& extra);
  int SendPage(const std::string& book, const std::string& user, const std::string& text);
  int AddUserToBook(const std::string& book, const std::string& user, const std::string& phone,
                    const std::string& pager_id, const std::string& password,
                    const std::string& script);
  int TestScript(const std::string& book, const std::string& user, const std::string& message);
  int EditScript(const std::string& script_name);
  int ConfigureSerialPort(const std::string& book, const std::string& user);
  int Terminate();

  // "Status Busy" while another status query runs; "Busy - <title>
  // communicating with DoNotify" while a command sequence holds the
  // conversation; "Not Running"; else the classified reply.
  std::string QueryStatus();
  // QueryStatus repeated while the answer is exactly "Status Busy".
  std::string SettledStatus();

  const NotifierProgram& program() const { return program_; }

 private:
  class Conversation;

  NotifierProgram program_;
  std::atomic<bool> conversation_taken_{false};
  std::atomic<bool> status_taken_{false};
};

// The status answer the callers wait for before a hand-over: true when it
// begins with "Inactive" or "Not Running".
bool NotifierIdle(const std::string& status);

// Shutdown: ends the program when its status says it is idle; a busy one is
// left running.
void TerminateIfIdle(NotifierClient& client);

// The program's default arguments and socket for a settings file, an
// installation directory and a cache directory; `program` is "donotify" in
// the directory of the running executable.
NotifierProgram DefaultNotifierProgram(const std::string& settings_file,
                                       const std::string& installation_dir,
                                       const std::string& cache_dir);

}  // namespace tl
