// The checks the item property sheet runs when the user leaves a page, over
// the values being edited. Each answers the message to show, or nothing;
// after a message the page stays open and nothing is copied back to the
// record. The Relevancy page's keyword check lives with the relevancy
// expressions (analysis/).
//
// Threads: pure functions, callable from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/profile.h"

namespace tl {

inline constexpr std::size_t kItemNameCharacters = 79;

// The name as the General page keeps it: blanks at both ends removed, cut to
// its first 79 characters (never inside a UTF-8 sequence). Written back to
// `name`; "Subject Name is required." when nothing is left.
std::optional<std::string> CheckItemName(std::string& name);

struct NormalisedLocation {
  std::string location;                // the new text; the typed text after a message
  std::optional<std::string> message;  // why the location was refused
};

// A Channel location as the General page accepts it: blanks and control
// characters removed, leading '/' removed, "http://" put in front of a
// location without "//", an "https://" scheme in lower case (any other
// scheme than these two, or a drive letter, is refused),
// no "//" in the path before a '?', a '/' after a bare host, and the '#'
// fragment of a file name dropped.
NormalisedLocation NormaliseChannelLocation(std::string_view typed);

// General: the name, and in Channel mode the location, both written back to
// `edited`. Subject mode checks the name only.
std::optional<std::string> CheckGeneralPage(ProfileValues& edited, bool channel_mode);

// Schedule, with "According to Schedule" (Scheduled) and "Every" (RepeatMode
// 1) chosen: times are compared as hhmm (hours * 100 + minutes).
std::optional<std::string> CheckSchedulePage(const ProfileValues& edited);

// Archive: KeepVersions must not be less than the number of older versions,
// the value of LastVersionTag.
std::optional<std::string> CheckArchivePage(const ProfileValues& edited);

// Presentation: at least one way of showing new and deleted information.
std::optional<std::string> CheckPresentationPage(const ProfileValues& edited);

// User ID: the password typed twice alike, and no password without a user id.
std::optional<std::string> CheckUserIdPage(const ProfileValues& edited,
                                           const std::string& password_confirmation);

}  // namespace tl
