#include "base/text_limit.h"

namespace tl {

namespace {

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Length in bytes of the character that starts at `at`: the lead byte and the
// continuation bytes that really follow it, at most as many as it announces.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t expected = 0;
  if (lead >= 0xC2 && lead <= 0xDF)
    expected = 1;
  else if (lead >= 0xE0 && lead <= 0xEF)
    expected = 2;
  else if (lead >= 0xF0 && lead <= 0xF4)
    expected = 3;
  std::size_t length = 1;
  while (expected > 0 && at + length < text.size() &&
         (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
    ++length;
    --expected;
  }
  return length;
}

}  // namespace

std::size_t CountCharacters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += CharacterLength(text, at)) ++count;
  return count;
}

std::string CutToCharacters(std::string_view text, std::size_t max_characters) {
  std::size_t at = 0;
  for (std::size_t count = 0; count < max_characters && at < text.size(); ++count)
    at += CharacterLength(text, at);
  return std::string(text.substr(0, at));
}

bool HasControlCharacters(std::string_view text) {
  for (char c : text)
    if (IsControl(c)) return true;
  return false;
}

std::string BlankControlCharacters(std::string_view text) {
  std::string clean(text);
  for (char& c : clean)
    if (IsControl(c)) c = ' ';
  return clean;
}

}  // namespace tl
