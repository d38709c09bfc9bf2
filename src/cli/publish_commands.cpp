// publish: the Channel Guide, and its upload with --ftp.
#include <cstdio>

#include "cli/commands.h"
#include "schedule/notify_seams.h"

namespace tl::cli {

namespace {

// The publish thread reports its stages here, one line each.
void PrintProgress(const PublishProgress& progress) {
  // Progress goes to stderr, so stdout carries nothing but the publish directory printed at the
  // end.
  std::fprintf(stderr, "[%d/%d] %s\n", progress.step, progress.steps, progress.stage.c_str());
  std::fflush(stderr);
}

}  // namespace

void PrintStage(UploadStage stage) {
  // The stage is cast to an index, so these texts must stand in the order of UploadStage's values:
  // a stage of value 0 prints "Uploading the frame page".
  static const char* const kStages[] = {"Uploading the frame page", "Uploading the images",
                                        "Uploading the frameless pages", "Uploading the main pages",
                                        "Uploading the pages"};
  std::fprintf(stderr, "%s\n", kStages[static_cast<int>(stage)]);
  std::fflush(stderr);
}

int RunPublishGuide(Session& session, const Args& args) {
  bool ftp = false;
  for (const auto& a : args) {
    if (a == "--ftp") {
      ftp = true;
      continue;
    }
    std::fprintf(stderr, "Unknown option %s for publish.\n", a.c_str());
    PrintUsage();
    return kExitUsage;
  }
  Monitor& monitor = session.monitor();
  PublisherHooks hooks;
  hooks.progress = PrintProgress;
  // Both sets of hooks go in before publishing starts, so that the first stage is already
  // reported.
  monitor.SetPublisherHooks(std::move(hooks));
  UploadHooks upload_hooks;
  upload_hooks.stage = PrintStage;
  monitor.SetUploadHooks(std::move(upload_hooks));
  ChannelGuidePublisher& publisher = monitor.publisher();
  // The settings are read when this is called, not here. It captures the session by reference,
  // which outlives the upload because of the Join below.
  const auto stored = [&session]() -> std::optional<UploadRequest> {
    return UploadRequestFrom(session.app().settings.publish);
  };
  const bool started = ftp ? monitor.PublishAndUpload(stored) : publisher.Publish();
  if (!started) return kExitNothingDone;
  while (publisher.running()) monitor.view().WaitAndProcess(std::chrono::milliseconds(200));
  // The upload's outcome is read further down, so the upload thread has to be finished first.
  if (ftp) monitor.uploader().Join();
  RaisePublishNotifications(monitor, session.notifications());
  session.notifications().RunStep();

  const PublishResult& result = publisher.last_result();
  if (result.out_of_disk)
    std::fputs("Out of disk space, the Channel Guide cannot be published.\n", stderr);
  else if (!result.site_replaced && !result.preparation_failed)
    std::fputs("Nothing was published: no Subject in the guide has a Channel to list.\n", stderr);
  // From here on the site is in place. With --ftp a failed upload still prints the directory, but
  // the status is then kExitNothingDone.
  if (!result.site_replaced) return kExitNothingDone;
  std::printf("%s\n", session.app().settings.publish.publish_directory.c_str());
  return ftp && !monitor.uploader().succeeded() ? kExitNothingDone : kExitOk;
}

}  // namespace tl::cli
