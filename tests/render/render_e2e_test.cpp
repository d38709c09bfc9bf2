// The page renderer for real: pages whose text is written by scripts on a
// loopback server, watched through the command line with and without
// RenderPage, and the renderer's own ends (a page that never goes quiet, a
// login) through the worker's renderer class.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "support/cli_runner.h"
#include "support/http_test_server.h"
#include "support/sandbox.h"
#include "update/page_render.h"

namespace tl {
namespace {

using namespace std::chrono_literals;
using test::CliRunner;
using test::HttpTestServer;
using test::ReceivedRequest;
using test::ServerReply;

// The shell the server sends: its only text says "loading"; the story comes
// from /story, which the test changes.
const char* kShell =
    "<html><head><title>Orchard</title></head><body><h1>Orchard news</h1>"
    "<p id=story>loading</p><script>"
    "fetch('/story?' + Date.now()).then(r => r.text()).then(t => {"
    "  document.getElementById('story').textContent = t; });"
    "</script></body></html>";

// Never quiet: a request every 100 ms for as long as the page is open.
const char* kRestless =
    "<html><body><p id=n>0</p><script>let n = 0;"
    "setInterval(() => fetch('/tick?' + (++n)).then(() => {"
    "  document.getElementById('n').textContent = n; }), 100);"
    "</script></body></html>";

// Serves the scripted pages and the texts their scripts ask for. The story is read while answering
// requests and written by the test, so both sides go through the mutex.
class ScriptedSite {
 public:
  ScriptedSite() {
    server.SetHandler([this](const ReceivedRequest& request) {
      const std::string target = request.Target();
      if (target == "/app.htm") return ServerReply::Page(kShell);
      if (target == "/restless.htm") return ServerReply::Page(kRestless);
      // Matched by prefix because the shell adds the current time, as in /story?1700000000000; an
      // exact comparison would miss each request. The ticks carry a counter in the same way.
      if (target.starts_with("/story")) return ServerReply::Page(Story(), "text/plain");
      if (target.starts_with("/tick")) return ServerReply::Page("tick", "text/plain");
      if (target == "/members.htm") {
        // "joe:secret"
        if (request.Header("Authorization") == std::optional<std::string>("Basic am9lOnNlY3JldA=="))
          return ServerReply::Page("<html><body><p>Members only</p></body></html>");
        // A missing or different Authorization header gets the challenge, which is what lets a
        // client answer with its credentials.
        return ServerReply::Page("<html><body>no</body></html>", "text/html",
                                 {"WWW-Authenticate: Basic realm=\"members\""},
                                 "HTTP/1.0 401 Unauthorized");
      }
      return ServerReply::Raw("HTTP/1.0 404 Not Found\r\n\r\n");
    });
  }
  void SetStory(std::string story) {
    std::lock_guard guard(mutex_);
    story_ = std::move(story);
  }
  // Returns a copy made under the lock, so the reply is built from text that a later SetStory
  // cannot change.
  std::string Story() {
    std::lock_guard guard(mutex_);
    return story_;
  }

  HttpTestServer server;

 private:
  std::mutex mutex_;
  std::string story_;
};

class RenderedChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written before the first command runs, so that every command of the test works in the
    // runner's own directory.
    test::WriteFile(cli.settings_path(),
                    "[General]\nWorkingDir=" + cli.working_dir() + "\n[Monitor]\nChunkPause=0\n");
    ASSERT_EQ(cli.Run({"add-subject", "Garden", "--set", "Scheduled=0"}).status, 0);
  }
  int AddChannel(const std::string& name, bool render) {
    auto added = cli.Run({"add-channel", "0", site.server.Url("/app.htm"), "--name", name, "--set",
                          render ? "RenderPage=1" : "RenderPage=0"});
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed command is
    // only recorded here; std::stoi then throws if nothing was printed.
    EXPECT_EQ(added.status, 0) << added.err;
    return std::stoi(added.out);
  }
  nlohmann::json Show(int id) {
    return nlohmann::json::parse(cli.Run({"--json", "show", std::to_string(id)}).out);
  }
  // Reads the channel's current page. The path is joined without separators, so the directory
  // fields must carry their own trailing slash. The "00" file holds the latest update: after a
  // second update it has the new story.
  std::string Stored(int id) {
    const nlohmann::json item = Show(id);
    return test::ReadFile(cli.cache_dir() + item["SubjectDir"].get<std::string>() +
                          item["ChannelDir"].get<std::string>() + "00" +
                          item["FileExt"].get<std::string>());
  }

