// The main window's title, recomputed on every idle refresh from the
// scheduler's state. It changes only when the mode or the running count
// changes, except while a stop is pending, when it alternates between two
// texts so the user sees the program working on it.
//
// Threads: the front end's thread.
#pragma once

#include <optional>
#include <string>

namespace tl {

struct TitleState {
  bool publishing = false;
  bool updates_active = false;
  int running_workers = 0;
  bool stop_requested = false;
};

// The title for the state; `stopping_phase` picks the second stopping text.
std::string TitleFor(const std::string& app_title, const TitleState& state, bool stopping_phase);

class WindowTitle {
 public:
  explicit WindowTitle(std::string app_title) : app_title_(std::move(app_title)) {}
  // The new title when it changed since the last refresh, else nullopt.
  std::optional<std::string> Refresh(const TitleState& state);
  const std::string& current() const { return current_; }

 private:
  enum class Mode { None, Idle, UpdatesActive, Running, Publishing, Stopping };
  std::string app_title_;
  std::string current_;
  Mode mode_ = Mode::None;
  int running_ = -1;
  bool stopping_phase_ = false;
};

}  // namespace tl
