// Fetching one image of a published page into the site being built, through
// libcurl (the system's proxy variables apply; the Proxy settings do not),
// bounded like every other transfer (net/curl_limits.h).
//
// Threads: the publish thread; one fetcher per thread.
#pragma once

#include <string>

#include "net/curl_limits.h"
#include "publish/site_files.h"

namespace tl {

enum class ImageFetchResult { kFailed = 0, kStored = 1, kDiskFull = 2 };

class ImageFetcher {
 public:
  virtual ~ImageFetcher() = default;
  // Fetches `address` into the file `local_path`.
  virtual ImageFetchResult FetchImage(const std::string& address,
                                      const std::string& local_path) = 0;
};

// The request headers for an image stored under `local_name`: the Accept
// type from the text after the name's first ".", and the agent text.
std::string ImageRequestAccept(const std::string& local_name);
inline constexpr const char* kImageAgent = "Marrowvane t.3.1";

class CurlImageFetcher final : public ImageFetcher {
 public:
  explicit CurlImageFetcher(WriteCall write = {}) : write_(std::move(write)) {}
  // The limits of the following fetches; until set, those of the default
  // settings.
  void SetLimits(const CurlLimits& limits) { limits_ = limits; }
  // GET with a forced reload; only a 200 answer is stored. http and https
  // only (certificates checked), redirects followed within those. A fetch
  // that passes a limit fails and leaves no file.
  ImageFetchResult FetchImage(const std::string& address, const std::string& local_path) override;

 private:
  WriteCall write_;
  CurlLimits limits_ = CurlLimitsOf(HttpOptions{});
};

}  // namespace tl
