#include "app/window_placement.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tl::app {

namespace {

// Source indication of the requests: 2, a pager or other tool acting for
// the user, which window managers do not hold back as focus stealing.
constexpr std::uint32_t kSourceUser = 2;
constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kStateAdd = 1;

xcb_connection_t* Connection() {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  return xcb_setup_roots_iterator(setup).data->root;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  const auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// A property of 32-bit values (CARDINAL or WINDOW lists).
std::vector<std::uint32_t> Values(xcb_connection_t* c, xcb_window_t window, const char* name) {
  const xcb_atom_t atom = Atom(c, name);
  if (atom == xcb_atom_t{XCB_ATOM_NONE}) return {};
  const auto cookie = xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 65536);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(c, cookie, nullptr), &std::free);
  if (!reply || reply->format != 32) return {};
  const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<std::uint32_t>(data, data + count);
}

void SendToRoot(xcb_connection_t* c, xcb_window_t window, const char* type,
                std::initializer_list<std::uint32_t> data) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = Atom(c, type);
  int i = 0;
  for (std::uint32_t value : data) event.data.data32[i++] = value;
  xcb_send_event(c, 0, Root(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
}

void SetMaximized(xcb_connection_t* c, xcb_window_t window, std::uint32_t action) {
  SendToRoot(c, window, "_NET_WM_STATE",
             {action, Atom(c, "_NET_WM_STATE_MAXIMIZED_VERT"),
              Atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"), kSourceUser, 0});
}

}  // namespace

bool WindowPlacement::Available() {
  xcb_connection_t* c = Connection();
  return c && !Values(c, Root(c), "_NET_SUPPORTED").empty();
}

std::optional<std::uint32_t> WindowPlacement::FindWindowOf(pid_t pid) {
  xcb_connection_t* c = Connection();
  if (!c || pid <= 0) return std::nullopt;
  std::vector<std::uint32_t> windows = Values(c, Root(c), "_NET_CLIENT_LIST_STACKING");
  if (windows.empty()) windows = Values(c, Root(c), "_NET_CLIENT_LIST");
  // Stacking order is bottom to top: the last match is in front.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const std::vector<std::uint32_t> owner = Values(c, *it, "_NET_WM_PID");
    if (!owner.empty() && owner.front() == static_cast<std::uint32_t>(pid)) return *it;
  }
  return std::nullopt;
}

void WindowPlacement::Place(std::uint32_t window, const QRect& frame) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  SetMaximized(c, window, kStateRemove);
  // The size asked for is the window's own, inside the decorations.
  std::vector<std::uint32_t> extents = Values(c, window, "_NET_FRAME_EXTENTS");
  extents.resize(4, 0);  // left, right, top, bottom
  const int width = std::max(1, frame.width() - static_cast<int>(extents[0] + extents[1]));
  const int height = std::max(1, frame.height() - static_cast<int>(extents[2] + extents[3]));
  // North-west gravity: x and y place the frame's corner. Bits 8 to 11 say
  // that x, y, width and height are all given.
  const std::uint32_t flags = XCB_GRAVITY_NORTH_WEST | (0xFu << 8) | (kSourceUser << 12);
  SendToRoot(c, window, "_NET_MOVERESIZE_WINDOW",
             {flags, static_cast<std::uint32_t>(frame.x()), static_cast<std::uint32_t>(frame.y()),
              static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});
  xcb_flush(c);
}

void WindowPlacement::Maximize(std::uint32_t window) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  SetMaximized(c, window, kStateAdd);
  xcb_flush(c);
}

void WindowPlacement::Activate(std::uint32_t window) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  // Also maps a minimised window again.
  SendToRoot(c, window, "_NET_ACTIVE_WINDOW", {kSourceUser, XCB_CURRENT_TIME, 0, 0, 0});
  xcb_flush(c);
}

}  // namespace tl::app
