/*
 * Turns the scheduler's state into title text, and reports that text from Refresh only when it
 * differs from the last one reported.
 */
#include "schedule/window_title.h"

namespace tl {

std::string TitleFor(const std::string& app_title, const TitleState& state, bool stopping_phase) {
  const std::string base = app_title + " ";
  if (state.publishing) return base + "- [Publishing]";
  // A stop with no worker left falls through to the later cases.
  if (state.stop_requested && state.running_workers > 0)
    return base + (stopping_phase ? "- Stopping Update..." : "- Stopping Update");
  if (state.running_workers == 1) return base + "[1 Channel Active]";
  if (state.running_workers >= 2)
    return base + " - [" + std::to_string(state.running_workers) + " Channels Active]";
  if (state.updates_active) return base + "- [Update Active]";
  return base;
}

std::optional<std::string> WindowTitle::Refresh(const TitleState& state) {
  Mode mode = Mode::Idle;
  if (state.publishing)
    mode = Mode::Publishing;
  else if (state.stop_requested && state.running_workers > 0)
    mode = Mode::Stopping;
  else if (state.running_workers > 0)
    mode = Mode::Running;
  else if (state.updates_active)
    mode = Mode::UpdatesActive;
  if (mode == Mode::Stopping) {
    // The first refresh of a stop shows the text without dots and each later one flips it, so this
    // mode must bypass the unchanged test below.
    stopping_phase_ = mode_ == Mode::Stopping ? !stopping_phase_ : false;
  } else if (mode == mode_ && state.running_workers == running_) {
    return std::nullopt;
  }
  mode_ = mode;
  running_ = state.running_workers;
  std::string title = TitleFor(app_title_, state, stopping_phase_);
  // A worker count that changes while publishing gets this far with the same text.
  if (title == current_) return std::nullopt;
  current_ = std::move(title);
  return current_;
}

}  // namespace tl
