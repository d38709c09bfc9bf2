// Where the import dialogs start. The front end makes the folder current and
// opens its file dialog there.
//
// Threads: pure functions, callable from any thread.
#pragma once

#include <string>

#include "settings/ini_file.h"

namespace tl {

// The "Netscape" bookmark dialog: the folder part (up to and including the
// last "/") of "BookmarkPath" in section "Browser" of the settings file, or,
// when that key is absent, of the external browser's program path; at most
// 79 characters of either are used. "" (the current folder) when the text
// names no folder.
std::string BookmarkStartFolder(const IniDocument& settings_file,
                                const std::string& browser_program);

}  // namespace tl
