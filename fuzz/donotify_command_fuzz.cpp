// donotify's readers of what arrives over its socket and from script files,
// on arbitrary bytes: no crash, and a command that parses is rebuilt from
// its name and arguments byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "command_parser.h"
#include "mail_message.h"
#include "notify/notifier_protocol.h"
#include "page_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  if (auto command = donotify::ParseCommand(bytes)) {
    if (tl::CommandText(command->name, command->args) != bytes) std::abort();
  }

  auto script = donotify::ParsePageScript(bytes, {"555", "id", "pw"});
  if (auto* parsed = std::get_if<donotify::PageScript>(&script)) {
    for (const auto& post : parsed->posts)
      if (post.url.empty()) std::abort();
  }

  for (const auto& address : donotify::ParseRecipients(bytes)) {
    if (address.address.empty()) std::abort();
    const std::string header = donotify::HeaderAddress(address);
    if (header.find('\n') != std::string::npos && header.find("\r\n ") == std::string::npos)
      std::abort();
  }
  return 0;
}
