// The main window's Channel Guide commands: publishing (and uploading) the
// guide behind its boxes, and viewing it.
#include <QMetaObject>
#include <QUrl>

#include "app/application.h"
#include "app/browser_pane.h"
#include "app/command_table.h"
#include "app/gui_port.h"
#include "app/main_window.h"
#include "app/publish_dialogs.h"

namespace tl::app {

// Commands run on the GUI thread, while the publish and upload hooks set here may fire from other
// threads. Both hook sets are moved into the monitor, so later changes to the local objects would
// have no effect.
void DesktopApp::BindPublishCommands() {
  CommandSet& c = window_->commands();
  c.Bind(cmd::kPublishToDirectory, [this] { PublishGuide(); });
  c.Bind(cmd::kPublishAndUpload, [this] { PublishAndUpload(); });
  c.SetEnabledRule(cmd::kPublishAndUpload,
                   [this] { return engine_->monitor()->uploader().idle(); });
  c.Bind(cmd::kViewChannelGuide, [this] { ViewChannelGuide(); });

  // The publish and upload threads reach the boxes through queued calls.
  auto on_gui = [this](std::function<void()> call) {
    // A queued call returns at once and runs later from this object's event loop, in the order
    // posted.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  };
  PublisherHooks publish;
  // Unlike `progress`, the `opened` and `ended` hooks touch widgets without `on_gui`, so they need
  // a caller on the GUI thread.
  publish.opened = [this] {
    delete publish_box_.data();
    publish_box_ = new PublishProgressBox(window_);
    // One of two steps shows a half-filled bar until the first real progress arrives.
    publish_box_->Advance(1, 2);
    publish_box_->show();
  };
  publish.ended = [this] { delete publish_box_.data(); };
  publish.progress = [this, on_gui](const PublishProgress& progress) {
    // `progress` is captured by value because the reference would no longer be valid when the
    // queued call runs.
    on_gui([this, progress] {
      if (publish_box_) publish_box_->Advance(progress.step, progress.steps);
    });
  };
  engine_->monitor()->SetPublisherHooks(std::move(publish));

  UploadHooks upload;
  upload.shown = [this, on_gui] {
    on_gui([this] {
      delete upload_box_.data();
      upload_box_ =
          new UploadStatusBox([this] { engine_->monitor()->uploader().Cancel(); }, window_);
      upload_box_->show();
    });
  };
  upload.advance = [this, on_gui] {
    on_gui([this] {
      // The box may already be gone when a queued step arrives, so it is tested inside the call
      // and not when posting.
      if (upload_box_) upload_box_->Advance();
    });
  };
  upload.closed = [this, on_gui] { on_gui([this] { delete upload_box_.data(); }); };
  upload.ended = [this, on_gui] { on_gui([this] { RefreshUi(); }); };
  engine_->monitor()->SetUploadHooks(std::move(upload));
}

void DesktopApp::PublishGuide() {
  engine_->monitor()->publisher().Publish();
  ProcessMessages();
}

void DesktopApp::PublishAndUpload() {
  // The callback supplies the request: the dialog starts from the saved settings, and a cancel
  // yields no value. Edited values go into this request only; the settings are not written.
  engine_->monitor()->PublishAndUpload([this]() -> std::optional<UploadRequest> {
    ManualUploadDialog dialog(UploadRequestFrom(app().settings.publish), window_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Values();
  });
  ProcessMessages();
}

void DesktopApp::ViewChannelGuide() {
  const auto page = ChannelGuidePage(app().settings.publish.publish_directory, *port_);
  if (!page) return;
  const QString url = QUrl::fromLocalFile(QString::fromStdString(*page)).toString();
  pane_->DisplaySite(QString::fromStdString(app().settings.publish.publish_directory), url);
  // The external browser gets the page in addition to the pane, not instead of it.
  if (app().use_external_browser && send_to_external_browser)
    send_to_external_browser(url.toStdString());
}

}  // namespace tl::app
