// The 18 templates of the Channel Guide ("Base" in the installation's
// "Publish" directory) and the expansion of their placeholders.
//
// Threads: plain values; the publish thread owns the loaded set and the
// placeholder values of its run.
#pragma once

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tl {

enum class GuideTemplate {
  kMainBeg,
  kMainNew,
  kMainOld,
  kMainEnd,
  kFldrBeg,
  kFldrEnd,
  kFldrLnk,
  kFldrLse,
  kFldrPnn,
  kFldrPn,
  kFldrPnu,
  kFldrPu,
  kFldrLnn,
  kFldrLpn,
  kFldrLkn,
  kFldrLkp,
  kFldrLnu,
  kFldrLpu,
};
inline constexpr std::size_t kGuideTemplateCount = 18;

// The file name of a template ("Main_Beg.htm", ...).
std::string_view GuideTemplateFile(GuideTemplate which);

// The templates, each held with every line ended by CR LF.
class GuideTemplates {
 public:
  // Reads all 18 from `base_dir` (ending in '/'); nullopt when one cannot be
  // opened.
  static std::optional<GuideTemplates> Load(const std::string& base_dir);
  const std::string& text(GuideTemplate which) const {
    return texts_[static_cast<std::size_t>(which)];
  }

 private:
  std::array<std::string, kGuideTemplateCount> texts_;
};

// The default format of value 0, the time of the expansion.
inline constexpr const char* kGuideTimeFormat = "%B %d, %Y at %I:%M %p";

// Values 1 to 9 of the placeholders "%%1" .. "%%9"; they persist between
// expansions, so a template sees the values last set.
struct PlaceholderValues {
  std::array<std::string, 10> value;  // index 0 unused: "%%0" is the time
  void Set(int n, std::string text) { value[static_cast<std::size_t>(n)] = std::move(text); }
};

// Expands "%%N" in `text`: N = 0 the local time `now` (with "(FORMAT)"
// directly after it, that strftime format instead of the default), 1..9 the
// values. "%%" before any other character, or at the very end, stays.
std::string ExpandTemplate(std::string_view text, const PlaceholderValues& values, std::time_t now);

// Text from a record made safe inside the guide's markup and attributes:
// "<", ">" and quotation marks become character references ("&" stays, as
// page titles arrive with their entities).
std::string GuideText(std::string_view text);

// Value 3: GuideText with every blank replaced by "&nbsp;".
std::string GuideName(std::string_view name);

}  // namespace tl
