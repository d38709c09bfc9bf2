// The publisher with the scheduler: the publish command's checks, the
// automatic check of the scheduler's step and the end of a run.
#include <gtest/gtest.h>

#include "notify/notify_dispatcher.h"
#include "notify/recording_screen.h"
#include "publish/publish_fixture.h"
#include "schedule/monitor.h"
#include "schedule/notify_seams.h"

namespace tl {
namespace {

// Drives the publisher through a Monitor built over a small tree, with the scheduler stepped by
// hand and the texts shown to the user as evidence. A run begins from Publish() or from the
// scheduler's PeriodicStep, and it counts as running until its end message is handled, which
// FinishRun does by processing the view. The tests change `app` after the monitor exists and rely
// on the next command or step seeing the new values.
class PublisherTest : public test::PublishFixture {
 protected:
  PublisherTest() {
    app.cache_dir = doc.cache_dir();
    app.publish_dir = test::kSuppliedDir;
    app.settings.publish.publish_directory = publish_dir();
    app.settings.publish.enable_automatic_publisher = true;
    BuildTree();
    monitor = std::make_unique<Monitor>(doc, queue, clock, ui, app, false, &model);
  }
  ~PublisherTest() override { monitor.reset(); }

  // Runs the loop until the publisher's end message has been handled.
  void FinishRun() {
    // At most 200 waits of 50 ms, about 10 seconds, so a run that never ends fails the check below
    // instead of hanging the suite.
    for (int i = 0; i < 200 && monitor->publisher().running(); ++i)
      monitor->view().WaitAndProcess(std::chrono::milliseconds(50));
    ASSERT_FALSE(monitor->publisher().running());
  }

  AppValues app;
  std::unique_ptr<Monitor> monitor;
};

TEST_F(PublisherTest, TheCommandChecksTheDirectoryAndTheUpdates) {
  // The root directory counts as no directory at all, and the refusal comes before any run is
  // started.
  app.settings.publish.publish_directory = "/";
  EXPECT_FALSE(monitor->publisher().Publish());
  app.settings.publish.publish_directory = publish_dir();
  Item(sport)->SetUpdateState(state::kWaiting);
  // The state was set straight on the item, so the scheduler has to be told that updates are
  // active before Publish can refuse for that reason.
  monitor->scheduler().NoteUpdatesActive();
  EXPECT_FALSE(monitor->publisher().Publish());
  EXPECT_EQ(ui.texts(),
            (std::vector<std::string>{
                "The Publish Directory must be defined in the File Setup Publish tab.",
                "Tidelantern is currently monitoring Channels.  Cannot Publish at this time."}));
  EXPECT_FALSE(monitor->scheduler().publishing());
}

TEST_F(PublisherTest, AnAutomaticRunPublishesPendingUpdatesAndRaisesItsNotifications) {
  app.settings.publish.notify_on_screen = true;
  app.settings.publish.notify_pager = true;
  // The notification workers get the run's notifications; they are not
  // started here.
  NotifierClient client(NotifierProgram{});
  test::RecordingScreen screen;
  NotificationDispatcher notifications(doc, client, screen, [] { return NotifySettings{}; });
  AttachNotifications(*monitor, notifications);
  // The seams are copied, changed and put back, so those not named here stay as they were
  // attached. With the two start seams empty, the pending bits remain to be read at the end of the
  // test.
  SchedulerSeams seams = monitor->scheduler().seams();
  seams.start_onscreen_notify = {};
  seams.start_notify = {};
  monitor->scheduler().SetSeams(std::move(seams));
  Item(front)->SetPublishPending(1);
  Item(calm)->SetPublishPending(1);
  monitor->scheduler().PeriodicStep();
  EXPECT_TRUE(monitor->scheduler().publishing());
  // The marks are taken off when the run starts, not when it ends: FinishRun has not been called
  // yet.
  EXPECT_EQ(Item(front)->GetPublishPending(), 0);
  EXPECT_EQ(Item(calm)->GetPublishPending(), 0);
  FinishRun();
  EXPECT_FALSE(monitor->scheduler().publishing());
  EXPECT_TRUE(monitor->publisher().publish_done());
  EXPECT_TRUE(Exists("Mv_Pub/News00.htm"));
  EXPECT_EQ(notifications.publish().pending.load(), notify_bit::kOnScreen | notify_bit::kPager);

  // Nothing pending: no run.
  monitor->scheduler().PeriodicStep();
  EXPECT_FALSE(monitor->publisher().running());
}

TEST_F(PublisherTest, WithNoTargetPendingMarksAreClearedAndTheCheckWaits) {
  app.settings.publish.check_for_local = false;
  Item(front)->SetPublishPending(1);
  monitor->scheduler().PeriodicStep();
  // Automatic publishing is on but there is no target, so the step uses up the mark without
  // starting a run.
  EXPECT_FALSE(monitor->publisher().running());
  EXPECT_EQ(Item(front)->GetPublishPending(), 0);
  // The automatic mark stays until a run ends.
  app.settings.publish.check_for_local = true;
  Item(front)->SetPublishPending(1);
  monitor->scheduler().PeriodicStep();
  EXPECT_FALSE(monitor->publisher().running());
  // Now there is a target, yet the first step's automatic mark still blocks the check, so the item
  // keeps its pending mark for a later step.
  EXPECT_EQ(Item(front)->GetPublishPending(), 1);
  EXPECT_FALSE(Exists("Ch_Guide.htm"));
}

TEST_F(PublisherTest, AFailedPreparationSwitchesAutomaticPublishingOff) {
  // A directory that is not there makes the preparation fail once the run has begun.
  app.publish_dir = sandbox.dir() + "Missing/";
  Item(front)->SetPublishPending(1);
  monitor->scheduler().PeriodicStep();
  FinishRun();
  EXPECT_EQ(ui.texts(), std::vector<std::string>{"Unable to create publish directories."});
  // The publisher holds its own switch: the setting in `app` is still true, and SettingsChanged
  // takes it up again.
  EXPECT_FALSE(monitor->publisher().automatic_enabled());
  monitor->publisher().SettingsChanged();
  EXPECT_TRUE(monitor->publisher().automatic_enabled());
}

TEST_F(PublisherTest, ViewingTheGuideNeedsADirectoryAndAPublishedGuide) {
  EXPECT_FALSE(ChannelGuidePage("/", ui));
  // The directory is acceptable this time, but nothing has been published into it, hence the
  // second message.
  EXPECT_FALSE(ChannelGuidePage(publish_dir(), ui));
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{
                            "The Produce Directory must be defined in the File Setup Produce tab.",
                            "You must Publish a Channel Guide before you can view it."}));
  ASSERT_TRUE(monitor->publisher().Publish());
  FinishRun();
  EXPECT_EQ(ChannelGuidePage(publish_dir(), ui), publish_dir() + "Ch_Guide.htm");
}

}  // namespace
}  // namespace tl
