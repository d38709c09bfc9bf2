// Placing another program's window (the external browser's) through the
// window manager's standard hints on X11: the window is found by the
// process id it announces (_NET_WM_PID) among the managed windows
// (_NET_CLIENT_LIST_STACKING), and moved, maximised and activated by
// client messages to the root window (_NET_MOVERESIZE_WINDOW,
// _NET_WM_STATE, _NET_ACTIVE_WINDOW), which the window manager carries out.
// The decorations are measured on the frame the window manager put around
// the window, as themes draw borders that the frame extents leave out.
// On Wayland a program may not place another's window, so there, and
// without a display, every call does nothing.
//
// Threads: the GUI thread.
#pragma once

#include <sys/types.h>

#include <QRect>
#include <cstdint>
#include <optional>

namespace tl::app {

class WindowPlacement {
 public:
  // Whether placement works here (an X11 display with a window manager
  // that publishes its managed windows).
  static bool Available();

  // The top-most managed window of process `pid`, or nullopt.
  static std::optional<std::uint32_t> FindWindowOf(pid_t pid);
  // Restores the window and gives its frame the rectangle `frame` (the
  // window manager keeps the decorations inside it).
  static void Place(std::uint32_t window, const QRect& frame);
  static void Maximize(std::uint32_t window);
  static void Activate(std::uint32_t window);
};

}  // namespace tl::app
