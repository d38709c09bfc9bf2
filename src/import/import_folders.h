// Where the import dialogs start. The front end makes the folder current and
// opens its file dialog there.
//
// Threads: pure functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>

#include "settings/ini_file.h"

namespace tl {

// The texts of the import dialogs' filters.
inline constexpr std::string_view kNetscapeDialogFilter =
    "Netscape Bookmark file (*.htm)|*.htm|Netscape Bookmark file (*.html)|*.html||";
inline constexpr std::string_view kLinksDialogFilter =
    "HTML file (*.htm)|*.htm|HTML file (*.html)|*.html||";

// The "Netscape" bookmark dialog: the folder part (up to and including the
// last "/") of "BookmarkPath" in section "Browser" of the settings file; at
// most 79 characters of it are used. A browser's program folder holds no
// bookmarks here, so without that key, or when it names no folder, the
// dialog starts in `home`.
std::string BookmarkStartFolder(const IniDocument& settings_file, const std::string& home);

}  // namespace tl
