// The user interface port a front end gives its document: everything goes to
// the front end's own port, except what a thread says while a redirection is
// in place on it. A command carried out for another process uses that, so
// its messages reach that process and not the screen.
//
// Threads: any; a redirection covers only the thread that made it.
#pragma once

#include "base/ui_port.h"

namespace tl {

class RedirectingUi final : public UserInterfacePort {
 public:
  explicit RedirectingUi(UserInterfacePort& base) : base_(base) {}

  MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                            MessageButtons buttons) override {
    return Target().ShowMessage(text, caption, icon, buttons);
  }
  std::optional<LoginAnswer> AskLogin(const LoginRequest& request) override {
    return Target().AskLogin(request);
  }
  CommandDialogAnswer AskCommandDialog(const CommandDialog& dialog) override {
    return Target().AskCommandDialog(dialog);
  }

  // While it lives, what this thread says goes to `target`.
  class Scope {
   public:
    explicit Scope(UserInterfacePort& target) : previous_(redirected_) { redirected_ = &target; }
    ~Scope() { redirected_ = previous_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    UserInterfacePort* previous_;
  };

 private:
  UserInterfacePort& Target() { return redirected_ ? *redirected_ : base_; }

  UserInterfacePort& base_;
  static inline thread_local UserInterfacePort* redirected_ = nullptr;
};

}  // namespace tl
