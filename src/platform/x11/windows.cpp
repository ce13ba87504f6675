/*
 * Finds a terminal emulator's window by its WM_CLASS and gives it the keyboard.
 * RaiseTerminalWindow first learns whether a window manager is running, and that one answer
 * decides both how the window is searched for and how it is activated. The queries wait for the
 * server's reply, and a missing reply counts as nothing found, since another program's window can
 * vanish between two requests.
 */
#include "platform/x11/windows.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/x11/connection.h"

namespace {

// WM_CLASS names (instance or class, compared without case) of terminal emulators.
bool IsTerminalClass(const QString& name) {
  static const QStringList kTerminals = {
      "xterm", "uxterm", "urxvt", "rxvt", "gnome-terminal", "gnome-terminal-server",
      "org.gnome.terminal", "konsole", "org.kde.konsole", "xfce4-terminal", "alacritty",
      "kitty", "tilix", "com.gexperts.tilix", "terminator", "lxterminal", "mate-terminal",
      "qterminal", "st", "st-256color", "sakura", "terminology", "wezterm",
      "org.wezfurlong.wezterm", "foot", "guake", "tilda", "eterm", "aterm", "kgx",
      "org.gnome.console", "x-terminal-emulator", "cool-retro-term", "deepin-terminal"};
  // Compares whole names: a substring test would let the short "st" match any class that merely
  // contains those letters.
  return kTerminals.contains(name, Qt::CaseInsensitive);
}

class X11Windows {
 public:
  explicit X11Windows(xcb_connection_t* c) : c_(c) {
    // Reads the setup data without a check, so the connection must have been tested for errors
    // before.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  }

  xcb_atom_t Atom(const char* name) {
    // The 1 asks only for an atom that exists already; otherwise the result is XCB_ATOM_NONE,
    // which Words answers with an empty list.
    auto cookie = xcb_intern_atom(c_, 1, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c_, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
  }

  // A property of 32-bit items (windows, atoms); empty when absent.
  std::vector<uint32_t> Words(xcb_window_t window, xcb_atom_t property) {
    std::vector<uint32_t> words;
    if (property == XCB_ATOM_NONE) return words;
    // The length counts 32-bit units, so at most 4096 items are read.
    auto cookie = xcb_get_property(c_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c_, cookie, nullptr);
    if (reply && reply->format == 32) {
      const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
      // The value length is in bytes: 12 bytes make 3 items.
      words.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return words;
  }

  bool IsTerminal(xcb_window_t window) {
    auto cookie = xcb_get_property(c_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c_, cookie, nullptr);
    bool terminal = false;
    if (reply && reply->format == 8) {
      // "instance\0class\0"
      const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                             xcb_get_property_value_length(reply));
      // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty tail, which is skipped.
      for (const QByteArray& part : value.split('\0')) {
        if (!part.isEmpty() && IsTerminalClass(QString::fromUtf8(part))) terminal = true;
      }
    }
    free(reply);
    return terminal;
  }

  bool Viewable(xcb_window_t window) {
    auto* reply = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
    // Viewable means that the window and all its ancestors are mapped.
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
  }

  std::vector<xcb_window_t> Children(xcb_window_t window) {  // bottom to top
    std::vector<xcb_window_t> children;
    auto* reply = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
    if (reply) {
      const xcb_window_t* list = xcb_query_tree_children(reply);
      children.assign(list, list + xcb_query_tree_children_length(reply));
    }
    free(reply);
    return children;
  }

  // A window manager that follows the EWMH rules announces itself on the root window.
  bool HasWindowManager() {
    const auto check = Words(root_, Atom("_NET_SUPPORTING_WM_CHECK"));
    if (check.empty()) return false;
    // The window named on the root must name itself in the same property. A value left behind by a
    // window manager that has exited fails this test, because its window is gone or no longer says
    // so.
    const auto self = Words(check[0], Atom("_NET_SUPPORTING_WM_CHECK"));
    return !self.empty() && self[0] == check[0];
  }

  // The most recently active terminal window, or 0.
  xcb_window_t FindTerminal(bool managed) {
    // The active window wins. Otherwise the stacking list, which runs bottom to top, is walked
    // backwards to meet the topmost terminal first; the plain client list, ordered by age, is the
    // fallback and gives the newest.
    if (managed) {
      const auto active = Words(root_, Atom("_NET_ACTIVE_WINDOW"));
      if (!active.empty() && active[0] != 0 && IsTerminal(active[0])) return active[0];
      auto clients = Words(root_, Atom("_NET_CLIENT_LIST_STACKING"));
      if (clients.empty()) clients = Words(root_, Atom("_NET_CLIENT_LIST"));
      for (auto it = clients.rbegin(); it != clients.rend(); ++it)
        if (IsTerminal(*it)) return *it;
      return 0;
    }
    // No window manager: top-level windows are the root's children, top of the stack last.
    const auto children = Children(root_);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      // Skips unmapped top-level windows, which the root's children include as well.
      if (!Viewable(*it)) continue;
      if (IsTerminal(*it)) return *it;
      for (xcb_window_t inner : Children(*it))  // a frame left by a window manager
        if (IsTerminal(inner)) return inner;
    }
    return 0;
  }

  void Activate(xcb_window_t window, bool managed) {
    if (managed) {
      // The window manager does the raising and focusing: the message names the terminal but goes
      // to the root window, with the event masks through which a window manager listens there.
      xcb_client_message_event_t message = {};
      message.response_type = XCB_CLIENT_MESSAGE;
      message.format = 32;
      message.window = window;
      message.type = Atom("_NET_ACTIVE_WINDOW");
      message.data.data32[0] = 2;  // a request on the user's behalf, like a task bar's
      message.data.data32[1] = XCB_CURRENT_TIME;
      xcb_send_event(c_, 0, root_,
                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char*>(&message));
    } else {
      // With nobody to ask, the window is raised and focused directly. If it later closes, focus
      // reverts to whatever window is under the pointer.
      const uint32_t above = XCB_STACK_MODE_ABOVE;
      xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
      xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    }
    // A round trip, so the server has acted before the caller posts keys.
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_;
};

}  // namespace

bool RaiseTerminalWindow() {
  xcb_connection_t* c = QtX11Connection(X11Use::Requests);
  if (!c || xcb_connection_has_error(c)) return false;
  X11Windows windows(c);
  // Asked once and passed to both steps, so the search and the activation follow the same path.
  const bool managed = windows.HasWindowManager();
  const xcb_window_t terminal = windows.FindTerminal(managed);
  if (!terminal) return false;
  windows.Activate(terminal, managed);
  return true;
}
