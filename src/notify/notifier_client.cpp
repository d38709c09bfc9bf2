/*
 * Turns each notifier operation into command texts and runs them over a local socket, one frame
 * out and one answer back per command. An operation with arguments builds its texts first, checks
 * them against their limits and only then creates a Conversation, which takes the shared flag,
 * connects and, where allowed, starts the program. The status query bypasses Conversation: it has
 * its own flag and socket and merely reads the conversation flag. The free functions at the end
 * use that status for shutdown and fill in the program's default paths.
 */
#include "notify/notifier_client.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "base/text_limit.h"
#include "notify/notifier_protocol.h"

namespace tl {

namespace {

using Clock = std::chrono::steady_clock;

// The limit depends on the command, so its name is cut out between the leading bracket and the
// first parenthesis: in "[SETDIALOGPOS(20,20)]" the parenthesis is at index 13, so 12 characters
// from index 1 give SETDIALOGPOS. The text must not be empty, or substr throws.
bool FitsLimit(const std::string& text) {
  const std::size_t open = text.find('(');
  const std::string_view name = std::string_view(text).substr(1, open - 1);
  return CountCharacters(text) <= CommandTextLimit(name);
}

// Callers run this before they create a Conversation, so one overlong text stops the whole
// sequence before a program is started or a first command is sent.
template <class... Texts>
bool AllFit(const Texts&... texts) {
  return (FitsLimit(texts) && ...);
}

std::string OrPlaceholder(const std::string& value) {
  return value.empty() ? std::string(1, kEmptyFieldPlaceholder) : value;
}

// Starts the program detached from this process (so it outlives it and
// leaves no zombie), with its standard files on /dev/null: it must not hold
// our output open, or a caller reading it to the end would wait for the
// program. It reports through its status. False when it could not be
// executed.
bool StartProgram(const NotifierProgram& program) {
  // The argument list is built before the fork because allocating memory is not async-signal-safe
  // in the child. argv points into these strings, so argv_text must not change once the pointers
  // are taken.
  std::vector<std::string> argv_text{program.program};
  argv_text.insert(argv_text.end(), program.arguments.begin(), program.arguments.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  int report[2];
  // Close-on-exec makes the pipe report the exec: success closes the write end and the parent
  // reads end of file, failure sends errno through it.
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    ::setsid();
    // The second fork lets the middle process exit at once. The program is then no child of ours,
    // and the waitpid below returns without waiting for the program to end.
    if (::fork() == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0)
        for (int standard = 0; standard < 3; ++standard) ::dup2(null, standard);
      ::execv(argv[0], argv.data());
      const int error = errno;
      (void)!::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    ::_exit(0);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // This read blocks until the exec has succeeded or failed. It can see end of file only because
  // the parent closed its own write end above.
  int error = 0;
  ssize_t n = 0;
  do n = ::read(report[0], &error, sizeof error);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  return n == 0;  // the pipe closed on a successful exec
}

}  // namespace

// Holds the conversation for one command sequence: taking it is one atomic
// step, and it is given back (and the connection closed) on every exit.
class NotifierClient::Conversation {
 public:
  // A busy flag leaves fd_ at -1, just as a failed connection does, so callers need to test only
  // connected().
  Conversation(NotifierClient& client, bool may_start) : client_(client) {
    bool expected = false;
    taken_ = client_.conversation_taken_.compare_exchange_strong(expected, true);
    if (taken_) Connect(may_start);
  }
  // The socket is closed before the flag is released, so the next conversation cannot begin while
  // this connection is still open. A conversation that never got the flag must not clear it, as it
  // belongs to another one.
  ~Conversation() {
    if (fd_ >= 0) ::close(fd_);
    if (taken_) client_.conversation_taken_ = false;
  }
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  bool connected() const { return fd_ >= 0; }

  // One deadline covers both sending and receiving, so a slow send shortens the wait for the
  // answer. An answer of another kind than kDone counts as failure. Needs an open connection.
  bool Execute(const std::string& text, std::chrono::milliseconds timeout) {
    const Deadline deadline = Clock::now() + timeout;
    if (!SendFrame(fd_, {FrameKind::kExecute, text}, deadline)) return false;
    auto answer = ReceiveFrame(fd_, deadline);
    return answer && answer->kind == FrameKind::kDone;
  }

