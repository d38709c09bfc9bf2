/*
 * Turns the client's own settings into libcurl's time and size options.
 */
#include "net/curl_limits.h"

namespace tl {

CurlLimits CurlLimitsOf(const HttpOptions& http) {
  CurlLimits limits;
  // Rounds up: 1500 ms gives 2 and 1 ms gives 1; libcurl takes 0 as no limit.
  limits.time_limit_seconds = static_cast<long>((http.transfer_time_limit_ms + 999) / 1000);
  limits.max_bytes = http.max_page_bytes;
  return limits;
}

void ApplyCurlLimits(CURL* handle, const CurlLimits& limits) {
  Curl()->easy_setopt(handle, CURLOPT_TIMEOUT, limits.time_limit_seconds);
  Curl()->easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
}

}  // namespace tl
