/*
 * Renders a page in a child process and turns the way that process ended into a FetchResult.
 * RenderToFile waits for a turn, builds the arguments and the input lines, runs the child and
 * describes its end in a RendererEnd, from which RenderResultFor words the status text. The
 * outcome is then classified from that text, so its wording steers what callers do. The count of
 * running children is shared between threads and guarded by the mutex, and a turn that was taken
 * has to be given back.
 */
#include "update/page_render.h"

#include <cstring>
#include <filesystem>

#include "base/child_process.h"
#include "net/http_message.h"

namespace tl {

namespace {

constexpr std::size_t kMaxReason = 200;

// Rounds up, so a short limit never reads as 0: 1500 ms gives (1500 + 999) / 1000 = 2, and 1 ms
// gives 1.
std::string Seconds(std::chrono::milliseconds span) {
  return std::to_string((span.count() + 999) / 1000);
}

// The renderer's line as it may appear in a status text: one line, no
// control bytes, not too long.
std::string CleanReason(std::string_view text) {
  std::string line;
  for (char c : text) {
    if (c == '\n' || c == '\r') break;
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
    line.push_back(c);
  }
  if (line.size() > kMaxReason) line.resize(kMaxReason);
  return line;
}

// A credential goes on one line of the renderer's input; what follows a line
// break could not be sent in an HTTP header either.
std::string OneLine(std::string_view text) {
  return std::string(text.substr(0, text.find_first_of("\r\n")));
}

std::string WithReason(std::string text, const std::string& reason) {
  if (!reason.empty()) text.append(": ").append(reason);
  return text;
}

}  // namespace

// ClassifyFetchText sees nothing but the text, so the opening stars are part of the logic: four
// mark an error that repeating will not help, three one that may be tried again. kRendered leaves
// the text empty.
FetchResult RenderResultFor(const RendererEnd& end) {
  FetchResult result;
  std::string& text = result.text;
  const std::string reason = CleanReason(end.reason);
  switch (end.how) {
    case RendererEnd::How::kExited:
      switch (end.code) {
        case render_exit::kRendered:
          break;
        case render_exit::kUsage:
          text = WithReason("**** Error - The page renderer refused its arguments", reason);
          break;
        case render_exit::kLoadFailed:
          text = WithReason("*** Error - The browser engine could not load the page", reason);
          break;
        case render_exit::kHttpError:
          text = "**** Error - " + (reason.empty() ? std::string("HTTP error") : reason);
          // Needs the renderer's exact wording; any change to that line there must be made here
          // too.
          result.not_found = reason == "HTTP status 404";
          break;
        case render_exit::kLoginNeeded:
          text = std::string(http_text::kLoginRequired);
          if (!reason.empty()) text += " - " + reason;
          break;
        case render_exit::kNeverQuiet:
          // Another attempt would wait just as long.
          text = "**** Error - The page did not finish loading within " + Seconds(end.limit) +
                 " seconds";
          break;
        case render_exit::kCannotWrite:
          text = std::string(http_text::kUnableToSave) + reason;
          break;
        default:
          text = WithReason(
              "*** Error - The page renderer failed with exit status " + std::to_string(end.code),
              reason);
          break;
      }
      break;
    case RendererEnd::How::kCrashed:
      text = "*** Error - The page renderer ended unexpectedly (signal " +
             std::to_string(end.code) + ")";
      break;
    case RendererEnd::How::kHung:
      text = "*** Error - The page renderer did not end within " + Seconds(end.limit) +
             " seconds and was stopped";
      break;
    case RendererEnd::How::kStopped:
      text = std::string(http_text::kInterrupted);
      break;
    case RendererEnd::How::kNotStarted:
      text = "**** Error - The page renderer could not be started: " +
             std::string(std::strerror(end.code));
      break;
  }
  result.outcome = ClassifyFetchText(text);
  return result;
}

std::string RendererBesideProgram() {
  std::error_code error;
  // On Linux this link names the running program, so "/opt/t/prog" leads to
  // "/opt/t/tidelantern-render". If it cannot be read, the bare name is used.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "tidelantern-render";
  return (self.parent_path() / "tidelantern-render").string();
}

bool ProcessRenderer::TakeTurn(const FetchControl& control) {
  std::unique_lock lock(mutex_);
  // At least 1, because with 0 the loop below would hold every caller until it was stopped.
  const int most = std::max(options_.max_at_once, 1);
  while (running_ >= most) {
    if (control.stop && control.stop()) return false;
    // A stop request does not signal the condition variable, so the wait ends after 100 ms at the
    // latest to ask again. A false answer has taken no turn and must not be followed by GiveTurn.
    turn_free_.wait_for(lock, std::chrono::milliseconds(100));
  }
  ++running_;
  return true;
}

void ProcessRenderer::GiveTurn() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  turn_free_.notify_one();
}

