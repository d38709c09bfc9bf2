/*
 * Converts single setting values between their stored text and the form used in memory, each
 * function building and returning a result of its own.
 */
#include "settings/setting_rules.h"

namespace tl {

bool FlagFromFirstCharacter(std::string_view text) { return !text.empty() && text.front() == '1'; }

std::string NormaliseDirectory(std::string_view text, TrailingBlanks blanks) {
  std::string dir(text);
  for (char& c : dir)
    if (c == '\\') c = '/';
  if (blanks == TrailingBlanks::kAll) {
    while (!dir.empty() && (dir.back() == ' ' || dir.back() == '\t')) dir.pop_back();
  } else if (!dir.empty() && dir.back() == ' ') {
    dir.pop_back();
  }
  // With kOne a text of three blanks still has two left here, so blanks alone count as empty too.
  if (dir.empty() || dir.find_first_not_of(" \t") == std::string::npos) return std::string();
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string NormaliseUploadingDirectory(std::string_view text) {
  std::string dir(text);
  if (!dir.empty() && dir.back() == ' ') dir.pop_back();
  return dir.empty() ? std::string("Ch_Guide") : dir;
}

std::string PublishMessageFromFile(std::string_view stored) {
  std::string message;
  for (std::size_t at = 0; at < stored.size();) {
    // At the last character substr yields just one character, so a lone "^" is copied as it is.
    if (stored.substr(at, 2) == "^^") {
      message += "\r\n";
      at += 2;
    } else {
      message += stored[at++];
    }
  }
  return message;
}

std::string PublishMessageToFile(std::string_view message) {
  std::string stored;
  for (std::size_t at = 0; at < message.size(); ++at) {
    char c = message[at];
    if (c == '\r' || c == '\n') {
      stored += "^^";
      // CR LF is taken as one break: "a", CR, LF, "b" gives "a^^b", not four carets.
      if (c == '\r' && at + 1 < message.size() && message[at + 1] == '\n') ++at;
    } else {
      stored += c;
    }
  }
  return stored;
}

}  // namespace tl
