// The upload against a real FTP server on 127.0.0.1 (pyftpdlib): the
// mirrored tree byte for byte, the remote directory's default, refused
// addresses and logins, a cancel during the Subject directories, TLS.
#include "publish/ftp_upload.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "publish/publish_fixture.h"
#include "support/ftp_test_server.h"
#include "support/sshd_test_server.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Every regular file below `dir`, by relative path, with its bytes.
std::map<std::string, std::string> TreeOf(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir).string()] = test::ReadFile(entry.path());
  return files;
}

class FtpUploadTest : public test::PublishFixture {
 protected:
  void SetUp() override {
    BuildTree();
    ASSERT_TRUE(Publish(Job()).site_replaced);
    // A Subject with localised images.
    test::WriteFile(publish_dir() + "Cache/News00/loc_img/A0000000.gif",
                    std::string("GIF\0\r\n", 6));
    fs::create_directories(remote_root);
  }
  std::unique_ptr<test::FtpTestServer> Serve(std::string certificate = {}) {
    auto server = std::make_unique<test::FtpTestServer>(
        test::FtpTestServer::Options{remote_root.string(), "guide", "s3cret-pass", certificate});
    if (!server->running()) return nullptr;
    return server;
  }
  bool Upload(UploadRequest request, UploadHooks hooks = {}) {
    std::atomic<bool> done{true};
    return UploadChannelGuide(request, publish_dir(), ui, done, cancel, hooks);
  }
  UploadRequest RequestFor(const test::FtpTestServer& server, std::string dir = "Guide") {
    return {server.Address(), "guide", "s3cret-pass", std::move(dir)};
  }
  // The site as it should arrive: everything but the work files.
  std::map<std::string, std::string> Site() const { return TreeOf(publish_dir()); }

  fs::path remote_root = sandbox / "remote";
  std::atomic<bool> cancel{false};
};

#define SERVE_OR_SKIP(server, ...)  \
  auto server = Serve(__VA_ARGS__); \
  if (!server) GTEST_SKIP() << "no FTP server: pyftpdlib could not start"

TEST_F(FtpUploadTest, MirrorsTheSiteByteForByte) {
  SERVE_OR_SKIP(server);
  std::vector<UploadStage> stages;
  int advanced = 0;
  UploadHooks hooks;
  hooks.stage = [&](UploadStage s) { stages.push_back(s); };
  hooks.advance = [&] { ++advanced; };
  ASSERT_TRUE(Upload(RequestFor(*server), hooks)) << testing::PrintToString(ui.texts());
  EXPECT_EQ(TreeOf(remote_root / "Guide"), Site());
  EXPECT_EQ(stages.size(), 5u);
  EXPECT_EQ(advanced, 3);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, kUploadSucceeded);
  EXPECT_EQ(ui.shown()[0].caption, kUploadSucceededCaption);

  // Again, into the login directory's default: the files of the first
  // upload stay, a bare host name is an FTP address.
  ui.Clear();
  UploadRequest bare = RequestFor(*server, " ");
  bare.server = "127.0.0.1:" + std::to_string(server->port());
  ASSERT_TRUE(Upload(bare));
  EXPECT_EQ(TreeOf(remote_root / "Ch_Guide"), Site());
  EXPECT_TRUE(fs::exists(remote_root / "Guide" / "Ch_Guide.htm"));
  EXPECT_EQ(server->Commands().find("s3cret-pass"), std::string::npos);
}

TEST_F(FtpUploadTest, RefusesWhatIsNoFtpServerOrLogin) {
  SERVE_OR_SKIP(server);
  EXPECT_FALSE(Upload({"http://127.0.0.1/", "guide", "s3cret-pass", "Guide"}));
  EXPECT_EQ(ui.texts(), std::vector<std::string>{"Can not connect to the FTP server"});

  ui.Clear();
  UploadRequest wrong = RequestFor(*server);
  wrong.password = "not-the-pass";
  EXPECT_FALSE(Upload(wrong));
  ASSERT_EQ(ui.texts().size(), 1u);
  EXPECT_EQ(ui.texts()[0].find("not-the-pass"), std::string::npos);
  EXPECT_FALSE(ui.texts()[0].empty());
  EXPECT_FALSE(fs::exists(remote_root / "Guide"));

  // A remote directory that cannot be made.
  ui.Clear();
  EXPECT_FALSE(Upload(RequestFor(*server, "no/such/place")));
  EXPECT_EQ(ui.texts(), std::vector<std::string>{"Can not create Directory"});
}

