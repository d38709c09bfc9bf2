#include "app/browser_bridge.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include "app/main_window.h"
#include "app/window_placement.h"

namespace tl::app {

namespace {

// A started browser shows its window within a few seconds.
constexpr int kWindowPollMs = 200;
constexpr int kWindowPolls = 50;
constexpr int kSettleMs = 1000;

QRect FullScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The browsers' own profiles, where no Subject directory can be (those
// have eight characters).
std::string ProfileDir(const AppValues& app) { return app.cache_dir + "BrowserProfile/"; }

}  // namespace

BrowserBridge::BrowserBridge(const AppValues& app, UserInterfacePort& ui, QObject* parent)
    : QObject(parent),
      app_(app),
      browser_(app.settings.browser.browser, app.browser_kind, ProfileDir(app), ui) {
  window_wait_.setInterval(kWindowPollMs);
  connect(&window_wait_, &QTimer::timeout, this, [this] {
    const auto window = WindowPlacement::FindWindowOf(browser_.process());
    if (window || ++window_tries_ >= kWindowPolls) {
      window_wait_.stop();
      // A browser settles its new window (its own title bar in place of
      // the window manager's) just after showing it; placed before that,
      // the window manager would size the frame it then drops.
      if (window && pending_)
        QTimer::singleShot(kSettleMs, this, [act = std::move(pending_), id = *window] { act(id); });
      pending_ = nullptr;
    }
  });
}

ExternalBrowser& BrowserBridge::Browser() {
  browser_.SetProgram(app_.settings.browser.browser, app_.browser_kind);
  return browser_;
}

void BrowserBridge::WithWindow(std::function<void(std::uint32_t)> act) {
  if (!WindowPlacement::Available()) return;
  if (const auto window = WindowPlacement::FindWindowOf(browser_.process())) {
    act(*window);
    return;
  }
  // Only a browser this program started, and that still runs, is waited for.
  if (browser_.process() <= 0 || !browser_.IsRunning()) return;
  pending_ = std::move(act);
  window_tries_ = 0;
  window_wait_.start();
}

void BrowserBridge::Activate() {
  WithWindow([](std::uint32_t window) { WindowPlacement::Activate(window); });
}

void BrowserBridge::Show(const std::string& url) {
  ExternalBrowser& browser = Browser();
  if (browser.Launch(url)) {
    if (main_ && main_->external_layout()) ArrangeRight();
    return;
  }
  if (placement_requested_) {
    placement_requested_ = false;
    PlaceBeside();
  }
  if (browser.Send(url, true)) Activate();
}

void BrowserBridge::SendChannel(const std::string& url) {
  ExternalBrowser& browser = Browser();
  if (!browser.Launch(url)) browser.Send(url, true);
  Maximize();
}

void BrowserBridge::PlaceBeside() {
  if (!main_) return;
  // The normal-state rectangle, with the frame the window manager adds.
  const QRect inner =
      main_->normalGeometry().isValid() ? main_->normalGeometry() : main_->geometry();
  const QMargins frame_margins(main_->geometry().left() - main_->frameGeometry().left(),
                               main_->geometry().top() - main_->frameGeometry().top(),
                               main_->frameGeometry().right() - main_->geometry().right(),
                               main_->frameGeometry().bottom() - main_->geometry().bottom());
  const QRect main_frame = inner + frame_margins;
  const QRect screen = FullScreen();
  const QRect frame(QPoint(main_frame.right() + 1, main_frame.top()),
                    QPoint(screen.right(), main_frame.bottom()));
  if (frame.width() <= 0) return;
  WithWindow([frame](std::uint32_t window) { WindowPlacement::Place(window, frame); });
}

void BrowserBridge::ArrangeRight() {
  const QRect screen = FullScreen();
  const int menu_bar = main_ ? main_->menuBar()->sizeHint().height() : 0;
  const QRect frame(screen.left() + screen.width() / 3, screen.top(),
                    screen.width() - screen.width() / 3, screen.height() + menu_bar);
  WithWindow([frame](std::uint32_t window) {
    WindowPlacement::Place(window, frame);
    WindowPlacement::Activate(window);
  });
}

void BrowserBridge::Maximize() {
  WithWindow([](std::uint32_t window) {
    WindowPlacement::Maximize(window);
    WindowPlacement::Activate(window);
  });
}

}  // namespace tl::app
