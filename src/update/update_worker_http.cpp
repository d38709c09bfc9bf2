#include "update/update_worker_http.h"

namespace tl {

std::string WorkerHttpFetcher::Head(const std::string& location, CProfile& item) {
  return tl::Head(location, accept_, item, profile_, settings_.Get());
}

std::string WorkerHttpFetcher::GetToFile(const std::string& location, const std::string& path,
                                         CProfile& item) {
  return tl::GetToFile(location, path, accept_, item, profile_, settings_.Get());
}

}  // namespace tl
