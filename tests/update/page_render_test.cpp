// Rendering through the renderer program, with a stand-in program
// (tests/data/render/fake-renderer): what the program is given, how its ends
// become status texts, and how many run at once.
#include "update/page_render.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/sandbox.h"

namespace tl {
namespace {

using namespace std::chrono_literals;

// Checks the two halves of page rendering: RenderResultFor, which turns the way a renderer process
// ended into a status text and an outcome, and ProcessRenderer, which starts the program, passes
// it its input and limits its time. The fake program acts on the end of the location, such as
// echo, crash or hang, and the echo tests read the output file to learn which arguments and
// standard input it was given. Each ProcessRenderer test has its own sandbox. The concurrency test
// also names a directory in the environment, where the program's counts are found afterwards.
const std::string kFakeRenderer = std::string(TL_TEST_DATA_DIR) + "render/fake-renderer";

// A file that cannot be opened gives an empty string rather than an error, so a missing output
// shows up as a failed search in the caller.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PageRender, RendererEndsBecomeStatusTexts) {
  using How = RendererEnd::How;
  // The number in a RendererEnd depends on how the process ended: an exit status, a signal for
  // kCrashed, an errno value for kNotStarted. Members left out of a row are value-initialized, so
  // kStopped needs nothing else. The durations appear in the text as whole seconds: 45000ms
  // becomes 45.
  struct Case {
    RendererEnd end;
    std::string text;
    FetchOutcome outcome;
    // Expected just for status 404; status 500 has the same outcome but does not mean that the
    // page is missing.
    bool not_found = false;
  } cases[] = {
      {{How::kExited, render_exit::kRendered, ""}, "", FetchOutcome::kSuccess},
      {{How::kExited, render_exit::kLoadFailed, "net::ERR_NAME_NOT_RESOLVED\nmore"},
       "*** Error - The browser engine could not load the page: net::ERR_NAME_NOT_RESOLVED",
       FetchOutcome::kFailure},
      {{How::kExited, render_exit::kHttpError, "HTTP status 404"},
       "**** Error - HTTP status 404",
       FetchOutcome::kPermanentFailure,
       true},
      {{How::kExited, render_exit::kHttpError, "HTTP status 500"},
       "**** Error - HTTP status 500",
       FetchOutcome::kPermanentFailure},
      {{How::kExited, render_exit::kLoginNeeded, "HTTP status 401"},
       "*** UserID and Password required for this Channel - HTTP status 401",
       FetchOutcome::kLoginRequired},
      {{How::kExited, render_exit::kNeverQuiet, "the page was still busy", 30000ms},
       "**** Error - The page did not finish loading within 30 seconds",
       FetchOutcome::kPermanentFailure},
      {{How::kExited, render_exit::kCannotWrite, "/w/web0.htm: Permission denied"},
       "*** Error - Unable to Save: /w/web0.htm: Permission denied",
       FetchOutcome::kFailure},
      {{How::kExited, render_exit::kUsage, "unknown argument --x"},
       "**** Error - The page renderer refused its arguments: unknown argument --x",
       FetchOutcome::kPermanentFailure},
      {{How::kExited, 1, "odd\x01 reason"},
       "*** Error - The page renderer failed with exit status 1: odd reason",
       FetchOutcome::kFailure},
      {{How::kCrashed, SIGSEGV},
       "*** Error - The page renderer ended unexpectedly (signal 11)",
       FetchOutcome::kFailure},
      {{How::kHung, 0, "", 45000ms},
       "*** Error - The page renderer did not end within 45 seconds and was stopped",
       FetchOutcome::kFailure},
      {{How::kStopped}, "*** Operation Interrupted by User", FetchOutcome::kInterrupted},
      {{How::kNotStarted, ENOENT},
       "**** Error - The page renderer could not be started: No such file or directory",
       FetchOutcome::kPermanentFailure},
  };
  // The rows also fix how the reason is cleaned: of "net::ERR_NAME_NOT_RESOLVED\nmore" the first
  // line is kept, and the control character in "odd\x01 reason" is dropped. Four stars go with a
  // permanent failure, three with one that may be tried again.
  for (const Case& c : cases) {
    const FetchResult result = RenderResultFor(c.end);
    EXPECT_EQ(result.text, c.text);
    EXPECT_EQ(result.outcome, c.outcome) << c.text;
    EXPECT_EQ(result.not_found, c.not_found) << c.text;
  }
  // The renderer's line is cut, so a hostile page cannot fill the status.
  const FetchResult long_reason =
      RenderResultFor({How::kExited, render_exit::kLoadFailed, std::string(5000, 'x')});
  EXPECT_LT(long_reason.text.size(), 300u);
}

class ProcessRendererTest : public ::testing::Test {
 protected:
  // The defaults of 10 seconds keep the time limit out of tests that are not about it; the hang
  // test passes short ones.
  ProcessRenderer Renderer(int at_once = 4, std::chrono::milliseconds limit = 10s,
                           std::chrono::milliseconds grace = 10s) {
    return ProcessRenderer(RenderOptions{kFakeRenderer, at_once, limit, grace}, settings);
  }
  FetchResult Render(ProcessRenderer& renderer, const std::string& location,
                     FetchControl control = {}) {
    return renderer.RenderToFile(location, output, control);
  }

