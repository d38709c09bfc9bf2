// Pages built by scripts: for a Channel with RenderPage the worker has the
// browser engine load the page, as a browser would, and compares the
// document the scripts built instead of the HTML shell the server sent.
//
// The engine runs in its own program, tidelantern-render (src/render), so
// this library links no browser and a renderer that crashes or hangs takes
// nothing with it; update/render_protocol.h is what the two agree on.
//
// Threads: ProcessRenderer::RenderToFile may be called from every worker thread at
// once; at most `max_at_once` renderers run, the others wait for a turn.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "net/http_client.h"
#include "update/render_protocol.h"

namespace tl {

// The worker's view of rendering: like GetToFile, the document goes to
// `path` and the result's text is a status line on failure.
class PageRenderer {
 public:
  virtual ~PageRenderer() = default;
  virtual FetchResult RenderToFile(const std::string& location, const std::string& path,
                                   const FetchControl& control) = 0;
};

// How a renderer ended.
struct RendererEnd {
  enum class How { kExited, kCrashed, kHung, kStopped, kNotStarted };
  How how = How::kExited;
  int code = 0;        // kExited: the exit code; kCrashed: the signal; kNotStarted: the errno
  std::string reason;  // its one line (kExited)
  std::chrono::milliseconds limit{0};  // the page's time limit
};

// The result for a renderer's end, in the texts the worker classifies. On
// success the text is empty: a rendered page has no header to compare with
// at the next update, so it is always retrieved again.
FetchResult RenderResultFor(const RendererEnd& end);

// tidelantern-render beside the running program.
std::string RendererBesideProgram();

struct RenderOptions {
  std::string program;  // the renderer's path
  int max_at_once = 4;  // the Monitor's Connections
  std::chrono::milliseconds limit{30000};
  // How much longer than the page's limit a renderer may take (engine start,
  // writing) before it counts as hung and is killed.
  std::chrono::milliseconds grace{15000};
};

class ProcessRenderer final : public PageRenderer {
 public:
  ProcessRenderer(RenderOptions options, const HttpSettingsSource& settings)
      : options_(std::move(options)), settings_(settings) {}
  FetchResult RenderToFile(const std::string& location, const std::string& path,
                           const FetchControl& control) override;

 private:
  // Waits for a turn; false when the item was asked to stop meanwhile.
  bool TakeTurn(const FetchControl& control);
  void GiveTurn();

  const RenderOptions options_;
  const HttpSettingsSource& settings_;
  std::mutex mutex_;
  std::condition_variable turn_free_;
  int running_ = 0;
};

}  // namespace tl
