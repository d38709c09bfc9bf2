// Replacing a file so that a crash at any instant leaves either the old or the
// new content whole: write a temporary file beside it, flush and fsync it,
// rename it over the old one, fsync the directory.
//
// Threads: any; two writers of the same path must be serialised by the caller.
#pragma once

#include <string>
#include <string_view>

namespace tl {

// Returns 0 on success, else the errno of the step that failed (the old file
// is then untouched and the temporary file removed).
// The new file is readable and writable by the user only.
int ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Removes temporary files that a crash during ReplaceFileAtomically(path)
// left beside `path`.
void RemoveStaleReplacements(const std::string& path);

}  // namespace tl
