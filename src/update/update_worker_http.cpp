/*
 * Forwards both requests to the client's free functions; the tl:: prefix is needed because a plain
 * Head or GetToFile would name the member itself.
 */
#include "update/update_worker_http.h"

namespace tl {

FetchResult WorkerHttpFetcher::Head(const std::string& location, const FetchControl& control) {
  return tl::Head(location, accept_, control, profile_, settings_.Get());
}

FetchResult WorkerHttpFetcher::GetToFile(const std::string& location, const std::string& path,
                                         const FetchControl& control) {
  return tl::GetToFile(location, path, accept_, control, profile_, settings_.Get());
}

}  // namespace tl
