// Replacing a file so that a crash at any instant leaves either the old or the
// new content whole: write a temporary file beside it, flush and fsync it,
// rename it over the old one, fsync the directory.
//
// Threads: any; two writers of the same path must be serialised by the caller.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tl {

// Returns 0 on success, else the errno of the step that failed (the old file
// is then untouched and the temporary file removed).
// The new file is readable and writable by the user only.
int ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Takes the next bytes of a file being written; false once a write failed.
using ByteSink = std::function<bool(std::string_view)>;
// The same with the content made while it is written: `produce` hands every
// byte in order to the sink, which writes it to the temporary file, so the
// whole content need never be in memory at once.
int ReplaceFileAtomically(const std::string& path,
                          const std::function<void(const ByteSink&)>& produce);

// The same with a copy of the file `from` (copied inside the kernel where
// the file system can).
int CopyFileAtomically(const std::string& from, const std::string& path);
// The same with the whole content of the regular file open as `from`, from
// its start: what was read through that descriptor even when the file was
// replaced since.
int CopyFileAtomically(int from, const std::string& path);

// Creates `path` anew with `bytes`, readable and writable by the user only:
// O_CREAT | O_EXCL | O_NOFOLLOW, so an existing file or a planted link there
// is never written through. Returns 0, or the errno of the failing step (a
// half-written file is removed again).
int WriteNewFile(const std::string& path, std::string_view bytes);

// Opens `path` for writing as a new, empty file private to the user, for
// scratch and generated files in directories others may write to: whatever
// is there is removed first (a regular file, or a symbolic link itself and
// never its target; anything else makes it fail), then
// the file is made with O_CREAT | O_EXCL | O_NOFOLLOW, so a link planted in
// between is never followed. Answers the descriptor, or -1 with errno set.
int OpenFreshFile(const std::string& path);

// Creates the missing directories of `path`, each private to the user
// (0700). Existing ones are left as they are. Returns 0 or the errno.
int MakePrivateDirectories(const std::string& path);

// Removes temporary files that a crash during ReplaceFileAtomically(path)
// left beside `path`.
void RemoveStaleReplacements(const std::string& path);

}  // namespace tl
