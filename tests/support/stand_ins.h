// Stand-ins for the ports a front end provides, for tests, benchmarks and
// fuzz targets that drive the engine without one: a user interface that
// answers every question the same way, a password box that stores the clear
// text, and a tree sink that drops every message. Header only, so that
// targets outside the test suites can use it without the test library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/ui_port.h"
#include "model/ports.h"
#include "settings/secrets.h"

namespace tl::test {

class SilentUi final : public UserInterfacePort {
 public:
  explicit SilentUi(MessageAnswer answer = MessageAnswer::Ok) : answer_(answer) {}
  MessageAnswer ShowMessage(const std::string&, const std::string&, MessageIcon,
                            MessageButtons) override {
    return answer_;
  }
  std::optional<LoginAnswer> AskLogin(const LoginRequest&) override { return std::nullopt; }
  CommandDialogAnswer AskCommandDialog(const CommandDialog&) override {
    return CommandDialogAnswer::Quit;
  }

 private:
  MessageAnswer answer_;
};

class ClearSecretBox final : public SecretBox {
 public:
  std::string Protect(std::string_view clear) const override { return std::string(clear); }
  std::optional<std::string> Reveal(std::string_view stored) const override {
    return std::string(stored);
  }
};

class DroppingSink final : public TreeMessageSink {
 public:
  void Post(TreeMessage) override {}
};

}  // namespace tl::test
