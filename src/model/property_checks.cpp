/*
 * Checks edited property values page by page and answers with the message for the first rule that
 * fails. The General page check trims the name, then in Channel mode normalises the typed
 * location, and writes results back; the other page checks only read. Normalisation works on its
 * own copy in a fixed order: strip characters, settle the scheme, test what follows it, then tidy
 * the end. The helpers compare and parse plain ASCII, so the locale plays no part.
 */
#include "model/property_checks.h"

#include "base/text_limit.h"

namespace tl {

namespace {

bool IsWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Control characters are never part of a location, and a CR or LF in one
// would end the request line early and let the rest pass as header lines.
bool IsBlankOrControl(char c) {
  // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the <= 0x20 test;
  // the cast keeps them in the location.
  auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F;
}

// Folds only A to Z; other bytes must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Reads the leading digits: "12a" gives 12, and an empty tag gives 0. The bound is tested before
// each multiplication, so the result never passes 10000009 and cannot overflow an int.
int VersionCount(std::string_view tag) {
  int count = 0;
  for (char c : tag) {
    if (c < '0' || c > '9' || count > 1000000) break;
    count = count * 10 + (c - '0');
  }
  return count;
}

// Keeps clock order as long as minutes stay below 100: 9:30 becomes 930 and 17:05 becomes 1705.
int Hhmm(int hours, int minutes) { return hours * 100 + minutes; }

}  // namespace

std::optional<std::string> CheckItemName(std::string& name) {
  // first and last bound a half-open range. For a name of blanks only they meet at the end, and
  // the empty range leads to the message below.
  std::size_t first = 0, last = name.size();
  while (first < last && IsWhitespace(name[first])) ++first;
  while (last > first && IsWhitespace(name[last - 1])) --last;
  name = CutToCharacters(std::string_view(name).substr(first, last - first), kItemNameCharacters);
  if (name.empty()) return std::string("Subject Name is required.");
  return std::nullopt;
}

NormalisedLocation NormaliseChannelLocation(std::string_view typed) {
  // A refusal hands back the text as typed, not the partly normalised copy.
  auto refuse = [typed](const char* message) {
    return NormalisedLocation{std::string(typed), std::string(message)};
  };
  const char* kIncorrect = "Incorrect Channel Location format.";

  std::string location;
  for (char c : typed)
    if (!IsBlankOrControl(c)) location += c;
  // For a location of slashes only the search gives npos; std::min turns that into the full size,
  // so everything is erased and the next test refuses it.
  location.erase(0, std::min(location.find_first_not_of('/'), location.size()));
  if (location.empty()) return refuse("Channel Location is required.");

  // A drive letter: made a file location, which the scheme test refuses.
  if (location.size() >= 2 && location[1] == ':') location = "file:///" + location;

  // This finds the first "//" anywhere, and whatever stands before it is taken as the scheme.
  // "host/a//b" is therefore refused here, with "host/a" as its scheme.
  std::size_t slashes = location.find("//");
  if (slashes == std::string::npos) {
    location = "http://" + location;
    slashes = 5;
  } else if (EqualsNoCase(std::string_view(location).substr(0, slashes), "https:")) {
    location.replace(0, slashes, "https:");
  } else if (!EqualsNoCase(std::string_view(location).substr(0, slashes), "http:")) {
    return refuse("Channel Location must begin with 'http://'.");
  }

  std::string_view rest = std::string_view(location).substr(slashes + 2);
  if (rest.empty()) return refuse(kIncorrect);
  // A "//" is accepted only after a '?': "host/a?u=x//y" passes, "host/a//b" does not.
  if (std::size_t second = rest.find("//"); second != std::string_view::npos) {
    std::size_t query = rest.find('?');
    if (query == std::string_view::npos || query > second) return refuse(kIncorrect);
  }

  if (rest.find('/') == std::string_view::npos) {
    // The append may reallocate the string and leave rest dangling, so rest must not be read after
    // this point.
    location += '/';
  } else if (location.back() != '/') {
    std::string_view segment = std::string_view(location).substr(location.rfind('/') + 1);
    std::size_t hash = segment.find('#');
    std::size_t dot = segment.find('.');
    std::size_t special = segment.find_first_of("?%&*@~!^=$+");
    // The fragment goes when the last segment has no dot, or has its first dot before the '#'.
    // "a.htm#top" becomes "a.htm", while "a#b.c" keeps its fragment.
    if (hash != std::string_view::npos && (dot == std::string_view::npos || dot < hash)) {
      std::size_t last_hash = location.rfind('#');
      if (special != std::string_view::npos && special > hash) {
        std::size_t from = location.rfind(segment[special]);
        location = location.substr(0, last_hash) + location.substr(from);
      } else {
        location.resize(last_hash);
      }
    }
  }
  return NormalisedLocation{std::move(location), std::nullopt};
}

std::optional<std::string> CheckGeneralPage(ProfileValues& edited, bool channel_mode) {
  std::string name = edited.Name;
  auto message = CheckItemName(name);
  // The trimmed and cut name is stored even when a message follows; the location is stored only
  // when accepted.
  edited.Name = name;
  if (message) return message;
  if (!channel_mode) return std::nullopt;
  NormalisedLocation normalised = NormaliseChannelLocation(edited.Location);
  if (normalised.message) return normalised.message;
  edited.Location = std::move(normalised.location);
  return std::nullopt;
}

std::optional<std::string> CheckSchedulePage(const ProfileValues& edited) {
  if (!edited.Scheduled || edited.RepeatMode != 1) return std::nullopt;
  // Equal times are refused, and so is a range across midnight: 22:00 to 6:00 compares 2200 with
  // 600.
  if (edited.UseWindow &&
      Hhmm(edited.FromHour, edited.FromMinute) >= Hhmm(edited.ToHour, edited.ToMinute))
    return std::string("The 'From/To' time range is incorrect.");
  if (Hhmm(edited.EveryHours, edited.EveryMinutes) == 0)
    return std::string("The 'Every' time cannot be set to 0:00.");
  return std::nullopt;
}

// Equal numbers pass: with the tag "7", KeepVersions 7 is accepted and 6 is refused.
std::optional<std::string> CheckArchivePage(const ProfileValues& edited) {
  if (edited.KeepVersions < VersionCount(edited.LastVersionTag))
    return "Maximum number of instances cannot be less than the current number of older "
           "versions (" +
           edited.LastVersionTag + ").";
  return std::nullopt;
}

// The groups for new and deleted text are tested separately, so a choice in one does not make up
// for an empty other.
std::optional<std::string> CheckPresentationPage(const ProfileValues& edited) {
  if (!edited.NewBorder && !edited.NewBackground && !edited.NewEmphasis)
    return std::string("Please select at least one of: Border, Color or Emphasize.");
  if (!edited.DeletedBorder && !edited.DeletedBackground && !edited.DeletedStrikeout)
    return std::string("Please select at least one of: Border, Color or Strike-out.");
  return std::nullopt;
}

// The comparison comes first, so a mistyped password is reported before a missing user id. A user
// id without a password is accepted.
std::optional<std::string> CheckUserIdPage(const ProfileValues& edited,
                                           const std::string& password_confirmation) {
  if (edited.Password != password_confirmation)
    return std::string("Password verification failed. Please re-enter the password.");
  if (!edited.Password.empty() && edited.UserId.empty())
    return std::string("Please enter the User ID.");
  return std::nullopt;
}

}  // namespace tl
