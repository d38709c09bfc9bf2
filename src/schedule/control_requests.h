// What a running monitor does for another process on the same working
// directory: the requests of the control channel and their answers. The
// command line sends them for `update`, `stop`, `mark-seen`, `mark-unseen`,
// `view` and `quit` while `run` or the desktop program holds the directory,
// and prints the answers as it prints its own results.
//
// Requests, one line of tab-separated words:
//   QUIT                      shut down as on SIGTERM
//   STOP [ID]                 stop that item's update, or all
//   SEEN ID, UNSEEN ID        the two marking commands
//   VIEW ID PREFERENCE MODE DELETED RELEVANT
//                             the view preference 0..3; MODE "" for View
//                             Channel, else 0..3; DELETED, RELEVANT 0 or 1
//   UPDATE [--all] [ID ...]   queue, then answer as each update ends
// Answer lines, the first word naming the line:
//   MSG TEXT                  a message box text
//   ERR TEXT                  a line for stderr
//   FINISHED ID FAILED KIND NAME LASTERROR
//                             an update ended (FAILED 0 or 1)
//   SHOWN PATH                what the browser pane shows
//   END STATUS                the last line; the exit status
//
// Threads: AnswerControlRequest runs on a connection thread of the control
// server; the work itself runs on the monitor's loop thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "present/viewing.h"
#include "schedule/control_channel.h"
#include "schedule/monitor.h"
#include "schedule/ui_redirect.h"

namespace tl {

// The item an Id argument names, or nullptr; NoItemText says why.
std::shared_ptr<CProfile> ItemByIdText(const CWathDoc& doc, const std::string& text);
std::string NoItemText(const std::string& text);

// `view`'s choice: "View Channel" without a mode, the stored page for
// NoHighlights, else the updates in that mode with a message when there are
// none.
std::optional<PaneDisplay> ViewAsAsked(ViewEnvironment& env, int id, std::optional<ViewMode> mode);

// Copied into the work of each request, which may run after the connection
// ended: what it refers to must live as long as the monitor.
struct ControlTarget {
  Monitor& monitor;
  RedirectingUi& ui;        // the document's port
  std::string working_dir;  // where `view` writes the generated pages
  // Shows what a `view` request chose, as the front end shows a view.
  std::function<void(const PaneDisplay&)> show;
};

void AnswerControlRequest(ControlTarget& target, const std::string& request,
                          const ControlServer::Send& send, std::stop_token stop);

}  // namespace tl
