// A client, an item and a scratch file against a fresh loopback server.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "model/profile.h"
#include "net/http_client.h"
#include "support/http_test_server.h"
#include "support/sandbox.h"

namespace tl::test {

class HttpClientTest : public ::testing::Test {
 protected:
  HttpClientTest() { options.chunk_pause_ms = 0; }

  std::string Get(const std::string& location, HttpProfile profile = HttpProfile::Worker) {
    return GetToFile(location, out, "text/*", item, profile, options);
  }
  std::string HeadAt(const std::string& location, HttpProfile profile = HttpProfile::Worker) {
    return Head(location, "text/*", item, profile, options);
  }
  std::string Body() const { return ReadFile(out); }
  bool BodyExists() const { return std::filesystem::exists(out); }
  int Bytes() const { return item.GetBytesTransferred(); }

  HttpTestServer server;
  Sandbox sandbox;
  CProfile item{1};
  HttpOptions options;
  std::string out = (sandbox / "web0.htm").string();
};

}  // namespace tl::test
