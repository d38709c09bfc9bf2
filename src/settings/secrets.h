// Protected storage of passwords in the profile and the settings file.
// The stored form is "TLP1$" + base64(nonce || secretbox(password)) under a
// per-user key file created with mode 0600. A value without the marker is
// clear text written by an earlier version.
//
// Threads: Protect and Reveal may be called from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tl {

class SecretBox {
 public:
  virtual ~SecretBox() = default;
  // The stored form of `clear` (an empty password stays empty).
  virtual std::string Protect(std::string_view clear) const = 0;
  // The clear password of a stored value: the value itself when it carries no
  // marker; nullopt when it is marked but cannot be opened with this key.
  virtual std::optional<std::string> Reveal(std::string_view stored) const = 0;
};

// The key lives in `key_file`; it is created (mode 0600, directory made) on
// first use. Returns nullptr with `error` set when the key cannot be had.
std::unique_ptr<SecretBox> OpenSecretBox(const std::string& key_file, std::string* error);

// True when a stored value carries the protected form's marker.
bool IsProtected(std::string_view stored);

// Default key file: $XDG_CONFIG_HOME/tidelantern/secret.key (else ~/.config/...).
std::string DefaultKeyFile();

}  // namespace tl
