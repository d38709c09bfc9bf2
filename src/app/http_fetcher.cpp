/*
 * Forwards both page requests to the shared HTTP client functions with the same Accept value and
 * worker profile, reading the settings on each call, so SetOptions affects later requests.
 */
#include "app/http_fetcher.h"

namespace tl::app {
namespace {
constexpr const char* kAccept = "text/*";
}

std::string HttpPageFetcher::Head(const std::string& location, CProfile& item) {
  return tl::Head(location, kAccept, item, HttpProfile::Worker, settings_.Get());
}

std::string HttpPageFetcher::GetToFile(const std::string& location, const std::string& path,
                                       CProfile& item) {
  return tl::GetToFile(location, path, kAccept, item, HttpProfile::Worker, settings_.Get());
}

}  // namespace tl::app
