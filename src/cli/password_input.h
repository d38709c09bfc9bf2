// A password given as "-" is read from standard input, never from the
// command line; typed at a terminal it is not echoed.
//
// Threads: the main thread.
#pragma once

#include <string>

namespace tl::cli {

// One line of standard input without its line end. At a terminal a prompt
// goes to stderr and echo is off while the line is typed.
std::string ReadPasswordFromStdin();

}  // namespace tl::cli
