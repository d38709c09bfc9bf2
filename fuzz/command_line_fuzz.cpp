// Command lines from a downloaded command file on arbitrary bytes: parsing,
// argument splitting and the expansions never crash, and a path that
// expands always stays inside the system's directories (nothing with "..",
// no doubled separator, beginning with one of the directories).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "script/command_interpreter.h"

namespace {

bool Inside(const std::string& path, const tl::CommandInterpreter& run) {
  for (const auto& [name, value] : run.directory_variables)
    if (path.compare(0, value.size(), value) == 0 || path + "/" == value) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = bytes.find('\n');
  const std::string_view variable = bytes.substr(0, cut == std::string_view::npos ? 0 : cut);
  const std::string_view line = cut == std::string_view::npos ? bytes : bytes.substr(cut + 1);

  tl::CommandEnvironment env;
  env.directories = {"/work/Cache/", "/program/Publish/", "/program/", "/program/Help/", "/work/"};
  env.slot = 7;
  tl::CommandInterpreter run(env, true);
  run.user_variables.emplace_back("V", std::string(variable));

  const auto args = tl::SplitArguments(line);
  for (const auto& arg : args)
    if (arg.size() > line.size()) std::abort();

  if (auto path = run.ExpandPath(line)) {
    if (path->find("..") != std::string::npos || path->find("//") != std::string::npos ||
        !Inside(*path, run))
      std::abort();
  }
  (void)run.ExpandText(line);
  // Checks expand their arguments; nothing runs.
  const int parsed = run.ParseCommand(line);
  if (parsed != 0 && parsed != 8) std::abort();
  return 0;
}
