#include "analysis/version_format.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "analysis/page_scan.h"

namespace tl {

void AppendHeaderBlock(std::string& to, std::string_view date, std::string_view location,
                       std::string_view link_text) {
  // The format is expanded by hand: the fields are byte strings that may hold
  // NUL or "%" and have no length limit.
  std::string_view format = kHeaderFormat;
  const std::string_view fields[] = {date, location, link_text};
  std::size_t next_field = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      to.push_back(format[i]);
    } else if (format[i + 1] == '%') {
      to.push_back('%');
      ++i;
    } else {  // "%s"
      to.append(fields[next_field++]);
      ++i;
    }
  }
}

void AppendIdentifierList(std::string& to, const std::vector<std::int32_t>& identifiers) {
  to.append("<!--");
  char digits[16];
  for (std::size_t i = 0; i < identifiers.size(); ++i) {
    if (i > 0) {
      to.push_back(',');
      if (i % 20 == 0) to.push_back('\n');
    }
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, identifiers[i]);
    to.append(digits, end);
  }
  to.append("-->\n");
}

void AppendBannerComment(std::string& to, const BannerFields& fields) {
  to.append("\n<!- - - - - - Vantorell Tidelantern - - - - - -\n");
  to.append("      Name: ").append(fields.name).push_back('\n');
  to.append("      Date: ").append(fields.date).push_back('\n');
  to.append("  Location: ").append(fields.location).push_back('\n');
  if (!fields.keywords.empty()) to.append("  Keywords: ").append(fields.keywords).push_back('\n');
  if (fields.change_threshold != 0) {
    char number[24];
    std::snprintf(number, sizeof number, "%-3d", fields.change_threshold);
    to.append("  % Change: ").append(number).push_back('\n');
  }
  to.append("-->\n\n");
}

void AppendBaseLine(std::string& to, std::string_view base) {
  to.append("<BASE HREF=\"").append(base).append("\">\n");
}

std::string BaseOf(std::string_view location) {
  const std::size_t scheme = location.find("//");
  if (scheme != std::string_view::npos &&
      location.find('/', scheme + 2) == std::string_view::npos) {
    // "http://host": the host's root, not "http://", is the base.
    std::string base(location);
    base.push_back('/');
    return base;
  }
  const std::size_t slash = location.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  return std::string(location.substr(0, slash + 1));
}

namespace {

// Puts `text` at `to`; answers the end. An empty view may have no bytes
// at all to copy from.
char* Put(char* to, std::string_view text) {
  if (!text.empty()) std::memcpy(to, text.data(), text.size());
  return to + text.size();
}

}  // namespace

void WriteMarkedBlock(OutputFile& out, std::int32_t id, std::string_view body, bool relevant,
                      std::string_view after) {
  char digits[16];
  const auto formatted = std::to_chars(digits, digits + sizeof digits, id);
  const std::string_view number(digits, static_cast<std::size_t>(formatted.ptr - digits));
  const std::string_view close = relevant ? "R-->" : "-->";
  // Blocks are many and mostly short: while the buffer has room the block
  // goes there in one piece, without a write call per part.
  const std::size_t size = kBlockStartPrefix.size() + number.size() + 3 + body.size() +
                           kBlockEndPrefix.size() + number.size() + close.size() + after.size();
  if (char* to = out.Room(size)) {
    to = Put(to, kBlockStartPrefix);
    to = Put(to, number);
    to = Put(to, "-->");
    to = Put(to, body);
    to = Put(to, kBlockEndPrefix);
    to = Put(to, number);
    to = Put(to, close);
    out.Commit(Put(to, after));
    return;
  }
  out.Write(kBlockStartPrefix);
  out.Write(number);
  out.Write("-->");
  out.Write(body);
  out.Write(kBlockEndPrefix);
  out.Write(number);
  out.Write(close);
  if (!after.empty()) out.Write(after);
}

}  // namespace tl