  // Must stay above output, whose initializer asks the sandbox for its directory; members are
  // initialized in the order of their declaration.
  test::Sandbox sandbox;
  std::string output = sandbox.dir() + "web0.htm";
  HttpSettingsSource settings;
};

TEST_F(ProcessRendererTest, SecretsGoThroughStandardInputNeverTheArguments) {
  // The proxy's user and password are given as part of its host name. The renderer has to split
  // them off, so that the argument reads proxy.test:3128 and the rest goes through standard input.
  settings.Set(HttpOptions{ProxySettings{"proxyuser:proxypass@proxy.test", "3128"}});
  ProcessRenderer renderer = Renderer(4, 12s);
  FetchControl control;
  control.credentials = {"alice", "pass\nword"};  // a line break ends a credential
  long received = 0;
  control.received = [&received](long count) { received += count; };
  // The location starts with a dash on purpose: it must come after the "--" argument, or the
  // program would take it for an option.
  const FetchResult result = Render(renderer, "-http://site.test/echo", control);
  ASSERT_EQ(result.outcome, FetchOutcome::kSuccess) << result.text;
  EXPECT_EQ(result.text, "");
  const std::string written = Slurp(output);
  EXPECT_NE(written.find("--output " + output +
                         " --time-limit-ms 12000 --proxy proxy.test:3128 "
                         "--credentials-from-stdin -- -http://site.test/echo"),
            std::string::npos)
      << written;
  EXPECT_NE(
      written.find("user=alice\npassword=pass\nproxy-user=proxyuser\nproxy-password=proxypass"),
      std::string::npos)
      << written;
  // Both the progress callback and the result count the bytes of the rendered document, so each
  // must equal the size of the file.
  EXPECT_EQ(received, static_cast<long>(written.size()));
  EXPECT_EQ(result.bytes, static_cast<std::int64_t>(written.size()));
}

TEST_F(ProcessRendererTest, WithoutCredentialsNothingIsReadFromStandardInput) {
  ProcessRenderer renderer = Renderer();
  ASSERT_EQ(Render(renderer, "http://site.test/echo").outcome, FetchOutcome::kSuccess);
  const std::string written = Slurp(output);
  EXPECT_EQ(written.find("--credentials-from-stdin"), std::string::npos);
  EXPECT_EQ(written.find("--proxy"), std::string::npos);
}

TEST_F(ProcessRendererTest, FailuresCrashesAndHangsAreReportedNotWaitedFor) {
  // The time limit of 200 ms and the grace of 300 ms are both below a second, yet the text for the
  // hang says 1 seconds, so a short wait is not shown as 0.
  ProcessRenderer renderer = Renderer(4, 200ms, 300ms);
  EXPECT_EQ(Render(renderer, "http://site.test/refused").text,
            "*** Error - The browser engine could not load the page: net::ERR_CONNECTION_REFUSED");
  EXPECT_EQ(Render(renderer, "http://site.test/crash").text,
            "*** Error - The page renderer ended unexpectedly (signal 11)");
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(Render(renderer, "http://site.test/hang").text,
            "*** Error - The page renderer did not end within 1 seconds and was stopped");
  // Generous against the 500 ms allowed, so a slow machine does not fail the test, but a wait for
  // the hanging program itself would.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);

  // A program that cannot be started is a permanent failure, since trying again would not make it
  // appear.
  ProcessRenderer missing(RenderOptions{sandbox.dir() + "no-renderer"}, settings);
  EXPECT_EQ(missing.RenderToFile("http://site.test/", output, {}).outcome,
            FetchOutcome::kPermanentFailure);
}

TEST_F(ProcessRendererTest, AStopRequestEndsAHangingRenderer) {
  ProcessRenderer renderer = Renderer();
  std::atomic<bool> stop{false};
  FetchControl control;
  control.stop = [&stop] { return stop.load(); };
  // Declared after stop, so the jthread is joined before the flag it writes to is destroyed.
  std::jthread stopper([&stop] {
    std::this_thread::sleep_for(300ms);
    stop = true;
  });
  // The default limits are 10 seconds each, so a prompt kInterrupted can come from the stop
  // request alone, sent after 300 ms.
  EXPECT_EQ(Render(renderer, "http://site.test/hang", control).outcome, FetchOutcome::kInterrupted);
}

TEST_F(ProcessRendererTest, NoMoreRenderersRunThanAllowed) {
  const std::string dir = sandbox.dir() + "busy/";
  std::filesystem::create_directories(dir);
  ::setenv("FAKE_RENDERER_DIR", dir.c_str(), 1);
  ProcessRenderer renderer = Renderer(2);
  {
    // The vector has its own block because the jthreads are joined when it is destroyed. All six
    // renderers have then ended before the environment variable is removed and the counts are
    // read.
    std::vector<std::jthread> workers;
    for (int i = 0; i < 6; ++i)
      workers.emplace_back([&, i] {
        // One renderer object is shared by all the threads, since the limit of 2 is what it has to
        // keep between them. Each thread writes its own output file.
        const FetchResult result = renderer.RenderToFile(
            "http://site.test/busy", sandbox.dir() + "web" + std::to_string(i) + ".htm", {});
        EXPECT_EQ(result.outcome, FetchOutcome::kSuccess) << result.text;
      });
  }
  ::unsetenv("FAKE_RENDERER_DIR");
  std::istringstream counts(Slurp(dir + "counts"));
  std::vector<int> seen;
  for (int n; counts >> n;) seen.push_back(n);
  // Six runs leave six numbers. This is an ASSERT because max_element of an empty vector gives
  // end(), which must not be dereferenced below.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_LE(*std::max_element(seen.begin(), seen.end()), 2);
}

}  // namespace
}  // namespace tl
