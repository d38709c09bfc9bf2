/*
 * Turns command texts into address book changes, mails, pages and script edits. Execute looks the
 * parsed command up in kCommands, checks its argument count and calls the handler, whose false
 * result is a refusal. Mails and pages are prepared on the calling thread and handed as a job to
 * Deliver, which runs one at a time and puts the job's result into the status text that Request
 * returns. ADDUSERTOBOOK needs an earlier OPEN and SELECTUSER, and paging needs an open book.
 */
#include "notifier.h"

#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "base/text_limit.h"
#include "mail_message.h"
#include "notify/notifier_protocol.h"
#include "page_script.h"
#include "settings/locations.h"
#include "settings/settings_file.h"

extern char** environ;

namespace donotify {

namespace {

constexpr std::size_t kMailArguments = 9;
constexpr char kIdleText[] = "Scheduler looking for pages to sent";
constexpr char kNoSerialText[] =
    "Could not use a serial port: pages go over the network, no serial port is used";

std::string FromPlaceholder(const std::string& value) {
  return value == std::string(1, tl::kEmptyFieldPlaceholder) ? std::string() : value;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Joins the time and 64 random bits with the sender's domain, as in
// 1700000000.0123abcd89ef4567@host for user@host. A sender without an @ gets a name under
// .invalid, a top-level domain reserved so that it belongs to no real host.
std::string MessageId(const std::string& sender) {
  std::random_device random;
  char id[64];
  std::snprintf(id, sizeof id, "%lld.%08x%08x", static_cast<long long>(std::time(nullptr)),
                random(), random());
  const auto at = sender.rfind('@');
  return std::string(id) + "@" +
         (at == std::string::npos ? "tidelantern.invalid" : sender.substr(at + 1));
}

}  // namespace

std::optional<ProgramOptions> ParseOptions(const std::vector<std::string>& args,
                                           std::string* error) {
  ProgramOptions options;
  options.allowed_uid = ::getuid();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (i + 1 >= args.size()) {
      *error = name + " needs a value";
      return std::nullopt;
    }
    const std::string& value = args[++i];
    if (name == "--socket")
      options.socket = value;
    else if (name == "--settings")
      options.settings_file = value;
    else if (name == "--install-dir")
      options.install_dir = value;
    else if (name == "--cache-dir")
      options.cache_dir = value;
    else if (name == "--opener")
      options.opener = value;
    else if (name == "--allowed-uid")
      options.allowed_uid = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    else {
      *error = "unknown option " + name;
      return std::nullopt;
    }
  }
  if (options.socket.empty() || options.cache_dir.empty()) {
    *error = "--socket and --cache-dir are needed";
    return std::nullopt;
  }
  return options;
}

// Handlers rely on these counts when they index their arguments, so a count must cover the highest
// index its handler reads. -2 stands for none or one argument.
const Notifier::CommandEntry Notifier::kCommands[] = {
    {"OPEN", 1, &Notifier::Open},
    {"SELECTUSER", 1, &Notifier::SelectUser},
    {"ADDUSERTOBOOK", 4, &Notifier::AddUser},
    {"SAVEADDRBOOK", 0, &Notifier::SaveBook},
    {"SENDMAILMESSAGE", -1, &Notifier::SendMailMessage},
    {"SENDMESSAGE", 3, &Notifier::SendMessage},
    {"TESTSCRIPT", 2, &Notifier::TestScript},
    {"EDITSCRIPT", -2, &Notifier::EditScript},
    {"SETSERIAL", 0, &Notifier::SetSerial},
    {"SETUSERSERIAL", 0, &Notifier::SetSerial},
    {"SETDIALOGPOS", 1, &Notifier::SetDialogPos},
    {"TERMINATE", 0, &Notifier::Terminate},
};

// book_ is built from options_ because the parameter has been moved from by then; this needs
// options_ to be declared before book_. box may be null, as main passes it when the key cannot be
// opened.
Notifier::Notifier(ProgramOptions options, const tl::SecretBox* box)
    : options_(std::move(options)), box_(box), book_(options_.cache_dir, box), status_(kIdleText) {}

Notifier::~Notifier() { WaitForDelivery(); }

bool Notifier::Execute(const std::string& text) {
  auto command = ParseCommand(text);
  if (!command) return false;
  for (const auto& entry : kCommands) {
    if (command->name != entry.name) continue;
    const auto count = command->args.size();
    const bool fits = entry.arguments == -1   ? count >= kMailArguments
                      : entry.arguments == -2 ? count <= 1
                                              : count == static_cast<std::size_t>(entry.arguments);
    return fits && (this->*entry.handler)(command->args);
  }
  return false;
}

std::optional<std::string> Notifier::Request(const std::string& item) {
  if (item != tl::kStatusItem) return std::nullopt;
  return tl::CutToCharacters(status(), tl::kStatusReplyBytes - 1);
}

std::string Notifier::status() const {
  std::lock_guard guard(status_lock_);
  return status_;
}

void Notifier::SetStatus(std::string text) {
  std::lock_guard guard(status_lock_);
  for (const auto& secret : secrets_) {
    // This also keeps an empty password out of the loop below, where an empty search text would
    // match at every position without end.
    if (secret.size() < 3) continue;
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
      text.replace(at, secret.size(), "****");
  }
  status_ = std::move(text);
}

void Notifier::WaitForDelivery() {
  if (delivery_.joinable()) delivery_.join();
}

bool Notifier::Deliver(const std::string& busy_text, std::function<std::string()> job) {
  // The exchange tests and claims the slot in one step; a second delivery is refused, not queued.
  if (delivering_.exchange(true)) return false;
  // The previous thread may still be ending although its flag is clear. Joining it first means
  // nothing of the old delivery can come after the new busy text.
  WaitForDelivery();
  SetStatus(busy_text);
  delivery_ = std::jthread([this, job = std::move(job)] {
    SetStatus(job());
    delivering_ = false;
  });
  return true;
}

// The order matters: FindPageScript takes the first match, so a user's script hides an installed
// one of the same name, and EditScript creates new scripts in the first directory.
std::vector<std::filesystem::path> Notifier::ScriptDirs() const {
  std::vector<std::filesystem::path> dirs;
  if (!options_.settings_file.empty()) dirs.push_back(options_.settings_file.parent_path());
  if (!options_.install_dir.empty()) dirs.push_back(options_.install_dir);
  return dirs;
}

std::string Notifier::CaFile() const {
  const char* file = std::getenv("SSL_CERT_FILE");
  return file ? file : "";
}

bool Notifier::Open(const Args& args) { return book_.Open(args[0]); }

bool Notifier::SelectUser(const Args& args) {
  if (args[0].empty()) return false;
  selected_user_ = args[0];
  return true;
}

bool Notifier::AddUser(const Args& args) {
  if (!book_.is_open() || selected_user_.empty()) return false;
  book_.Put(selected_user_, {args[0], FromPlaceholder(args[1]), FromPlaceholder(args[2]), args[3]});
  return true;
}

bool Notifier::SaveBook(const Args&) { return book_.Save(); }

bool Notifier::SendMailMessage(const Args& args) {
  // kind, sender name, extra, subject, body length, body, server, flag,
  // recipient; a body holding the separator arrives in several pieces.
  std::string body = args[5];
  // Takes the pieces up to the last three arguments. With nine, the loop does not run; with
  // eleven, the body is args 5 to 7 joined by the separator, the server is args 8 and the
  // recipient args 10.
  for (std::size_t i = 6; i + 3 < args.size(); ++i) body += tl::kArgumentSeparator + args[i];
  const std::string& server = args[args.size() - 3];
  const std::string& recipient = args.back();

  MailContent mail;
  mail.to = ParseRecipients(recipient);
  mail.from = SenderFor(args[1], mail.to);
  mail.subject = args[3];
  mail.body = body;
  mail.date = std::time(nullptr);
  mail.message_id = MessageId(mail.from.address);

  SmtpServer smtp;
  smtp.server = server;
  smtp.ca_file = CaFile();
  if (!options_.settings_file.empty()) {
    auto box = box_;
    // Read anew for each mail, so a changed login applies without a restart; without a settings
    // file no login is used.
    const tl::Settings settings =
        tl::ReadSettings(tl::DefaultSettingsLocations(options_.settings_file.string()), box);
    smtp.login = settings.email.smtp_login;
    smtp.password = settings.email.smtp_password.clear;
  }
  {
    // Set before Deliver, so the password is already known for masking when this mail's first
    // status text is written.
    std::lock_guard guard(status_lock_);
    secrets_ = {smtp.password};
  }
  const std::string to = mail.to.empty() ? recipient : mail.to.front().address;
  return Deliver("Sending mail to " + to, [smtp = std::move(smtp), mail = std::move(mail)] {
    const std::string error = donotify::SendMail(smtp, mail);
    return error.empty() ? std::string("Mail Sent") : "Mail sending failed: " + error;
  });
}

// False means no open book, an unknown user or a delivery already running. A missing or faulty
// script still counts as an accepted command and returns true, with the fault told only in the
// status text.
bool Notifier::SendPageOf(const std::string& user, const std::string& text, bool test) {
  if (!book_.is_open()) return false;
  const auto entry = book_.Find(user);
  if (!entry) return false;
  {
    std::lock_guard guard(status_lock_);
    secrets_ = {entry->password};
  }
  const std::string failed = test ? "Script failed: " : "Page sending failed: ";
  const std::filesystem::path script_path = FindPageScript(entry->script, ScriptDirs());
  if (script_path.empty()) {
    SetStatus(failed + "no script " + entry->script);
    return true;
  }
  auto parsed = ParsePageScript(ReadWhole(script_path),
                                PageValues{entry->phone, entry->pager_id, entry->password});
  if (auto* error = std::get_if<std::string>(&parsed)) {
    SetStatus(failed + script_path.filename().string() + ", " + *error);
    return true;
  }
  const std::filesystem::path base = script_path.parent_path();
  return Deliver(
      (test ? "Testing script " : "Sending page with ") + script_path.filename().string(),
      [script = std::get<PageScript>(std::move(parsed)), text, base, failed, test, ca = CaFile()] {
        const std::string error = RunPageScript(script, text, base, ca);
        if (!error.empty()) return failed + error;
        return std::string(test ? "Script finished" : "Page Sent");
      });
}

// SENDMESSAGE brings the text first and the user second, TESTSCRIPT the other way round.
bool Notifier::SendMessage(const Args& args) { return SendPageOf(args[1], args[0], false); }

bool Notifier::TestScript(const Args& args) { return SendPageOf(args[0], args[1], true); }

bool Notifier::EditScript(const Args& args) {
  const std::string name = args.empty() ? "" : args[0];
  if (ScriptDirs().empty()) return false;
  std::filesystem::path path;
  if (!name.empty()) {
    path = FindPageScript(name, ScriptDirs());
    // A name found nowhere becomes a new file in the first directory; one that is not a plain file
    // name leaves path empty and is refused below.
    if (path.empty() && !ScriptFileName(name).empty())
      path = ScriptDirs().front() / ScriptFileName(name);
  } else {
    // The empty path forces the first round; if Script1.pag and Script2.pag exist, the loop ends
    // at Script3.pag.
    for (int n = 1; path.empty() || std::filesystem::exists(path); ++n)
      path = ScriptDirs().front() / ("Script" + std::to_string(n) + ".pag");
  }
  if (path.empty()) return false;
  if (!std::filesystem::exists(path)) {
    std::ofstream out(path, std::ios::binary);
    out << NewScriptTemplate();
    if (!out.flush()) {
      SetStatus("Could not create the script " + path.filename().string());
      return false;
    }
  }
  std::string opener = options_.opener;
  std::string file = path.string();
  char* argv[] = {opener.data(), file.data(), nullptr};
  pid_t child = 0;
  // posix_spawnp returns the error number itself and looks the opener up in PATH. The child is not
  // waited for; main ignores SIGCHLD, so it leaves no zombie.
  if (posix_spawnp(&child, opener.c_str(), nullptr, nullptr, argv, environ) != 0) {
    SetStatus("Could not start " + opener + " for " + path.filename().string());
    return false;
  }
  return true;
}

bool Notifier::SetSerial(const Args&) {
  SetStatus(kNoSerialText);
  return true;
}

bool Notifier::SetDialogPos(const Args&) { return true; }

// Only raises the flag; the server's loop looks at it between rounds, so this command is still
// answered.
bool Notifier::Terminate(const Args&) {
  terminate_ = true;
  return true;
}

}  // namespace donotify
