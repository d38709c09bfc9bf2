// The notification program's state and its commands: one table of command
// name, argument count and handler. The state (address book, selected
// user) is owned by the thread that runs the commands; deliveries (mail,
// pages) run one at a time on a thread of their own and report through the
// status text.
//
// Threads: Execute, Request and the accessors on the command thread only;
// the status text is shared with the delivery thread under a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "address_book.h"
#include "command_parser.h"

namespace donotify {

struct ProgramOptions {
  std::filesystem::path socket;
  std::filesystem::path settings_file;  // SMTP login; its directory holds the user's scripts
  std::filesystem::path install_dir;    // the scripts that come with the program
  std::filesystem::path cache_dir;      // the address books
  std::string opener = "xdg-open";      // opens a script in the desktop's editor
  std::uint32_t allowed_uid = 0;        // the only user whose connections are served
};

// The options from the command line; nullopt with `error` set when they are wrong.
std::optional<ProgramOptions> ParseOptions(const std::vector<std::string>& args,
                                           std::string* error);

class Notifier {
 public:
  Notifier(ProgramOptions options, const tl::SecretBox* box);
  ~Notifier();  // waits for a running delivery
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // A command text; false when it is refused (unknown, malformed, wrong
  // arguments, or a delivery cannot start).
  bool Execute(const std::string& text);
  // The data of a request item ("STATUS"); nullopt for an unknown item.
  std::optional<std::string> Request(const std::string& item);

  bool terminate_requested() const { return terminate_; }
  const ProgramOptions& options() const { return options_; }
  std::string status() const;
  // Waits until no delivery runs (for tests and the end of the program).
  void WaitForDelivery();

 private:
  using Args = std::vector<std::string>;
  struct CommandEntry {
    const char* name;
    int arguments;  // -1: at least the mail command's nine
    bool (Notifier::*handler)(const Args&);
  };
  static const CommandEntry kCommands[];

  bool Open(const Args& args);
  bool SelectUser(const Args& args);
  bool AddUser(const Args& args);
  bool SaveBook(const Args& args);
  bool SendMailMessage(const Args& args);
  bool SendMessage(const Args& args);
  bool TestScript(const Args& args);
  bool EditScript(const Args& args);
  bool SetSerial(const Args& args);
  bool SetDialogPos(const Args& args);
  bool Terminate(const Args& args);

  // Runs `job` on the delivery thread; false while another delivery runs.
  bool Deliver(const std::string& busy_text, std::function<std::string()> job);
  bool SendPageOf(const std::string& user, const std::string& text, bool test);
  void SetStatus(std::string text);
  std::vector<std::filesystem::path> ScriptDirs() const;
  std::string CaFile() const;

  ProgramOptions options_;
  const tl::SecretBox* box_;
  AddressBook book_;
  std::string selected_user_;
  std::atomic<bool> terminate_{false};

  mutable std::mutex status_lock_;
  std::string status_;
  std::vector<std::string> secrets_;  // never shown in a status text
  std::atomic<bool> delivering_{false};
  std::jthread delivery_;
};

}  // namespace donotify