FetchResult ProcessRenderer::RenderToFile(const std::string& location, const std::string& path,
                                          const FetchControl& control) {
  if (!TakeTurn(control)) return RenderResultFor({RendererEnd::How::kStopped});

  ChildRun run;
  run.argv = {options_.program, "--output", path, "--time-limit-ms",
              std::to_string(options_.limit.count())};
  const ProxySettings proxy = settings_.Get().proxy;
  if (!proxy.proxy_server.empty() || !proxy.proxy_port.empty()) {
    run.argv.push_back("--proxy");
    run.argv.push_back(std::string(ResolvableName(proxy.proxy_server)) + ":" +
                       std::to_string(DecimalValue(proxy.proxy_port)));
  }
  // Credentials travel in the child's input, not in its arguments, since a command line can be
  // read by other processes. Empty values add no line, and the switch below is passed only when
  // there is some input.
  auto add_line = [&run](const char* name, std::string_view value) {
    if (!value.empty()) run.input += std::string(name) + "=" + OneLine(value) + "\n";
  };
  add_line("user", control.credentials.user_id);
  add_line("password", control.credentials.password);
  const std::string_view proxy_login = ProxyLogin(proxy.proxy_server);
  // Split at the first colon: "joe:a:b" gives user "joe" and password "a:b". Without a colon the
  // whole text is the user.
  const std::size_t colon = proxy_login.find(':');
  add_line("proxy-user", proxy_login.substr(0, colon));
  if (colon != std::string_view::npos) add_line("proxy-password", proxy_login.substr(colon + 1));
  if (!run.input.empty()) run.argv.push_back("--credentials-from-stdin");
  // Ends the options, so a location that begins with "-" is not taken for one.
  run.argv.push_back("--");
  run.argv.push_back(location);
  // The child gets the shorter limit and can report a slow page itself; the longer one here is for
  // a child that does not end. With a limit of 30 s and a grace of 5 s it is stopped after 35 s,
  // and that is the figure the kHung text shows.
  run.limit = options_.limit + options_.grace;
  run.stop = control.stop;

  const ChildOutcome outcome = RunChild(run);
  // An early return added between TakeTurn and this call would keep the turn for good.
  GiveTurn();

  RendererEnd end;
  end.limit = options_.limit;
  switch (outcome.end) {
    case ChildOutcome::End::kExited:
      end.code = outcome.exit_code;
      end.reason = outcome.output;
      break;
    case ChildOutcome::End::kSignalled:
      end.how = RendererEnd::How::kCrashed;
      end.code = outcome.signal;
      break;
    case ChildOutcome::End::kTimedOut:
      end.how = RendererEnd::How::kHung;
      end.limit = run.limit;
      break;
    case ChildOutcome::End::kStopped:
      end.how = RendererEnd::How::kStopped;
      break;
    case ChildOutcome::End::kNotStarted:
      end.how = RendererEnd::How::kNotStarted;
      end.code = outcome.start_error;
      break;
  }
  FetchResult result = RenderResultFor(end);
  if (result.outcome == FetchOutcome::kSuccess) {
    std::error_code error;
    // A good exit status is not enough: if the size of the output file cannot be read, the result
    // becomes a saving error that names the path. Progress is reported once, with the full size.
    const auto size = std::filesystem::file_size(path, error);
    if (error) return RenderResultFor({RendererEnd::How::kExited, render_exit::kCannotWrite, path});
    result.bytes = static_cast<std::int64_t>(size);
    if (control.received) control.received(static_cast<long>(size));
  }
  return result;
}

}  // namespace tl