  CliRunner cli;
  ScriptedSite site;
};

TEST_F(RenderedChannel, TheScriptBuiltTextIsStoredComparedAndHighlighted) {
  const int id = AddChannel("Rendered", true);
  EXPECT_EQ(Show(id)["RenderPage"], 1);
  site.SetStory("Apples are ripe in the north orchard.");
  auto first = cli.Run({"update", std::to_string(id)});
  // The line is compared whole: Id, name and result with tabs between them, such as
  // "1\tRendered\tok" for Id 1.
  ASSERT_EQ(first.out, std::to_string(id) + "\tRendered\tok\n") << first.err;
  std::string stored = Stored(id);
  EXPECT_NE(stored.find("Apples are ripe in the north orchard."), std::string::npos) << stored;
  // The angle brackets tie the search to the paragraph's own text, which the script must have
  // replaced before the page was stored.
  EXPECT_EQ(stored.find(">loading<"), std::string::npos);

  site.SetStory("Pears took the place of the apples this week.");
  auto second = cli.Run({"update", std::to_string(id)});
  ASSERT_EQ(second.out, std::to_string(id) + "\tRendered\tok\n") << second.err;
  EXPECT_EQ(Show(id)["Kind"], 7);
  stored = Stored(id);
  EXPECT_NE(stored.find("Pears took the place"), std::string::npos) << stored;

  auto view = cli.Run({"view", std::to_string(id), "--mode", "highlight"});
  ASSERT_EQ(view.status, 0) << view.err;
  const std::string page = test::ReadFile(cli.working_dir() + "Highlite.htm");
  const std::size_t added = page.find("Pears took the place");
  ASSERT_NE(added, std::string::npos);
  // Searches backwards from the new text for the nearest highlight colour before it.
  const std::size_t marked = page.rfind("bgcolor=\"#FFFFCC\"", added);
  ASSERT_NE(marked, std::string::npos) << page;
  // Both searches must reach the same closing tag. If the coloured table had ended before the new
  // text, the search from the mark would stop at an earlier position.
  EXPECT_EQ(page.find("</table>", marked), page.find("</table>", added));  // inside the mark
  EXPECT_NE(page.find("Apples are ripe"), std::string::npos);  // the deleted text is shown
}

TEST_F(RenderedChannel, WithoutTheOptionOnlyTheShellIsStored) {
  const int id = AddChannel("Fetched", false);
  site.SetStory("Apples are ripe in the north orchard.");
  ASSERT_EQ(cli.Run({"update", std::to_string(id)}).out, std::to_string(id) + "\tFetched\tok\n");
  const std::string stored = Stored(id);
  EXPECT_NE(stored.find("loading"), std::string::npos);
  // The story was ready on the server, so its absence shows that no script ran for this channel.
  EXPECT_EQ(stored.find("Apples"), std::string::npos);
}

// Calls the renderer class directly, without the command line, so that the outcome, the text and
// the output file of a single render can be checked.
class RealRenderer : public ::testing::Test {
 protected:
  FetchResult Render(const std::string& path, std::chrono::milliseconds limit,
                     Credentials credentials = {}) {
    // A new renderer for each call, so each test can set its own time limit.
    ProcessRenderer renderer(RenderOptions{RendererBesideProgram(), 2, limit}, settings);
    FetchControl control;
    control.credentials = std::move(credentials);
    return renderer.RenderToFile(site.server.Url(path), output, control);
  }

  test::Sandbox sandbox;
  // Members are initialised in the order of declaration, so the sandbox must stay above this line.
  std::string output = sandbox.dir() + "web0.htm";
  HttpSettingsSource settings;
  ScriptedSite site;
};

