/*
 * Starts a site build on its own thread and brings the end of it back to the front end's thread. A
 * start checks the settings, copies them into a job, readies the image localiser and launches the
 * thread, which stores its result and posts a message. The handler of that message must call
 * RunEnded: until the join there, running() stays true and no further run can start.
 */
#include "publish/publisher.h"

#include <unistd.h>

#include "base/ui_port.h"
#include "model/doc.h"
#include "net/http_client.h"

namespace tl {

std::optional<std::string> ChannelGuidePage(const std::string& publish_dir, UserInterfacePort& ui) {
  if (publish_dir.empty() || publish_dir == "/") {
    ui.Tell("The Produce Directory must be defined in the File Setup Produce tab.",
            MessageIcon::Warning);
    return std::nullopt;
  }
  const std::string page = publish_dir + "Ch_Guide.htm";
  if (::access(page.c_str(), F_OK) != 0) {
    ui.Tell("You must Publish a Channel Guide before you can view it.", MessageIcon::Information);
    return std::nullopt;
  }
  return page;
}

ChannelGuidePublisher::ChannelGuidePublisher(CWathDoc& doc, UserInterfacePort& ui,
                                             const Clock& clock, const AppValues& app)
    : doc_(doc),
      ui_(ui),
      clock_(clock),
      app_(app),
      fetcher_(&curl_fetcher_),
      localiser_(std::make_unique<ImageLocaliser>(*fetcher_, ui_)) {}

ChannelGuidePublisher::~ChannelGuidePublisher() {
  if (thread_.joinable()) thread_.join();
}

void ChannelGuidePublisher::SetImageFetcher(ImageFetcher* fetcher) {
  fetcher_ = fetcher ? fetcher : &curl_fetcher_;
  localiser_ = std::make_unique<ImageLocaliser>(*fetcher_, ui_);
}

// Builds a new localiser, and SetImageFetcher builds one without this sleep, so a caller that
// needs both sets the fetcher first.
void ChannelGuidePublisher::SetRetrySleep(ImageLocaliser::Sleep sleep) {
  localiser_ = std::make_unique<ImageLocaliser>(*fetcher_, ui_, std::move(sleep));
}

bool ChannelGuidePublisher::automatic_enabled() const {
  return app_.settings.publish.enable_automatic_publisher && !automatic_failed_ &&
         !automatic_paused_;
}

bool ChannelGuidePublisher::Publish() {
  const std::string& dir = app_.settings.publish.publish_directory;
  if (dir.empty() || dir == "/") {
    ui_.Tell("The Publish Directory must be defined in the File Setup Publish tab.",
             MessageIcon::Warning);
    return false;
  }
  if (hooks_.updates_running && hooks_.updates_running()) {
    ui_.Tell(app_.app_title + " is currently monitoring Channels.  Cannot Publish at this time.",
             MessageIcon::Warning);
    return false;
  }
  if (running()) return false;  // one run at a time; the commands are disabled meanwhile

  PublishJob job;
  job.publish_dir = dir;
  job.supplied_dir = app_.publish_dir;
  job.cache_dir = app_.cache_dir;
  job.app_title = app_.app_title;
  job.publish = app_.settings.publish;
  job.presentation = app_.settings.presentation;
  // No run is under way at this point, so the fetcher and the localiser can be changed without a
  // lock. A retry count of 0 or less becomes 1.
  curl_fetcher_.SetLimits(CurlLimitsOf(HttpOptionsFrom(app_)));
  localiser_->BeginRun(dir + kNewCache, std::max(1, app_.retries), write_);

  if (hooks_.set_publishing) hooks_.set_publishing(true);
  if (hooks_.opened) hooks_.opened();
  // The thread gets its own copies: nothing it reads changes under it.
  PublishEnv env;
  env.doc = &doc_;
  env.ui = &ui_;
  env.clock = &clock_;
  env.localiser = localiser_.get();
  env.write = write_;
  env.progress = hooks_.progress;
  thread_ = std::jthread([this, job = std::move(job), env = std::move(env)]() mutable {
    last_result_ = RunPublish(job, env);
    // This keeps automatic_enabled() false until SettingsChanged; a later good run does not clear
    // it.
    if (last_result_.preparation_failed) automatic_failed_ = true;
    out_of_disk_on_publish_ = last_result_.out_of_disk;
    // The join in RunEnded waits out what is left of the thread after this post, so last_result_
    // needs no lock once that join is done.
    doc_.tree().Post(MsgPublishDone{});
    publish_done_ = true;
  });
  return true;
}

void ChannelGuidePublisher::CheckAutomatic() {
  if (automatic_running_ || running() || !automatic_enabled()) return;
  bool pending = false;
  for (const auto& item : doc_.Items()) {
    item->WithLock([&](const ProfileValues& v) {
      if (v.InChannelGuide && v.Kind >= kind::kChannelWithPages && v.PublishPending) pending = true;
    });
    if (pending) break;
  }
  if (!pending) return;
  automatic_running_ = true;
  // The marks are cleared before the run starts, so one set while it is under way is not wiped
  // here.
  for (const auto& item : doc_.Items()) item->SetPublishPending(0);
  publish_done_ = false;
  const PublishSettings& p = app_.settings.publish;
  // FTP wins when both choices are set. The upload hook is called once the run has started, not
  // when it has ended, so publish_done_ is cleared above to keep an earlier run's end from
  // counting for this one.
  if (p.check_for_ftp_server) {
    if (Publish() && hooks_.start_automatic_upload) hooks_.start_automatic_upload();
  } else if (p.check_for_local) {
    Publish();
  }
}

void ChannelGuidePublisher::RunEnded() {
  if (thread_.joinable()) thread_.join();
  automatic_running_ = false;
  if (hooks_.ended) hooks_.ended();
}

}  // namespace tl
