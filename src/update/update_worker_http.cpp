#include "update/update_worker_http.h"

namespace tl {

namespace {
constexpr const char* kAccept = "text/*";
}

FetchResult WorkerHttpFetcher::Head(const std::string& location, const FetchControl& control) {
  return tl::Head(location, kAccept, control, HttpProfile::Worker, settings_.Get());
}

FetchResult WorkerHttpFetcher::GetToFile(const std::string& location, const std::string& path,
                                         const FetchControl& control) {
  return tl::GetToFile(location, path, kAccept, control, HttpProfile::Worker, settings_.Get());
}

}  // namespace tl
