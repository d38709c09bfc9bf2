/*
 * Loads the set of page templates into memory and fills in their "%%" marks: "%%1" to "%%9" take a
 * caller's value, "%%0" the time in an optional format. GuideText and GuideName make text fit for
 * HTML; ExpandTemplate does not escape, so that has to happen before values are passed in.
 */
#include "publish/guide_templates.h"

#include "publish/site_files.h"

namespace tl {

namespace {

// Indexed by the GuideTemplate value, so the order must match that enumeration.
constexpr std::array<std::string_view, kGuideTemplateCount> kFiles = {
    "Main_Beg.htm", "Main_New.htm", "Main_Old.htm", "Main_End.htm", "Fldr_Beg.htm", "Fldr_End.htm",
    "Fldr_Lnk.htm", "Fldr_Lse.htm", "Fldr_Pnn.htm", "Fldr_Pn.htm",  "Fldr_Pnu.htm", "Fldr_Pu.htm",
    "Fldr_Lnn.htm", "Fldr_Lpn.htm", "Fldr_Lkn.htm", "Fldr_Lkp.htm", "Fldr_Lnu.htm", "Fldr_Lpu.htm"};

std::string FormatTime(const std::string& format, std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  // strftime answers 0 both for "too small" and for an empty result; grow a
  // few times, then take the result as empty.
  for (std::size_t size = 128; size <= 16384; size *= 4) {
    // The sizes tried are 128, 512, 2048 and 8192.
    std::string out(size, '\0');
    const std::size_t n = std::strftime(out.data(), out.size(), format.c_str(), &local);
    if (n > 0) {
      out.resize(n);
      return out;
    }
  }
  return std::string();
}

}  // namespace

std::string_view GuideTemplateFile(GuideTemplate which) {
  return kFiles[static_cast<std::size_t>(which)];
}

std::optional<GuideTemplates> GuideTemplates::Load(const std::string& base_dir) {
  GuideTemplates set;
  for (std::size_t i = 0; i < kGuideTemplateCount; ++i) {
    const auto lines = ReadLines(base_dir + std::string(kFiles[i]));
    // One unreadable file fails the whole set, so a loaded set is complete.
    if (!lines) return std::nullopt;
    for (const auto& line : *lines) set.texts_[i] += line + "\r\n";
  }
  return set;
}

std::string ExpandTemplate(std::string_view text, const PlaceholderValues& values,
                           std::time_t now) {
  std::string out;
  out.reserve(text.size() + 256);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t mark = text.find("%%", i);
    // A mark with no character after it is copied as plain text.
    if (mark == std::string_view::npos || mark + 2 >= text.size()) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, mark - i));
    const char selector = text[mark + 2];
    i = mark + 3;
    if (selector < '0' || selector > '9') {
      // An unknown selector keeps all three characters: "%%x" stays "%%x".
      out.append(text.substr(mark, 3));
      continue;
    }
    if (selector != '0') {
      // Scanning goes on after the mark, so marks inside a value are not expanded.
      out.append(values.value[static_cast<std::size_t>(selector - '0')]);
      continue;
    }
    std::string format = kGuideTimeFormat;
    // "%%0(%Y)" gives just the year. Without a closing ')' the default format is used and the '('
    // stays as text.
    if (i < text.size() && text[i] == '(') {
      const std::size_t close = text.find(')', i + 1);
      if (close != std::string_view::npos) {
        format = std::string(text.substr(i + 1, close - i - 1));
        i = close + 1;
      }
    }
    out.append(FormatTime(format, now));
  }
  return out;
}

// '&' passes unchanged, so entities already in the text survive.
std::string GuideText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string GuideName(std::string_view name) {
  std::string out;
  // Escaping comes first; the entities it adds contain no spaces, so only the name's own are
  // replaced.
  for (char c : GuideText(name)) {
    if (c == ' ')
      out += "&nbsp;";
    else
      out += c;
  }
  return out;
}

}  // namespace tl
