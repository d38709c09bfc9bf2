// tidelantern-cli publish: the guide of a monitored page, and its messages.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/cli_runner.h"
#include "support/ftp_test_server.h"
#include "support/http_test_server.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::CliRunner;
using test::HttpTestServer;
using test::ServerReply;

// Publishes the guide of one monitored page and checks the written files, the messages and the
// exit status. Configure writes the settings file anew, and AddUpdatedChannel then adds Subject 0
// and Channel 1 and retrieves the page; a test that publishes a guide needs both steps, settings
// first. The guide is written below the working directory, and one test sends it on from there to
// a loopback FTP server.
class CliPublish : public ::testing::Test {
 protected:
  // `more` lands at the end of the [Publish] section, so its keys belong there.
  void Configure(const std::string& publish_directory, const std::string& more = {}) {
    test::WriteFile(cli.settings_path(), "[General]\nWorkingDir=" + cli.working_dir() +
                                             "\n[Monitor]\nChunkPause=0\n[Publish]\n"
                                             "PublishDirectory=" +
                                             publish_directory + "\n" + more);
  }
  void AddUpdatedChannel() {
    server.Route("", "/page.htm",
                 ServerReply::Page("<html><head><title>News</title></head>"
                                   "<body>Story</body></html>"));
    ASSERT_EQ(cli.Run({"add-subject", "News", "--set", "Scheduled=0"}).status, 0);
    ASSERT_EQ(cli.Run({"add-channel", "0", server.Url("/page.htm"), "--name", "Daily"}).status, 0);
    ASSERT_EQ(cli.Run({"update", "1"}).status, 0);
  }
  std::string publish_dir() const { return cli.working_dir() + "Guide/"; }

  CliRunner cli;
  HttpTestServer server;
};

TEST_F(CliPublish, PublishesTheGuideOfAnUpdatedChannel) {
  Configure(publish_dir());
  AddUpdatedChannel();
  const auto published = cli.Run({"publish"});
  ASSERT_EQ(published.status, 0) << published.err;
  EXPECT_EQ(published.out, publish_dir() + "\n");
  // Progress goes to stderr, which leaves stdout with nothing but the directory.
  EXPECT_NE(published.err.find("[2/2] Publishing News"), std::string::npos) << published.err;
  const std::string guide = test::ReadFile(publish_dir() + "Ch_Guide.htm");
  EXPECT_NE(guide.find("<A HREF=\"./NoFrame/News00.htm\""), std::string::npos) << guide;
  EXPECT_TRUE(fs::exists(publish_dir() + "Mv_Pub/News00.htm"));

  // Published means seen.
  EXPECT_NE(cli.Run({"show", "1"}).out.find("Kind: 9"), std::string::npos);
}

TEST_F(CliPublish, TheRunsNotificationFollowsIt) {
  // Set under [Publish] and not on the Channel, so it concerns the publishing run itself.
  Configure(publish_dir(), "NotifyOnScreen=1\n");
  AddUpdatedChannel();
  const auto published = cli.Run({"publish"});
  ASSERT_EQ(published.status, 0) << published.err;
  EXPECT_NE(published.err.find("Tidelantern Notification"), std::string::npos) << published.err;
  EXPECT_NE(published.err.find(" -- *** The Channel Guide is published. *** Description: "),
            std::string::npos)
      << published.err;
}

