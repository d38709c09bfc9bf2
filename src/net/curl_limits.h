// The bounds of the transfers made through libcurl (a command file's
// Download, the Channel Guide's images): those of the client's own requests,
// from the same settings, so every transfer of the program ends within the
// Monitor's "TransferTimeLimit" and "MaxPageSize".
//
// Threads: none of its own; a CurlBodyLimit belongs to its transfer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/curl_library.h"
#include "net/http_client.h"

namespace tl {

struct CurlLimits {
  long time_limit_seconds = 0;  // the whole transfer, whole seconds rounded up
  std::int64_t max_bytes = 0;   // the body
};

CurlLimits CurlLimitsOf(const HttpOptions& http);

// Sets both limits on a handle: the time limit, and the size limit for a
// body that announces its length (libcurl refuses it before it comes). A
// body without a length is counted by the write callback (CurlBodyLimit).
void ApplyCurlLimits(CURL* handle, const CurlLimits& limits);

// A transfer's body as it arrives, against the size limit. The write
// callback refuses the data once Take answers false, which ends the
// transfer with an error.
class CurlBodyLimit {
 public:
  explicit CurlBodyLimit(const CurlLimits& limits) : left_(limits.max_bytes) {}

  // Counts `bytes` more; false once the body has passed the limit.
  bool Take(std::size_t bytes) {
    left_ -= static_cast<std::int64_t>(bytes);
    return left_ >= 0;
  }

 private:
  std::int64_t left_;
};

}  // namespace tl