TEST_F(RealRenderer, APageThatNeverGoesQuietEndsAtTheTimeLimit) {
  const auto began = std::chrono::steady_clock::now();
  const FetchResult result = Render("/restless.htm", 3s);
  // The limit of 3s appears in the message as whole seconds.
  EXPECT_EQ(result.text, "**** Error - The page did not finish loading within 3 seconds");
  // Far above the 3 second limit, to leave room for starting and ending the browser engine, but
  // low enough to catch a render that ignores its limit.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
}

TEST_F(RealRenderer, TheItemsCredentialsAnswerTheServersQuestion) {
  const FetchResult refused = Render("/members.htm", 20s);
  EXPECT_EQ(refused.outcome, FetchOutcome::kLoginRequired) << refused.text;
  // Wrong credentials must end as a login request too, and not in an endless exchange of challenge
  // and answer.
  const FetchResult wrong = Render("/members.htm", 20s, {"joe", "guess"});
  EXPECT_EQ(wrong.outcome, FetchOutcome::kLoginRequired) << wrong.text;
  const FetchResult admitted = Render("/members.htm", 20s, {"joe", "secret"});
  ASSERT_EQ(admitted.outcome, FetchOutcome::kSuccess) << admitted.text;
  // The outcome alone would not show which page was written; this text is sent only with the right
  // header.
  EXPECT_NE(test::ReadFile(output).find("Members only"), std::string::npos);
}

TEST_F(RealRenderer, TheEnginesCertificateChecksRefuseAnUnknownAuthority) {
  // The server's certificate comes from an authority the engine does not know, so the load must
  // fail before the page is delivered.
  test::HttpTestServer secure(test::ServerOptions{false, test::TlsMode::kUnknownAuthority});
  secure.SetHandler([](const ReceivedRequest&) { return ServerReply::Page("<p>secret</p>"); });
  ProcessRenderer renderer(RenderOptions{RendererBesideProgram(), 1, 20s}, settings);
  const FetchResult result = renderer.RenderToFile(secure.Url("/"), output, {});
  EXPECT_EQ(result.outcome, FetchOutcome::kFailure) << result.text;
  // rfind with position 0 tests only the start of the text; what follows are the engine's own
  // words, which are not fixed here.
  EXPECT_EQ(result.text.rfind("*** Error - The browser engine could not load the page: ", 0), 0u)
      << result.text;
  // A refused page leaves no output file that could be taken for a result.
  EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(RealRenderer, TheDocumentIsWrittenAsUtf8AndSaysSo) {
  // In ISO-8859-1 each accented letter is one byte, E9 and E8. In UTF-8 they become the pairs C3
  // A9 and C3 A8, which are looked for below.
  site.server.Route("", "/latin1.htm",
                    ServerReply::Page("<html><head><meta charset=\"iso-8859-1\"></head>"
                                      "<body><p>caf\xE9 cr\xE8me</p></body></html>",
                                      "text/html; charset=iso-8859-1"));
  ASSERT_EQ(Render("/latin1.htm", 20s).outcome, FetchOutcome::kSuccess);
  const std::string written = test::ReadFile(output);
  EXPECT_NE(written.find("caf\xC3\xA9 cr\xC3\xA8me"), std::string::npos) << written;
  // The declaration has to change along with the bytes: under the old charset, C3 A9 would be read
  // as two characters.
  EXPECT_NE(written.find("<meta charset=\"utf-8\">"), std::string::npos) << written;
  EXPECT_EQ(written.find("iso-8859-1"), std::string::npos) << written;
}

TEST_F(RealRenderer, AMissingPageIsReportedAsNotFound) {
  // No route matches this path, so the site's handler falls through to its 404 reply.
  const FetchResult result = Render("/gone.htm", 20s);
  EXPECT_EQ(result.text, "**** Error - HTTP status 404");
  // The flag is checked beside the text, so a caller can recognise a missing page without parsing
  // the message.
  EXPECT_TRUE(result.not_found);
}

}  // namespace
}  // namespace tl
