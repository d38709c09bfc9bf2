// ".pag" scripts: where a page goes. A script is a short text file of lines
//   post URL               a POST request (http or https) starts
//   header Name: Value     a header line of the request above
//   body text              its body is the page as plain text
//   body json KEY          its body is {"KEY": page}
//   append FILE            the page is appended as a line to FILE
//   # ...                  a comment
// %PHONE%, %PAGERID% and %PASSWORD% in a line are replaced by the address
// book's values, so a topic or token need not be written into the script.
//
// Threads: ParsePageScript and FindPageScript are pure or read only;
// RunPageScript blocks and may run on any thread.
#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace donotify {

struct PageValues {
  std::string phone;
  std::string pager_id;
  std::string password;
};

struct PagePost {
  std::string url;
  std::vector<std::string> headers;
  enum class Body { kNone, kText, kJson } body = Body::kNone;
  std::string json_key;
};

struct PageScript {
  std::vector<PagePost> posts;
  std::vector<std::string> appends;  // files, as written
};

// The script, or the text of the first fault ("line 3: ...").
std::variant<PageScript, std::string> ParsePageScript(const std::string& text,
                                                      const PageValues& values);

// Runs every step of the script; empty on success, otherwise what failed
// (never the address book's password). Relative append files are taken in
// `base_dir`.
std::string RunPageScript(const PageScript& script, const std::string& page,
                          const std::filesystem::path& base_dir, const std::string& ca_file);

// The script of that name ("ntfy" or "ntfy.pag") in the first of `dirs`
// that has it; empty when none has or the name is not a plain file name.
std::filesystem::path FindPageScript(const std::string& name,
                                     const std::vector<std::filesystem::path>& dirs);

// The name with ".pag" appended unless it ends so; empty for a name that is
// not a plain file name (empty, "." or "..", or with a '/').
std::string ScriptFileName(const std::string& name);

// The text a new script starts with.
std::string NewScriptTemplate();

}  // namespace donotify