 private:
  void Connect(bool may_start) {
    const NotifierProgram& program = client_.program_;
    fd_ = ConnectNotifier(program.socket_path);
    if (fd_ < 0 && may_start && !program.program.empty()) {
      if (!StartProgram(program)) return;
      const auto until = Clock::now() + program.start_wait;
      // A started program needs time before it listens, so the connection is retried every 25 ms:
      // with the default start_wait of 10000 ms, at most about 400 times. If it never answers, fd_
      // stays negative.
      while (fd_ < 0 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        fd_ = ConnectNotifier(program.socket_path);
      }
    }
    // There is no window to place the program's dialogs by: the offset
    // from the screen's corner.
    if (fd_ >= 0) Execute("[SETDIALOGPOS(20,20)]", kLongTransaction);
  }

  NotifierClient& client_;
  bool taken_ = false;
  int fd_ = -1;
};

int NotifierClient::SendMail(const std::string& kind, const std::string& subject,
                             const std::string& body, const std::string& mail_server, int flag,
                             const std::string& recipient, const std::string& sender_name,
                             const std::string& extra) {
  // The command's field order differs from the parameter order. The body is preceded by its length
  // in characters, not bytes, so the two differ for multibyte text.
  const std::string text = CommandText(
      "SENDMAILMESSAGE", {kind, sender_name, extra, subject, std::to_string(CountCharacters(body)),
                          body, mail_server, std::to_string(flag), recipient});
  if (!AllFit(text)) return 0;
  Conversation conversation(*this, true);
  // Here 1 means the program confirmed the command; in the other operations it means only that the
  // program was reached.
  return conversation.connected() && conversation.Execute(text, kLongTransaction) ? 1 : 0;
}

int NotifierClient::SendPage(const std::string& book, const std::string& user,
                             const std::string& text) {
  const std::string open = CommandText("OPEN", {book});
  const std::string page = CommandText("SENDMESSAGE", {text, user, kPageFlag});
  const std::string save = CommandText("SAVEADDRBOOK", {});
  if (!AllFit(open, page, save)) return 0;
  Conversation conversation(*this, true);
  if (!conversation.connected()) return 0;
  // Without an opened book neither command is sent. The save follows even when the page was not
  // confirmed.
  if (conversation.Execute(open, kShortTransaction)) {
    conversation.Execute(page, kLongTransaction);
    conversation.Execute(save, kShortTransaction);
  }
  return 1;
}

int NotifierClient::AddUserToBook(const std::string& book, const std::string& user,
                                  const std::string& phone, const std::string& pager_id,
                                  const std::string& password, const std::string& script) {
  const std::string open = CommandText("OPEN", {book});
  const std::string select = CommandText("SELECTUSER", {user});
  const std::string add = CommandText(
      "ADDUSERTOBOOK", {phone, OrPlaceholder(pager_id), OrPlaceholder(password), script});
  const std::string save = CommandText("SAVEADDRBOOK", {});
  if (!AllFit(open, select, add, save)) return 0;
  Conversation conversation(*this, true);
  if (!conversation.connected()) return 0;
  if (conversation.Execute(open, kShortTransaction)) {
    conversation.Execute(select, kShortTransaction);
    conversation.Execute(add, kLongTransaction);
  }
  conversation.Execute(save, kShortTransaction);
  return 1;
}

int NotifierClient::TestScript(const std::string& book, const std::string& user,
                               const std::string& message) {
  const std::string open = CommandText("OPEN", {book});
  const std::string select = CommandText("SELECTUSER", {user});
  const std::string test = CommandText("TESTSCRIPT", {user, message});
  if (!AllFit(open, select, test)) return 0;
  Conversation conversation(*this, true);
  if (!conversation.connected()) return 0;
  // Selecting a user needs an opened book. With an empty book, or one that fails to open, the test
  // is still sent and carries the user's name itself.
  if (!book.empty() && conversation.Execute(open, kShortTransaction) && !user.empty())
    conversation.Execute(select, kShortTransaction);
  conversation.Execute(test, kLongTransaction);
  return 1;
}

int NotifierClient::EditScript(const std::string& script_name) {
  const std::string edit = CommandText("EDITSCRIPT", {script_name});
  if (!AllFit(edit)) return 0;
  Conversation conversation(*this, true);
  if (!conversation.connected()) return 0;
  conversation.Execute(edit, kLongTransaction);
  return 1;
}

// Chooses between two settings: no book sends SETSERIAL alone and ignores the user; a book without
// a user sends OPEN, SETSERIAL; a book with a user sends OPEN, SELECTUSER, SETUSERSERIAL. If the
// open fails, nothing more is sent.
int NotifierClient::ConfigureSerialPort(const std::string& book, const std::string& user) {
  const std::string open = CommandText("OPEN", {book});
  const std::string select = CommandText("SELECTUSER", {user});
  const std::string serial = CommandText("SETSERIAL", {});
  const std::string user_serial = CommandText("SETUSERSERIAL", {});
  if (!AllFit(open, select)) return 0;
  Conversation conversation(*this, true);
  if (!conversation.connected()) return 0;
  if (book.empty()) {
    conversation.Execute(serial, kLongTransaction);
  } else if (conversation.Execute(open, kShortTransaction)) {
    if (!user.empty()) {
      conversation.Execute(select, kShortTransaction);
      conversation.Execute(user_serial, kLongTransaction);
    } else {
      conversation.Execute(serial, kLongTransaction);
    }
  }
  return 1;
}

int NotifierClient::Terminate() {
  // The false keeps a program that is not running from being started merely to be ended.
  Conversation conversation(*this, false);
  if (!conversation.connected()) return 0;
  conversation.Execute(CommandText("TERMINATE", {}), kLongTransaction);
  return 1;
}

std::string NotifierClient::QueryStatus() {
  bool expected = false;
  if (!status_taken_.compare_exchange_strong(expected, true)) return "Status Busy";
  // Created only after the flag was won, so the early return above leaves the other query's flag
  // alone, while every later return releases this one.
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag = false; }
  } release{status_taken_};

