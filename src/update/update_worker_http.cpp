#include "update/update_worker_http.h"

namespace tl {

namespace {
constexpr const char* kAccept = "text/*";
}

std::string WorkerHttpFetcher::Head(const std::string& location, CProfile& item) {
  return tl::Head(location, kAccept, item, HttpProfile::Worker, settings_.Get());
}

std::string WorkerHttpFetcher::GetToFile(const std::string& location, const std::string& path,
                                         CProfile& item) {
  return tl::GetToFile(location, path, kAccept, item, HttpProfile::Worker, settings_.Get());
}

}  // namespace tl
