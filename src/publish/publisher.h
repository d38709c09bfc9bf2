// The Channel Guide publisher: the publish commands, the automatic check
// of the scheduler's step, and the end of a run. One run at a time, on its
// own thread.
//
// Threads: every member runs on the front end's thread (the one that
// drains the tree messages), except where noted. The run reports its end
// with MsgPublishDone, whose handler calls RunEnded.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "publish/image_fetch.h"
#include "publish/image_localise.h"
#include "publish/publish_run.h"
#include "settings/app_values.h"

namespace tl {

class CWathDoc;
class Clock;
class UserInterfacePort;

struct PublisherHooks {
  std::function<bool()> updates_running;                 // the tree view runs updates
  std::function<void(bool)> set_publishing;              // the tree view's publishing mark
  std::function<void()> opened;                          // a run starts: show the progress box
  std::function<void()> ended;                           // a run ended: close it
  std::function<void(const PublishProgress&)> progress;  // called on the publish thread
  std::function<void()> start_automatic_upload;          // the upload after an automatic run
};

// "View Channel Guide": the guide's frame page in the publish directory,
// or nullopt after the message that says why there is none.
std::optional<std::string> ChannelGuidePage(const std::string& publish_dir, UserInterfacePort& ui);

class ChannelGuidePublisher {
 public:
  ChannelGuidePublisher(CWathDoc& doc, UserInterfacePort& ui, const Clock& clock,
                        const AppValues& app);
  ~ChannelGuidePublisher();  // waits for a run in progress

  void SetHooks(PublisherHooks hooks) { hooks_ = std::move(hooks); }
  // Tests: the site's writes and the image fetches go through these.
  void SetWriteCall(WriteCall write) { write_ = std::move(write); }
  void SetImageFetcher(ImageFetcher* fetcher);
  void SetRetrySleep(ImageLocaliser::Sleep sleep);

  // The publish command: checks, the publishing mark, the progress box and
  // the thread. False when it showed why it cannot publish.
  bool Publish();
  // The scheduler's check for an automatic publication.
  void CheckAutomatic();
  // The end-of-run message: the thread is joined and the marks cleared (the
  // notification workers then take the run's notifications).
  void RunEnded();
  // The settings were read again: a failed preparation no longer keeps
  // automatic publishing off.
  void SettingsChanged() { automatic_failed_ = false; }
  // The upload keeps automatic publishing off while it sends the site.
  void PauseAutomatic(bool paused) { automatic_paused_ = paused; }
  bool automatic_enabled() const;

  bool running() const { return thread_.joinable(); }
  // Any thread: set when a run ends, cleared when an upload that waits for
  // a run starts and when that upload ends.
  std::atomic<bool>& publish_done() { return publish_done_; }
  bool out_of_disk_on_publish() const { return out_of_disk_on_publish_; }
  const PublishResult& last_result() const { return last_result_; }

 private:
  CWathDoc& doc_;
  UserInterfacePort& ui_;
  const Clock& clock_;
  const AppValues& app_;
  PublisherHooks hooks_;
  WriteCall write_;
  CurlImageFetcher curl_fetcher_;
  ImageFetcher* fetcher_;
  std::unique_ptr<ImageLocaliser> localiser_;
  std::jthread thread_;
  std::atomic<bool> publish_done_{false};
  std::atomic<bool> out_of_disk_on_publish_{false};
  std::atomic<bool> automatic_failed_{false};
  std::atomic<bool> automatic_paused_{false};
  bool automatic_running_ = false;  // the automatic-publishing mark
  PublishResult last_result_;
};

}  // namespace tl
