/*
 * Decides what the pane shows for a viewed item: its stored file, or a highlight page generated
 * into the working directory. ViewChannel chooses the route by the preference; ShowUpdates checks
 * the item, fills a HighlightRequest and can fall back to ShowStoredItem. Both routes mark an
 * unseen item seen. An empty result means there is nothing to display, in many cases after a
 * message to the user.
 */
#include "present/viewing.h"

#include <algorithm>

#include "model/cache_layout.h"
#include "present/highlight_page.h"
#include "present/view_marking.h"

namespace tl {

ViewOptions ViewOptionsFrom(const PresentationSettings& presentation) {
  ViewOptions options;
  // The number is brought into 0 to 3 before the cast: 7 becomes 3 and -1 becomes 0.
  options.preference = static_cast<ViewMode>(std::clamp(presentation.view_preference, 0, 3));
  options.show_deleted = presentation.show_deleted_text;
  options.show_relevant = presentation.show_relevant_text;
  return options;
}

namespace {

constexpr std::string_view kAdminSource = "Admin";
constexpr std::string_view kCurrentTag = "00";

bool TreeEmpty(CWathDoc& doc) { return doc.tree_order().size() == 0; }

std::string FileUrl(const std::string& path) { return PaneUrl(path); }

// The item a view acts on: the selection, or for a Channel with Links that
// has pages, its first page, which then becomes the selection.
std::shared_ptr<CProfile> ChooseItem(CWathDoc& doc, int selected) {
  auto item = doc.FindItem(selected);
  if (!item || item->GetKind() != kind::kChannelWithPages) return item;
  const std::vector<int> children = doc.tree_order().Children(selected);
  if (children.empty()) return item;
  auto first = doc.FindItem(children.front());
  if (!first) return item;
  doc.tree().Post(MsgSelectEntry{children.front()});
  return first;
}

void Tell(CWathDoc& doc, const char* text, MessageIcon icon = MessageIcon::Information) {
  doc.ui().Tell(text, icon);
}

bool IsUnseen(int k) { return k == kind::kUnseen || k == kind::kOlderUnseen; }

std::optional<PaneDisplay> ShowStoredItem(ViewEnvironment& env, CProfile& item) {
  CWathDoc& doc = env.doc;
  // The state test, the path and the Id all come from this one copy, so they agree even if the
  // item changes meanwhile.
  const ProfileValues v = item.Snapshot();
  std::optional<PaneDisplay> display;
  if (v.UpdateState == state::kUpdating) {
    Tell(doc, view_text::kBeingUpdated);
  } else if (v.Kind >= kind::kUnseen) {
    const std::string path = StoredFilePath(doc.cache_dir(), v);
    if (IsUnseen(v.Kind)) MarkViewedSeen(doc, v.Id);
    display = PaneDisplay{FileUrl(path), path, v.Id};
  } else if (v.Kind == kind::kNeverRetrieved) {
    Tell(doc, view_text::kNothingRetrievedStored);
  }
  // Posted on every path, also when only a message was shown.
  doc.tree().Post(MsgRefreshStatus{});
  return display;
}

std::string_view FileOfMode(ViewMode mode) {
  switch (mode) {
    case ViewMode::OnlyUpdates:
      return kOnlyUpdatesFile;
    case ViewMode::AllUpdates:
      return kAllUpdatesFile;
    default:
      return kHighlightedFile;
  }
}

}  // namespace

std::string PaneUrl(std::string_view text) {
  if (!text.empty() && text.front() == '/') return "file://" + std::string(text);
  if (text.find("//") == std::string_view::npos) return "http://" + std::string(text);
  return std::string(text);
}

std::optional<PaneDisplay> ShowStored(ViewEnvironment& env, int selected, std::string_view source,
                                      std::string_view display) {
  // This branch comes before the tree test because it needs no item: it works with an empty tree
  // and answers kNoItem as the Id.
  if (source == kAdminSource) {
    PaneDisplay shown{PaneUrl(display), {}, CWathDoc::kNoItem};
    if (!display.empty() && display.front() == '/') shown.file = std::string(display);
    return shown;
  }
  if (TreeEmpty(env.doc)) return std::nullopt;
  auto item = ChooseItem(env.doc, selected);
  if (!item) return std::nullopt;
  return ShowStoredItem(env, *item);
}

std::optional<PaneDisplay> ShowUpdates(ViewEnvironment& env, int selected, ViewMode mode,
                                       bool stored_fallback) {
  CWathDoc& doc = env.doc;
  if (mode == ViewMode::NoHighlights) return ShowStored(env, selected);
  std::shared_ptr<CProfile> item;
  if (!TreeEmpty(doc)) item = ChooseItem(doc, selected);
  if (!item) {
    Tell(doc, view_text::kNothingToView);
    return std::nullopt;
  }
  const ProfileValues v = item->Snapshot();
  if (v.UpdateState == state::kUpdating) {
    Tell(doc, view_text::kBeingUpdated);
    return std::nullopt;
  }
  // Relies on the numeric order of the kinds; ShowStoredItem draws the same line.
  if (v.Kind < kind::kUnseen) {
    if (v.Kind == kind::kNeverRetrieved) Tell(doc, view_text::kNothingRetrievedUpdates);
    return std::nullopt;
  }

  // Falls back to the chosen item itself, even after source has moved on to its parent.
  auto cannot_show = [&]() -> std::optional<PaneDisplay> {
    if (stored_fallback) return ShowStoredItem(env, *item);
    return std::nullopt;
  };

  // Which versions to compare, and whose files and presentation to use.
  std::shared_ptr<CProfile> source = item;
  HighlightRequest request;
  request.cache_dir = doc.cache_dir();
  request.first_version = v.VersionTag;
  request.include_deleted = env.options.show_deleted;
  request.only_relevant = env.options.show_relevant;
  std::string last = v.LastVersionTag;
  bool show_relevant = false;
  // An item that names itself as parent counts as having none.
  auto parent = v.ParentId != v.Id ? doc.FindItem(v.ParentId) : nullptr;
  if (v.VersionTag != kCurrentTag) {
    if (!parent) {
      Tell(doc, view_text::kCannotCreate, MessageIcon::Warning);
      return cannot_show();
    }
    if (parent->GetUpdateState() == state::kUpdating) {
      Tell(doc, view_text::kBeingUpdated);
      return std::nullopt;
    }
    // An older version is compared within its parent's series, while first_version stays the
    // viewed tag. With 02 viewed and 05 as the parent's last tag, AllUpdates compares 02-03, 03-04
    // and 04-05; the other modes compare 02-03 alone.
    source = parent;
    last = parent->GetLastVersionTag();
  } else if (parent && VersionNumberOf(v.LastVersionTag) == 0 &&
             (parent->GetKind() == kind::kChannelWithPages ||
              parent->GetKind() == kind::kChannelFollowing)) {
    // A followed page without an older version: with keywords on its
    // Channel, the page alone with its relevant blocks marked.
    if (parent->GetKeywords().empty()) return cannot_show();
    // Lets the request past the next check, which would otherwise stop it, as both tags are 0
    // here.
    show_relevant = true;
    request.only_relevant = true;
    request.include_deleted = false;
  }
  // Equal numbers mean nothing older is left to compare with. The message is left out when the
  // stored file will be shown instead.
  if (!show_relevant && VersionNumberOf(request.first_version) == VersionNumberOf(last)) {
    if (!stored_fallback) Tell(doc, view_text::kNoOlderVersions);
    return cannot_show();
  }

  const std::string_view file = FileOfMode(mode);
  request.output_path = env.working_dir + std::string(file);
  request.only_updates = mode != ViewMode::Highlighted;
  // A range left empty asks the generator for a single pair, so OnlyUpdates differs from
  // AllUpdates only here and in its output file.
  if (show_relevant)
    request.range = std::string(kShowRelevant);
  else if (mode == ViewMode::AllUpdates)
    request.range = last;

  if (!GenerateHighlightPage(*source, request)) {
    Tell(doc, view_text::kCannotCreate, MessageIcon::Warning);
    return cannot_show();
  }
  // Marking waits until the page is complete, so a failed generation without the fallback leaves
  // the item unseen.
  if (IsUnseen(v.Kind)) MarkViewedSeen(doc, v.Id);
  // Only-relevant text on an item without keywords would hide everything.
  if (env.options.show_relevant && v.Keywords.empty()) return ShowStoredItem(env, *item);
  return PaneDisplay{FileUrl(request.output_path), request.output_path, v.Id};
}

std::optional<PaneDisplay> ViewChannel(ViewEnvironment& env, int selected) {
  if (env.options.preference == ViewMode::NoHighlights) return ShowStored(env, selected);
  // With the fallback on, an item without older versions ends up as its stored file.
  return ShowUpdates(env, selected, env.options.preference, true);
}

}  // namespace tl
