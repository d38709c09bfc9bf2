// Access to one setting by its section and key names, as the file spells
// them: for the command line's "settings get" and "settings set".
//
// Threads: pure functions over a Settings value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace tl {

enum class SettingKind { kText, kNumber, kFlag, kDirectory, kPassword };

struct SettingKey {
  const char* section;
  const char* key;
  SettingKind kind;
};

// Section and key compare without regard to case; nullptr when unknown.
const SettingKey* FindSettingKey(std::string_view section, std::string_view key);

// The value as the program uses it: flags as "1" or "0", numbers in decimal.
// A password answers whether one is set ("" or "(set)"), never the password.
std::string SettingText(const Settings& settings, const SettingKey& key);

// Sets the value from text; false when the text does not suit the kind
// (numbers in decimal, flags 0 or 1). Directories get their '/'.
bool SetSettingText(Settings& settings, const SettingKey& key, std::string_view text);

}  // namespace tl
