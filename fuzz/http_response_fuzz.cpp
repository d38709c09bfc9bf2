// Fuzzes the client's handling of received text: splitting a GET response,
// the status rules in every form, the header readers, the location and
// Base64 helpers that a Location header feeds, and on the secure path the
// proxy's answer to CONNECT. Checks what must hold for any input: results
// are slices of the input where they should be, the status texts keep
// their fixed beginnings and classes, and the moved text with its new
// location stays one clean line.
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
          if (d.result) {
            Check(tl::IsHttpFailure(*d.result));
            Check(tl::ClassifyFetchText(*d.result) != tl::FetchOutcome::kSuccess);
          }
          if (d.not_found) Check(d.result.has_value());
          Check(input.find(d.new_location) != std::string_view::npos);
          if (d.result && d.result->starts_with(tl::http_text::kMoved))
            Check(tl::IsSafeRequestText(*d.result));
        }
      }
    }
  }

  // A proxy's answer to CONNECT: open (2xx) or refused with one line.
  for (const bool is_get : {true, false}) {
    const std::optional<std::string> refusal = tl::TunnelRefusal(input, is_get);
    if (refusal) {
      const tl::FetchOutcome outcome = tl::ClassifyFetchText(*refusal);
      Check(outcome == tl::FetchOutcome::kFailure ||
            (is_get && outcome == tl::FetchOutcome::kPermanentFailure));
      Check(refusal->find('\n') == std::string::npos);
    } else {
      Check(input.starts_with("HTTP/"));
    }
  }

  const std::string last_modified = tl::LastModifiedLine(input);
  Check(last_modified.empty() || last_modified.starts_with("LAST-MODIFIED: "));
  const std::string content_type = tl::ContentTypeLine(input);
  Check(content_type.empty() || content_type.starts_with("CONTENT-TYPE: "));
  if (const std::optional<std::int64_t> length = tl::ContentLength(input)) Check(*length >= 0);
  const std::size_t header_end = tl::HeaderEnd(input);
  Check(header_end == std::string_view::npos || header_end + 2 <= input.size());
  const std::string location = tl::LocationUrl(input);
  Check(location.empty() || input.find(location) != std::string_view::npos);
  Check(location.find('\n') == std::string::npos);

  const tl::UrlParts parts = tl::SplitLocation(location.empty() ? input : location);
  Check(parts.Path.starts_with("/") && parts.Path.find('#') == std::string::npos);
  const std::string_view name = tl::ResolvableName(parts.Host);
  const std::string_view address = tl::AddressName(parts.Host);
  Check(address == name || (name.size() >= 2 && address == name.substr(1, name.size() - 2)));
  Check(tl::EncodeBase64(input).size() == (size + 2) / 3 * 4);
  return 0;
}