// The images of a published page keep the Monitor's transfer limits: one
// whose server falls silent is cut off at the time limit, fails as any
// failed image does and leaves no file; the page still refers to it.
TEST_F(CliPublish, LocalisedImagesKeepTheTransferTimeLimit) {
  // Configure does not fit here: the limits belong under [Monitor], while its extra text ends up
  // under [Publish].
  test::WriteFile(cli.settings_path(),
                  "[General]\nWorkingDir=" + cli.working_dir() +
                      "\n[Monitor]\nChunkPause=0\nRetries=1\nTransferTimeLimit=1\n[Publish]\n"
                      "PublishDirectory=" +
                      publish_dir() + "\nDownloadImage=1\n");
  server.Route("", "/page.htm",
               ServerReply::Page("<html><head><title>News</title></head>"
                                 "<body><img src=\"silent.gif\"></body></html>"));
  // Three bytes arrive, then silence on an open connection. With no Content-Length the client
  // cannot tell that the image is over, so only the time limit ends the transfer.
  server.Route("GET", "/silent.gif",
               ServerReply::Raw("HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\nGIF").Hold());
  ASSERT_EQ(cli.Run({"add-subject", "News", "--set", "Scheduled=0"}).status, 0);
  ASSERT_EQ(cli.Run({"add-channel", "0", server.Url("/page.htm"), "--name", "Daily"}).status, 0);
  ASSERT_EQ(cli.Run({"update", "1"}).status, 0);

  // steady_clock is not moved by changes of the system time, so the difference is real elapsed
  // time.
  const auto start = std::chrono::steady_clock::now();
  const auto published = cli.Run({"publish"});
  ASSERT_EQ(published.status, 0) << published.err;
  // Well before the minute of silence libcurl's own speed check allows.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  int fetches = 0;
  // Each comparison adds 0 or 1. A total of 1 shows that the image was asked for and not tried
  // again after the cut-off.
  for (const auto& r : server.Requests()) fetches += r.Target() == "/silent.gif";
  EXPECT_EQ(fetches, 1);
  // The three bytes that did arrive must not stay behind as a broken image.
  EXPECT_FALSE(fs::exists(publish_dir() + "Cache/News00/loc_img/A0000000.gif"));
  EXPECT_NE(
      test::ReadFile(publish_dir() + "Cache/News00/Dai00000.htm").find("./loc_img/A0000000.gif"),
      std::string::npos);
}

TEST_F(CliPublish, UploadsTheGuideWithFtp) {
  const std::string remote = cli.working_dir() + "remote";
  // Made first, since the server is given this directory to serve.
  fs::create_directories(remote);
  test::FtpTestServer ftp({remote, "guide", "s3cret-pass", ""});
  // Where the FTP server cannot be started the test is skipped with the reason, not failed.
  if (!ftp.running()) GTEST_SKIP() << ftp.failure();
  // The address comes from the running server, so the settings can only be written after it.
  Configure(publish_dir(), "FTP Server=" + ftp.Address() +
                               "\nUser Name=guide\nPassword=s3cret-pass\nUploading Directory=\n");
  AddUpdatedChannel();
  const auto published = cli.Run({"publish", "--ftp"});
  ASSERT_EQ(published.status, 0) << published.err;
  EXPECT_NE(
      published.err.find("Uploading the pages\n"
                         "The Channel Guide has been successfully uploaded to the FTP server."),
      std::string::npos)
      << published.err;
  // The progress and messages on stderr must not give away the password.
  EXPECT_EQ(published.err.find("s3cret-pass"), std::string::npos);
  // The uploaded copy must equal the local one byte for byte.
  EXPECT_EQ(test::ReadFile(remote + "/Ch_Guide/Ch_Guide.htm"),
            test::ReadFile(publish_dir() + "Ch_Guide.htm"));
  EXPECT_TRUE(fs::exists(remote + "/Ch_Guide/Mv_Pub/News00.htm"));
}

TEST_F(CliPublish, MessagesEndWithStatusOne) {
  // The root directory is answered like a directory that was not defined.
  Configure("/");
  const auto undefined = cli.Run({"publish"});
  EXPECT_EQ(undefined.status, 1);
  EXPECT_EQ(undefined.err,
            "The Publish Directory must be defined in the File Setup Publish tab.\n");

  Configure(publish_dir());
  // Nothing has been added to the tree, so there is nothing to publish: status 1, no path on
  // stdout and no Mv_Pub left behind.
  const auto empty = cli.Run({"publish"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out, "");
  EXPECT_FALSE(fs::exists(publish_dir() + "Mv_Pub"));
  // An unknown option is wrong usage and gives 2, not the 1 of a run that could not publish.
  EXPECT_EQ(cli.Run({"publish", "--now"}).status, 2);
}

}  // namespace
}  // namespace tl
