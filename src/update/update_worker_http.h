// The worker's requests through the monitor's HTTP client: the worker form,
// the accept value "text/*", and the settings current when each request
// starts.
//
// Threads: callable from every worker thread at once.
#pragma once

#include "net/http_client.h"
#include "update/update_worker.h"

namespace tl {

class WorkerHttpFetcher final : public PageFetcher {
 public:
  explicit WorkerHttpFetcher(const HttpSettingsSource& settings) : settings_(settings) {}
  FetchResult Head(const std::string& location, const FetchControl& control) override;
  FetchResult GetToFile(const std::string& location, const std::string& path,
                        const FetchControl& control) override;

 private:
  const HttpSettingsSource& settings_;
};

}  // namespace tl
