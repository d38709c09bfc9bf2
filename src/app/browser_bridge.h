// The desktop's side of the external browser: the engine's bridge for
// starting the browser, sending it pages and reading its page back, plus
// the placement of its window beside the main window (where the window
// system lets a program place another's window).
//
// Threads: the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "browser/external_browser.h"
#include "settings/app_values.h"

namespace tl::app {

class MainWindow;

class BrowserBridge final : public QObject {
  Q_OBJECT
 public:
  BrowserBridge(const AppValues& app, UserInterfacePort& ui, QObject* parent = nullptr);
  // The window the browser's window is placed beside.
  void SetMainWindow(MainWindow* window) { main_ = window; }

  // A viewing command's page: the browser is started with it when it does
  // not run (and its new window arranged right of the main window in the
  // external layout); otherwise a placement asked for by a newly chosen
  // program is done, and the page is sent with the browser brought forward.
  void Show(const std::string& url);
  // "Send Channel to Browser" from the internal layout: as Show, without
  // the placement step, and the browser's window takes the whole screen.
  void SendChannel(const std::string& url);
  // "Capture Channel from Browser" with the external browser.
  std::optional<CaptureSource> Capture() { return Browser().Capture(); }
  bool IsRunning() { return Browser().IsRunning(); }

  // The Setup sheet named another program: place its window once.
  void RequestPlacement() { placement_requested_ = true; }
  // Left edge at the main window's right edge (its frame in the normal
  // state), the main window's top and bottom, right edge at the screen's.
  void PlaceBeside();
  // From a third of the screen's width to its right edge, the whole height
  // and a menu bar's more.
  void ArrangeRight();
  void Maximize();

  ExternalBrowser& engine() { return Browser(); }

 private:
  // The bridge with the program and kind of the current settings.
  ExternalBrowser& Browser();
  // Runs `act` on the browser's window, now or, after a start, once it has
  // appeared (within a few seconds).
  void WithWindow(std::function<void(std::uint32_t window)> act);
  void Activate();

  const AppValues& app_;
  QPointer<MainWindow> main_;
  ExternalBrowser browser_;
  bool placement_requested_ = false;
  QTimer window_wait_;
  int window_tries_ = 0;
  std::function<void(std::uint32_t)> pending_;
};

}  // namespace tl::app