  // The flag is read, not taken, so a status query never makes a command sequence fail as busy.
  if (conversation_taken_) return "Busy - " + program_.app_title + " communicating with DoNotify";
  const int fd = ConnectNotifier(program_.socket_path);
  if (fd < 0) return "Not Running";
  std::string reply;
  const Deadline deadline = Clock::now() + kShortTransaction;
  if (SendFrame(fd, {FrameKind::kRequest, kStatusItem}, deadline)) {
    if (auto answer = ReceiveFrame(fd, deadline); answer && answer->kind == FrameKind::kDone) {
      reply = answer->payload.substr(0, kStatusReplyBytes);
      // Keeps what precedes the first NUL; without one, find gives npos and the whole reply stays.
      // A failed exchange leaves the reply empty, and that is classified too.
      reply = reply.substr(0, reply.find('\0'));
    }
  }
  ::close(fd);
  return ClassifyStatus(reply);
}

std::string NotifierClient::SettledStatus() {
  std::string status = QueryStatus();
  // There is no limit on the retries. A "Busy - ..." answer ends the loop, since only the exact
  // text is repeated.
  while (status == "Status Busy") {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    status = QueryStatus();
  }
  return status;
}

bool NotifierIdle(const std::string& status) {
  return status.starts_with("Inactive") || status.starts_with("Not Running");
}

void TerminateIfIdle(NotifierClient& client) {
  // "Not Running" is left out because there is nothing to end. If a command sequence starts after
  // the status was read and still holds the conversation, Terminate returns 0 and the program
  // keeps running.
  if (client.SettledStatus().starts_with("Inactive")) client.Terminate();
}

NotifierProgram DefaultNotifierProgram(const std::string& settings_file,
                                       const std::string& installation_dir,
                                       const std::string& cache_dir) {
  NotifierProgram program;
  program.socket_path = DefaultNotifierSocket(cache_dir);
  std::error_code error;
  // With the error code a failed lookup does not throw: the program path stays empty, and the
  // client then connects only to a program already running.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) program.program = (self.parent_path() / "donotify").string();
  // The program gets the same socket path the client connects to; if the two differed, they would
  // never meet.
  program.arguments = {"--socket",      program.socket_path, "--settings",  settings_file,
                       "--install-dir", installation_dir,    "--cache-dir", cache_dir};
  return program;
}

}  // namespace tl