TEST_F(FtpUploadTest, ACancelStopsBeforeTheNextSubject) {
  SERVE_OR_SKIP(server);
  UploadHooks hooks;
  hooks.stage = [&](UploadStage s) {
    if (s == UploadStage::kCache) cancel = true;
  };
  EXPECT_FALSE(Upload(RequestFor(*server), hooks));
  EXPECT_TRUE(ui.texts().empty());
  EXPECT_TRUE(fs::exists(remote_root / "Guide" / "Mv_Pub" / "Mv_Main.htm"));
  EXPECT_FALSE(fs::exists(remote_root / "Guide" / "Cache" / "News00"));
}

// The session goes over TLS when the server offers it: with a certificate
// that is not trusted the upload stops before the login; with the test's
// certificate trusted the site arrives whole.
TEST_F(FtpUploadTest, UploadsOverTlsWhenTheServerOffersIt) {
  const std::string pem = (sandbox / "server.pem").string();
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout " +
      pem + " -out " + pem + ".crt >/dev/null 2>&1 && cat " + pem + ".crt >> " + pem;
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a certificate";
  SERVE_OR_SKIP(server, pem);
  ::unsetenv("SSL_CERT_DIR");
  ::unsetenv("SSL_CERT_FILE");  // the system's authorities
  EXPECT_FALSE(Upload(RequestFor(*server)));
  ASSERT_EQ(ui.texts().size(), 1u);
  EXPECT_NE(ui.texts()[0].find("certificate"), std::string::npos) << ui.texts()[0];
  EXPECT_FALSE(fs::exists(remote_root / "Guide"));
  EXPECT_EQ(server->Commands().find("<- PASS"), std::string::npos);  // never sent in the clear

  ui.Clear();
  ::setenv("SSL_CERT_FILE", (pem + ".crt").c_str(), 1);
  ASSERT_TRUE(Upload(RequestFor(*server))) << testing::PrintToString(ui.texts());
  EXPECT_EQ(TreeOf(remote_root / "Guide"), Site());
  const std::string commands = server->Commands();
  EXPECT_LT(commands.find("<- AUTH TLS"), commands.find("<- USER"));
  EXPECT_NE(commands.find("<- PROT P"), std::string::npos);  // the files too
}

// SFTP against openssh-server on 127.0.0.1, logged in with a key made
// here; the server's key must be in the user's known_hosts.
TEST_F(FtpUploadTest, UploadsOverSftpToAServerTheUserKnows) {
  test::SshdTestServer server({(sandbox / "ssh").string(), remote_root.string()});
  if (!server.running()) GTEST_SKIP() << "no SSH server: " << server.failure();
  ::setenv("HOME", server.home().c_str(), 1);
  const UploadRequest request{server.Address(), server.user(), "", "Guide"};
  ASSERT_TRUE(Upload(request)) << testing::PrintToString(ui.texts());
  EXPECT_EQ(TreeOf(remote_root / "Guide"), Site());

  // known_hosts without the server, or with another key for it (the user's).
  const fs::path ssh = fs::path(server.home()) / ".ssh";
  for (const std::string& listed :
       {std::string(), "[127.0.0.1]:" + std::to_string(server.port()) + " " +
                           test::ReadFile(ssh / "id_ed25519.pub")}) {
    ui.Clear();
    test::WriteFile(ssh / "known_hosts", listed);
    UploadRequest other = request;
    other.remote_directory = "Other";
    EXPECT_FALSE(Upload(other));
    EXPECT_EQ(ui.texts().size(), 1u);
    EXPECT_FALSE(fs::exists(remote_root / "Other"));
  }
}

}  // namespace
}  // namespace tl
