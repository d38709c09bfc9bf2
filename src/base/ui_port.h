// The engine's only way to talk to the person at the screen: message boxes,
// yes/no questions, the login dialog and the command-file dialogs. Front ends implement it (the
// desktop hands the call to the GUI thread and blocks; the command line prints on stderr and
// answers from its options; tests record every text).
//
// Threads: callable from any thread. Never call it while holding a record,
// document or tree lock.
#pragma once

#include <optional>
#include <string>

namespace tl {

enum class MessageIcon { None, Information, Warning, Stop, Question };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

struct LoginRequest {
  std::string name;      // item name shown in the dialog
  std::string location;  // the page that asked for the login
  std::string user_id;   // proposed user id
};

struct LoginAnswer {
  std::string user_id;
  std::string password;
};

// The dialogs of a command-file run. The engine fills in every text; the
// kind fixes the buttons: Message "&OK"; Prompt and Error "&Continue" and
// "&Quit"; Debug "&Continue", "&Skip" and "&Quit".
enum class CommandDialogKind { Message, Prompt, Debug, Error };
enum class CommandDialogAnswer { Continue, Skip, Quit };

struct CommandDialog {
  CommandDialogKind kind = CommandDialogKind::Message;
  std::string caption;
  std::string heading;      // Debug and Error only
  std::string text;         // Message and Prompt: the text field
  std::string line_number;  // Error only: "Line number N"
  std::string original;     // Debug and Error: "Your original command:"
  std::string interpreted;  // Debug and Error: "Interpreted as:"
};

// A message text with its line breaks as the screen takes them: the engine's
// texts break lines with CR LF (some with LF CR, or a lone CR), each becomes
// one LF.
std::string MessageLines(const std::string& text);

// A command-file dialog as lines of text, for a front end without dialogs:
// caption, heading, line number, text, original and interpreted command, the
// empty ones left out, each ending in LF.
std::string CommandDialogLines(const CommandDialog& dialog);

class UserInterfacePort {
 public:
  virtual ~UserInterfacePort() = default;

  // A modal message box. An empty caption means the application title.
  virtual MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                                    MessageIcon icon, MessageButtons buttons) = 0;

  // The "User ID and Password Required" dialog; nullopt when cancelled.
  virtual std::optional<LoginAnswer> AskLogin(const LoginRequest& request) = 0;

  // A command-file dialog, modal; the main window comes to the front first.
  // Message answers Continue.
  virtual CommandDialogAnswer AskCommandDialog(const CommandDialog& dialog) = 0;

  // Shorthands.
  void Tell(const std::string& text, MessageIcon icon = MessageIcon::Information) {
    ShowMessage(text, std::string(), icon, MessageButtons::Ok);
  }
  bool AskYesNo(const std::string& text, const std::string& caption = std::string()) {
    return ShowMessage(text, caption, MessageIcon::Question, MessageButtons::YesNo) ==
           MessageAnswer::Yes;
  }
};

}  // namespace tl
