// The control channel between processes: the framing of request words and
// answer fields, and a server that streams its answer line by line and lets
// go of a handler still waiting when it stops.
#include "schedule/control_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/sandbox.h"

namespace tl {
namespace {

TEST(ControlChannelTest, FieldsSurviveTheFraming) {
  const std::vector<std::string> fields = {
      "MSG",  "Nothing retrieved for this Channel yet.\r\nPlease update.",
      "a\tb", "back\\slash",
      "",     "trailing\\"};
  const std::string line = JoinFields(fields);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.find('\r'), std::string::npos);
  EXPECT_EQ(SplitFields(line), fields);
  EXPECT_EQ(SplitFields(""), std::vector<std::string>{""});
}

TEST(ControlChannelTest, AnswersStreamAndStopReleasesAWaitingHandler) {
  test::Sandbox sandbox;
  ControlServer server;
  std::string error;
  std::atomic<bool> released{false};
  ASSERT_TRUE(server.Start(
      sandbox.dir(),
      [&](const std::string& request, const ControlServer::Send& send, std::stop_token stop) {
        if (request == "WAIT") {
          while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          released = true;
          return;
        }
        for (const auto& word : SplitFields(request)) send(JoinFields({"ECHO", word}));
      },
      &error))
      << error;

  std::vector<std::string> lines;
  ASSERT_TRUE(SendControlRequest(sandbox.dir(), JoinFields({"UPDATE", "1\n2"}),
                                 [&](const std::string& line) { lines.push_back(line); }));
  EXPECT_EQ(lines, (std::vector<std::string>{JoinFields({"ECHO", "UPDATE"}),
                                             JoinFields({"ECHO", "1\n2"})}));

  // A handler that waits for ever ends when the server stops, and so does
  // the client waiting for its answer.
  std::thread client([&] { SendControlRequest(sandbox.dir(), "WAIT", [](const std::string&) {}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server.Stop();
  client.join();
  EXPECT_TRUE(released);
  EXPECT_FALSE(SendControlRequest(sandbox.dir(), "STOP", [](const std::string&) {}));
}

}  // namespace
}  // namespace tl
