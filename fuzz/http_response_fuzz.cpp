// Fuzzes the client's handling of received text: splitting a GET response,
// the status rules in every form, the header readers, and the location and
// Base64 helpers that a Location header feeds. Checks what must hold for any
// input: results are slices of the input where they should be, and the
// status texts keep their fixed beginnings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/http_message.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsSliceOf(std::string_view part, std::string_view whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const tl::SplitResponse split = tl::SplitGetResponse(input);
  Check(IsSliceOf(split.header, input) && IsSliceOf(split.body, input));
  Check(split.has_status_line == input.starts_with("HTTP/"));

  for (const std::string_view header : {split.header, input}) {
    for (const bool is_get : {true, false}) {
      for (const tl::HttpProfile profile : {tl::HttpProfile::Worker, tl::HttpProfile::PageFetch}) {
        for (const bool proxy : {true, false}) {
          const tl::StatusDecision d = tl::ApplyStatusRules(header, {is_get, profile, proxy});
          if (d.result) Check(tl::IsHttpFailure(*d.result));
          if (d.not_found) Check(d.result.has_value());
        }
      }
    }
  }

  const std::string last_modified = tl::LastModifiedLine(input);
  Check(last_modified.empty() || last_modified.starts_with("LAST-MODIFIED: "));
  const std::string content_type = tl::ContentTypeLine(input);
  Check(content_type.empty() || content_type.starts_with("CONTENT-TYPE: "));
  const std::string location = tl::LocationUrl(input);
  Check(location.empty() || input.find(location) != std::string_view::npos);
  Check(location.find('\n') == std::string::npos);

  const tl::UrlParts parts = tl::SplitLocation(location.empty() ? input : location);
  Check(parts.Path.starts_with("/") && parts.Path.find('#') == std::string::npos);
  Check(tl::EncodeBase64(input).size() == (size + 2) / 3 * 4);
  return 0;
}
