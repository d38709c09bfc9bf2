// A client with a stop flag, a byte counter and a scratch file against a
// fresh loopback server.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "net/http_client.h"
#include "support/http_test_server.h"
#include "support/sandbox.h"

namespace tl::test {

class HttpClientTest : public ::testing::Test {
 protected:
  HttpClientTest() {
    options.chunk_pause_ms = 0;
    control.stop = [this] { return stop_requested.load(); };
    control.received = [this](long count) { received += count; };
  }

  std::string Get(const std::string& location, HttpProfile profile = HttpProfile::Worker) {
    last = GetToFile(location, out, "text/*", control, profile, options);
    return last.text;
  }
  std::string HeadAt(const std::string& location, HttpProfile profile = HttpProfile::Worker) {
    last = Head(location, "text/*", control, profile, options);
    return last.text;
  }
  std::string Body() const { return ReadFile(out); }
  bool BodyExists() const { return std::filesystem::exists(out); }
  // Every byte reported as received since the counter was last reset.
  int Bytes() const { return static_cast<int>(received.load()); }

  HttpTestServer server;
  Sandbox sandbox;
  std::atomic<bool> stop_requested{false};
  std::atomic<long long> received{0};
  FetchControl control;
  FetchResult last;
  HttpOptions options;
  std::string out = (sandbox / "web0.htm").string();
};

}  // namespace tl::test
