// Reading a file that comes from elsewhere (an import source, an export
// file): only a regular file is read, never a FIFO or a device that would
// block or never end, and only up to a size.
//
// Threads: plain file reads, callable from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tl {

// The bytes of the regular file `name`, opened relative to the directory
// `dir_fd` (AT_FDCWD for a plain path). With `follow_links` false a symbolic
// link is not followed and counts as unreadable. Nullopt when the file cannot
// be opened, is not a regular file, cannot be read or is larger than
// `max_bytes`.
std::optional<std::string> ReadRegularFile(int dir_fd, const std::string& name,
                                           std::size_t max_bytes, bool follow_links);
// The same for a file already open as `fd`, from its current position.
std::optional<std::string> ReadRegularFile(int fd, std::size_t max_bytes);

}  // namespace tl
