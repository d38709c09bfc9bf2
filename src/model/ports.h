// The ports through which the document and the workers reach the layers
// above them: the messages by which background threads and commands report
// to the tree, and the hooks the document calls on the scheduler.
//
// Tree messages: senders post typed values from any thread; the front end
// drains them on its own thread and applies them. The payload moves into the
// message: a sender keeps no reference to it.
//
// Threads: Post may be called from any thread; never while holding a record
// or document lock that the receiver might need. The scheduler hooks are
// called from the document's load pass and commands.
#pragma once

#include <string>
#include <variant>

namespace tl {

class CProfile;

struct MsgShowSelected {  // show the selected Channel
  bool stored = false;    // true: the stored page; false: follow the view preference
};
struct MsgWorkerDone {  // an update worker ended and frees its slot
  bool failed = false;
  int slot = 0;
};
struct MsgOnScreenNotifyDone {};
struct MsgNotifyDone {};
struct MsgRefreshStatus {};  // recompute the status texts of the selected item
struct MsgAdminFetchDone {
  bool failed = false;
  int slot = 0;
};
struct MsgSetImage {
  int image = 0;
  int selected_image = 0;
  int id = 0;
};
struct MsgSetLabel {
  std::string text;
  int id = 0;
};
struct MsgInsertItem {
  int id = 0;
  bool insert_first = false;  // before the first sibling instead of after the last
  bool select = false;        // select the new entry afterwards
};
struct MsgSelectEntry {
  int id = 0;
};
struct MsgRemoveItem {
  int id = 0;
};
struct MsgShowMode {  // show the selected Channel in a view mode
  int mode = 0;       // 1 only updates, 2 highlighted, 3 all updates
  bool stored_fallback = false;
};
struct MsgShowChannel {  // show a location or file in the browser pane
  std::string source;    // "Admin"
  std::string display;
};
struct MsgPublishDone {};

using TreeMessage =
    std::variant<MsgShowSelected, MsgWorkerDone, MsgOnScreenNotifyDone, MsgNotifyDone,
                 MsgRefreshStatus, MsgAdminFetchDone, MsgSetImage, MsgSetLabel, MsgInsertItem,
                 MsgSelectEntry, MsgRemoveItem, MsgShowMode, MsgShowChannel, MsgPublishDone>;

class TreeMessageSink {
 public:
  virtual ~TreeMessageSink() = default;
  virtual void Post(TreeMessage message) = 0;
};

// What the document needs from the scheduler; absent until one is attached,
// in which case the load pass and the commands skip these steps.
class SchedulerHooks {
 public:
  virtual ~SchedulerHooks() = default;
  virtual void CatchUpDaily(CProfile& item) = 0;
  virtual void PeriodicStep() = 0;
  virtual void NoteUpdatesActive() = 0;  // a visible item became waiting
  virtual void NoteStartupHidden() = 0;  // an Administrative item waits since start-up
};

}  // namespace tl
