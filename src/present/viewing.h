// The viewing commands: show the selected Channel, page or older version as
// stored or with its updates highlighted, and jump to the next unseen update.
// They answer what the browser pane is to show; the front end hands that to
// its pane or to the external browser. Viewing an update marks it seen.
//
// Threads: the front end's thread. Messages go through the document's user
// interface port, tree changes (selection, images, status refresh) through
// its tree message sink; no lock is held while either is called.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/doc.h"
#include "settings/settings.h"

namespace tl {

// The View menu's modes; also the values of ViewPreference.
enum class ViewMode : int { NoHighlights = 0, OnlyUpdates = 1, Highlighted = 2, AllUpdates = 3 };

// The Presentation settings as the View menu holds them.
struct ViewOptions {
  ViewMode preference = ViewMode::NoHighlights;  // ViewPreference
  bool show_deleted = false;                     // ShowDeletedText
  bool show_relevant = false;                    // ShowRelevantText
};

// The View menu's start values, from the Presentation settings.
ViewOptions ViewOptionsFrom(const PresentationSettings& presentation);

struct ViewEnvironment {
  CWathDoc& doc;            // items, tree order, user interface port, tree sink, cache dir
  std::string working_dir;  // where the generated pages go; ends in '/'
  ViewOptions options;
};

// The generated pages, in the working directory.
inline constexpr std::string_view kOnlyUpdatesFile = "DiffOnly.htm";
inline constexpr std::string_view kHighlightedFile = "Highlite.htm";
inline constexpr std::string_view kAllUpdatesFile = "DiffAll.htm";

// What the browser pane is told to show.
struct PaneDisplay {
  std::string url;                  // the URL handed to the pane or the external browser
  std::string file;                 // the local file behind it; empty for a web location
  int item_id = CWathDoc::kNoItem;  // the item shown; kNoItem for a command file's display

  // What a front end without a pane names: the file, or the URL of a web page.
  const std::string& shown() const { return file.empty() ? url : file; }
};

// The URL the pane loads for a text handed to it: an absolute path becomes a
// "file://" URL, a text without "//" gets "http://" in front, anything else
// is taken as it is.
std::string PaneUrl(std::string_view text);

// "No Highlights": the stored page of the selected item (for a Channel with
// Links that has pages, its first page, which becomes selected). With the
// source "Admin" (a command file's Display command) `display` is shown as it
// is and no item is involved. Nullopt when nothing is to be shown.
std::optional<PaneDisplay> ShowStored(ViewEnvironment& env, int selected,
                                      std::string_view source = {}, std::string_view display = {});

// "Only Updates", "Highlighted Updates" or "All Updates (to Oldest Version)"
// for the selected item. With `stored_fallback` the stored page is shown
// without a message when updates cannot be shown. `mode` NoHighlights is
// ShowStored.
std::optional<PaneDisplay> ShowUpdates(ViewEnvironment& env, int selected, ViewMode mode,
                                       bool stored_fallback);

// "View Channel" (double click, Enter): the selected item in the
// ViewPreference mode, falling back to the stored page silently.
std::optional<PaneDisplay> ViewChannel(ViewEnvironment& env, int selected);

// A branch that "View Next Updated Channel" opened or closed: open exactly
// when something below it is an unseen update.
struct TreeExpansion {
  int id = 0;
  bool expanded = false;
};

struct NextUpdatedOutcome {
  int id = CWathDoc::kNoItem;  // the update chosen (and selected), or kNoItem
  std::optional<PaneDisplay> display;
  std::vector<TreeExpansion> expansions;  // for the front end's tree
};

// "View Next Updated Channel": the next unseen update after the selected
// item in the tree's depth-first order (children before their parent),
// wrapping around to the top once; "No updated Channels to view." when there
// is none.
NextUpdatedOutcome ViewNextUpdated(ViewEnvironment& env, int selected);

// The message texts of the viewing commands.
namespace view_text {
inline constexpr const char* kNothingToView = "There is nothing to view.";
inline constexpr const char* kBeingUpdated =
    "This Channel is currently being updated.  Please try again later.";
inline constexpr const char* kNothingRetrievedStored =
    "Nothing retrieved for this Channel yet.\r\nPlease update or verify the Channel Location in "
    "the properties.";
inline constexpr const char* kNothingRetrievedUpdates =
    "Nothing retrieved for this channel yet.\r\nPlease update or verify the Channel Location in "
    "the properties.";
inline constexpr const char* kNoOlderVersions = "Cannot view updates.  No older versions exist.";
inline constexpr const char* kCannotCreate = "Unable to create updates for browser.";
inline constexpr const char* kNoUpdatedChannels = "No updated Channels to view.";
inline constexpr const char* kNothingToSave = "Nothing to save.";
}  // namespace view_text

}  // namespace tl
