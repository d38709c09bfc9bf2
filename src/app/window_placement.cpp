#include "app/window_placement.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QSize>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tl::app {

namespace {

// Source indication of the requests: 2, a pager or other tool acting for
// the user, which window managers do not hold back as focus stealing.
constexpr std::uint32_t kSourceUser = 2;
constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kStateAdd = 1;
// A window manager restores a window at once; a second is plenty.
constexpr int kRestoreWaits = 50;
constexpr int kRestoreWaitMs = 20;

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

bool IsMaximized(xcb_connection_t* c, xcb_window_t window) {
  const xcb_atom_t vertical = Atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
  const xcb_atom_t horizontal = Atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
  for (std::uint32_t state : Values(c, window, "_NET_WM_STATE"))
    if (state == vertical || state == horizontal) return true;
  return false;
}

template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

QSize WindowSize(xcb_connection_t* c, xcb_window_t window) {
  ReplyPtr<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
  return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

// The frame the window manager drew around the window: the outermost
// window below the root that holds it, borders of the X window included,
// measured against the window itself. Nothing without a frame.
struct Decorations {
  int left = 0;
  int top = 0;
  int width = 0;   // left and right together
  int height = 0;  // top and bottom together
};

Decorations DecorationsOf(xcb_connection_t* c, xcb_window_t window) {
  xcb_window_t outer = window;
  for (int depth = 0; depth < 16; ++depth) {
    ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, outer), nullptr), &std::free);
    if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) break;
    outer = tree->parent;
  }
  if (outer == window) return {};
  ReplyPtr<xcb_get_geometry_reply_t> inner(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
  ReplyPtr<xcb_get_geometry_reply_t> frame(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, outer), nullptr), &std::free);
  ReplyPtr<xcb_translate_coordinates_reply_t> offset(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, outer, 0, 0),
                                      nullptr),
      &std::free);
  if (!inner || !frame || !offset) return {};
  return Decorations{offset->dst_x + frame->border_width, offset->dst_y + frame->border_width,
                     frame->width + 2 * frame->border_width - inner->width,
                     frame->height + 2 * frame->border_width - inner->height};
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
  if (IsMaximized(c, window)) {
    const QSize maximised = WindowSize(c, window);
    SetMaximized(c, window, kStateRemove);
    xcb_flush(c);
    // The window manager gives a restored window its old size and its
    // borders back; a move asked for before that would be undone, and the
    // borders measured wrongly.
    for (int wait = 0;
         wait < kRestoreWaits && (IsMaximized(c, window) || WindowSize(c, window) == maximised);
         ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(kRestoreWaitMs));
  }
  // The window itself is placed (static gravity), inside the decorations
  // it has now: a window manager that is still restoring a maximised
  // window's frame would misplace a frame corner.
  const Decorations decorations = DecorationsOf(c, window);
  const int width = std::max(1, frame.width() - decorations.width);
  const int height = std::max(1, frame.height() - decorations.height);
  // Bits 8 to 11: x, y, width and height are all given.
  const std::uint32_t flags = XCB_GRAVITY_STATIC | (0xFu << 8) | (kSourceUser << 12);
  SendToRoot(c, window, "_NET_MOVERESIZE_WINDOW",
             {flags, static_cast<std::uint32_t>(frame.x() + decorations.left),
              static_cast<std::uint32_t>(frame.y() + decorations.top),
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
