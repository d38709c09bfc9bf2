// Requests through the monitor's HTTP client with the settings current when
// each request starts: by default the worker's (its form, the accept value
// "text/*"); the single-page fetch thread uses the page-fetch form with
// "text/plain".
//
// Threads: callable from every worker thread at once.
#pragma once

#include "net/http_client.h"
#include "update/update_worker.h"

namespace tl {

class WorkerHttpFetcher final : public PageFetcher {
 public:
  explicit WorkerHttpFetcher(const HttpSettingsSource& settings,
                             HttpProfile profile = HttpProfile::Worker,
                             std::string accept = "text/*")
      : settings_(settings), profile_(profile), accept_(std::move(accept)) {}
  FetchResult Head(const std::string& location, const FetchControl& control) override;
  FetchResult GetToFile(const std::string& location, const std::string& path,
                        const FetchControl& control) override;

 private:
  const HttpSettingsSource& settings_;
  const HttpProfile profile_;
  const std::string accept_;
};

}  // namespace tl
