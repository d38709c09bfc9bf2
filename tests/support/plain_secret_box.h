// A reversible stand-in for the password box, for tests that do not look at
// the stored form: "PLAIN$" + text.
#pragma once

#include "settings/secrets.h"

namespace tl::test {

class PlainSecretBox : public SecretBox {
 public:
  std::string Protect(std::string_view clear) const override {
    return clear.empty() ? std::string() : "PLAIN$" + std::string(clear);
  }
  std::optional<std::string> Reveal(std::string_view stored) const override {
    if (stored.starts_with("PLAIN$")) return std::string(stored.substr(6));
    return std::string(stored);
  }
};

}  // namespace tl::test
