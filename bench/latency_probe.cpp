// What a user feels on a real display, timed by an X client of its own: no tool polls in
// between, every moment is the arrival of an X event.
//
//   quorvil_latency measure --db FILE --peer PATH [--runs K] [--quorvil-class NAME]
//
// Quorvil must already run on $DISPLAY with ctrl+shift+k as its shortcut. Each run, in turn:
//   ours     ctrl+shift+k posted with XTest -> the window's MapNotify -> its first damage over
//            the list (the window painted); then "q" typed into the search field -> the next
//            damage over the list (the list painted again); then ctrl+shift+k to dismiss.
//   qt       the peer (a trivial Qt program, bench/qt_peer.cpp) told over a pipe to show a
//            window of the same size -> MapNotify -> first damage.
//   xterm    xterm started -> its window's MapNotify.
//   loop     the search's SELECT as a bare prepare/step/column loop over FILE.
// Prints one line per figure, medians: "NAME ours=... peer=... ratio=...".
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <sqlite3.h>
#include <poll.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "store/snippet_row.h"

namespace {

// Window rows and the status line, in window coordinates: a damage reaching in here is the
// list painted, not the search field's caret.
constexpr int kListTop = 60;
constexpr int kListBottom = 455;
// Generous: a loaded machine opens 100,000 snippets in seconds.
constexpr double kTimeoutMs = 60000;

// The window's search, as the program runs it.
const std::string kSelect =
    std::string(kSelectSnippetRows) + kWhereCommandHolds + kWindowOrder;

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Display {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  uint8_t damageEvent = 0;
};

// A window being timed: the program's own window and, under a window manager, the frame
// around it (the root's child that is mapped and unmapped), with its place on the screen.
struct Target {
  xcb_window_t client = 0, frame = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

// What the event stream says about the target during one wait.
struct Seen {
  double mapped = -1, painted = -1, unmapped = -1;
};

xcb_keycode_t KeycodeOf(Display& d, xcb_keysym_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(d.c);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto* reply = xcb_get_keyboard_mapping_reply(
      d.c, xcb_get_keyboard_mapping(d.c, setup->min_keycode, uint8_t(count)), nullptr);
  if (!reply) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  xcb_keycode_t found = 0;
  for (int i = 0; i < count * reply->keysyms_per_keycode && !found; ++i)
    if (syms[i] == keysym)
      found = xcb_keycode_t(setup->min_keycode + i / reply->keysyms_per_keycode);
  free(reply);
  return found;
}

void Key(Display& d, xcb_keycode_t code, bool press) {
  xcb_test_fake_input(d.c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
}

std::string ClassOf(Display& d, xcb_window_t w) {
  auto* reply = xcb_get_property_reply(
      d.c, xcb_get_property(d.c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
  std::string text;
  if (reply) {
    text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                size_t(xcb_get_property_value_length(reply)));
    free(reply);
  }
  std::replace(text.begin(), text.end(), '\0', ' ');
  std::transform(text.begin(), text.end(), text.begin(), ::tolower);
  return text;
}

// The window at most two levels below `w` (a frame holds the client, perhaps inside a
// plate) whose WM_CLASS holds `wanted`; 0 when there is none.
xcb_window_t FindClient(Display& d, xcb_window_t w, const std::string& wanted, int depth = 0) {
  if (ClassOf(d, w).find(wanted) != std::string::npos) return w;
  if (depth == 2) return 0;
  xcb_window_t found = 0;
  if (auto* tree = xcb_query_tree_reply(d.c, xcb_query_tree(d.c, w), nullptr)) {
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
      found = FindClient(d, children[i], wanted, depth + 1);
    free(tree);
  }
  return found;
}

void Place(Display& d, Target& t) {
  auto* at = xcb_translate_coordinates_reply(
      d.c, xcb_translate_coordinates(d.c, t.client, d.root, 0, 0), nullptr);
  auto* geometry = xcb_get_geometry_reply(d.c, xcb_get_geometry(d.c, t.client), nullptr);
  if (at && geometry) {
    t.x = at->dst_x;
    t.y = at->dst_y;
    t.width = geometry->width;
    t.height = geometry->height;
  }
  free(at);
  free(geometry);
}

// Handles events until `done` says so or the time-out passes. The target is the first
// window mapped on the root (a frame, or the window itself without a window manager) that
// holds a client whose WM_CLASS holds `wantedClass`; a target found already is kept. Damage
// is tracked on the root: the target counts as painted at the first damage that reaches its
// list (rows and status line), in screen coordinates.
template <typename Done>
bool Wait(Display& d, const std::string& wantedClass, Target& target, Seen& seen, Done&& done) {
  const double deadline = NowMs() + kTimeoutMs;
  xcb_flush(d.c);
  while (!done(seen)) {
    xcb_generic_event_t* event = xcb_poll_for_event(d.c);
    if (!event) {
      if (NowMs() > deadline) return false;
      pollfd fd{xcb_get_file_descriptor(d.c), POLLIN, 0};
      ::poll(&fd, 1, 100);
      continue;
    }
    const double at = NowMs();
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAP_NOTIFY) {
      auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
      if (seen.mapped < 0 && !e->override_redirect) {
        if (target.client == 0) {
          if (const xcb_window_t client = FindClient(d, e->window, wantedClass)) {
            target.client = client;
            target.frame = e->window;
          }
        }
        if (target.client != 0 && (e->window == target.frame || e->window == target.client)) {
          target.frame = e->window;
          seen.mapped = at;
          Place(d, target);
        }
      }
    } else if (type == XCB_CONFIGURE_NOTIFY) {
      // The window manager may still move the window after mapping it.
      auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
      if (target.client != 0 && seen.mapped >= 0 && e->window == target.frame) Place(d, target);
    } else if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
      auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
      if (target.client != 0 && (e->window == target.frame || e->window == target.client) &&
          seen.unmapped < 0)
        seen.unmapped = at;
    } else if (type == d.damageEvent + XCB_DAMAGE_NOTIFY) {
      auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(event);
      const int top = e->area.y - target.y, bottom = top + e->area.height;
      const int left = e->area.x - target.x, right = left + e->area.width;
      if (seen.mapped >= 0 && seen.painted < 0 && top < kListBottom && bottom > kListTop &&
          left < target.width && right > 0)
        seen.painted = at;
    }
    free(event);
  }
  return true;
}

// ---- peers ---------------------------------------------------------------------------------

double BareLoopMs(sqlite3* db) {
  const double start = NowMs();
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, kSelect.c_str(), -1, &statement, nullptr);
  sqlite3_bind_text(statement, 1, "", 0, SQLITE_STATIC);
  size_t bytes = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    using namespace snippet_column;
    bytes += size_t(sqlite3_column_int(statement, Id));
    for (int c : {Command, Description, Category, Notes}) {
      sqlite3_column_text(statement, c);
      bytes += size_t(sqlite3_column_bytes(statement, c));
    }
    bytes += size_t(sqlite3_column_int(statement, Favorite));
  }
  sqlite3_finalize(statement);
  static volatile size_t sink;
  sink = bytes;
  return NowMs() - start;
}

struct Peer {
  pid_t pid = -1;
  int input = -1;   // we write 's' (show) and 'h' (hide)
  int output = -1;  // it writes a line once ready
};

Peer StartQtPeer(const char* path) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  Peer peer;
  peer.pid = fork();
  if (peer.pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execl(path, path, "window", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  peer.input = in[1];
  peer.output = out[0];
  char ready[16];
  if (read(peer.output, ready, sizeof ready) <= 0) peer.pid = -1;
  return peer;
}

void Tell(const Peer& peer, char what) { [[maybe_unused]] auto n = write(peer.input, &what, 1); }

// Lets the display come to rest, then drops what it reported meanwhile (late damage of the
// step before), so the next step's wait sees only what its own input causes.
void Settle(Display& d) {
  usleep(150 * 1000);
  free(xcb_get_input_focus_reply(d.c, xcb_get_input_focus(d.c), nullptr));  // a round trip
  while (xcb_generic_event_t* event = xcb_poll_for_event(d.c)) free(event);
}

void PrintFigure(const char* name, const std::string& at, double ours, double peer) {
  std::printf("%s@%s ours=%.3fms peer=%.3fms ratio=%.2f\n", name, at.c_str(), ours, peer,
              peer > 0 ? ours / peer : 0.0);
  std::fflush(stdout);
}

int Measure(int argc, char** argv) {
  const char* db = nullptr;
  const char* peerPath = nullptr;
  std::string label = "?";
  std::string ourClass = "quorvil";
  int runs = 7;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--db") db = argv[i + 1];
    else if (flag == "--peer") peerPath = argv[i + 1];
    else if (flag == "--runs") runs = std::atoi(argv[i + 1]);
    else if (flag == "--label") label = argv[i + 1];
    else if (flag == "--quorvil-class") ourClass = argv[i + 1];
  }
  if (!db || !peerPath || runs < 1) {
    std::fprintf(stderr, "usage: quorvil_latency measure --db FILE --peer PATH [--runs K] "
                         "[--label N]\n");
    return 2;
  }
  Display d;
  d.c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(d.c)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  d.root = xcb_setup_roots_iterator(xcb_get_setup(d.c)).data->root;
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(d.c, &xcb_damage_id);
  if (!damage || !damage->present) {
    std::fprintf(stderr, "the X server has no DAMAGE extension\n");
    return 1;
  }
  d.damageEvent = damage->first_event;
  free(xcb_damage_query_version_reply(d.c, xcb_damage_query_version(d.c, 1, 1), nullptr));
  const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(d.c, d.root, XCB_CW_EVENT_MASK, &rootMask);
  // Everything drawn on the screen is drawn into the root or below it.
  xcb_damage_create(d.c, xcb_generate_id(d.c), d.root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  const xcb_keycode_t control = KeycodeOf(d, 0xffe3), shift = KeycodeOf(d, 0xffe1),
                      k = KeycodeOf(d, 'k'), q = KeycodeOf(d, 'q');
  const auto shortcut = [&] {
    Key(d, control, true);
    Key(d, shift, true);
    Key(d, k, true);
    Key(d, k, false);
    Key(d, shift, false);
    Key(d, control, false);
    xcb_flush(d.c);
  };

  sqlite3* connection = nullptr;
  if (sqlite3_open_v2(db, &connection, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s\n", db);
    return 1;
  }
  // The program's own connection settings.
  sqlite3_exec(connection, "PRAGMA synchronous = OFF; PRAGMA temp_store = MEMORY;", nullptr,
               nullptr, nullptr);
  const Peer qt = StartQtPeer(peerPath);
  if (qt.pid < 0) {
    std::fprintf(stderr, "the Qt peer did not start\n");
    return 1;
  }

  // One opening untimed: the program may still be starting (the shortcut is posted again
  // until the window comes), and the first opening after start-up finds cold caches.
  Target ours;
  {
    Seen seen;
    bool up = false;
    for (int attempt = 0; attempt < 6 && !up; ++attempt) {
      shortcut();
      // A window that maps is waited for to the end; only a shortcut that brought nothing
      // up within 10 s (the program not listening yet) is posted again.
      const double until = NowMs() + 10000;
      Wait(d, ourClass, ours, seen,
           [&](const Seen& s) { return s.mapped >= 0 || NowMs() > until; });
      up = seen.mapped >= 0 &&
           Wait(d, ourClass, ours, seen, [](const Seen& s) { return s.painted >= 0; });
    }
    if (!up) {
      std::fprintf(stderr, "the shortcut did not bring the window up\n");
      return 1;
    }
    shortcut();
    Seen gone;
    Wait(d, ourClass, ours, gone, [](const Seen& s) { return s.unmapped >= 0; });
    Settle(d);
  }

  std::vector<double> openMap, openPaint, keyPaint, qtMap, qtPaint, xtermMap, loop;
  int unfocused = 0;
  for (int run = 0; run < runs; ++run) {
    // ours: shortcut -> mapped -> painted; a keystroke -> list painted; shortcut -> gone.
    {
      ours = Target{};
      Seen seen;
      const double start = NowMs();
      shortcut();
      if (!Wait(d, ourClass, ours, seen, [](const Seen& s) { return s.painted >= 0; })) {
        std::fprintf(stderr, "run %d: no painted window (mapped %s, at %d,%d %dx%d)\n", run,
                     seen.mapped >= 0 ? "yes" : "no", ours.x, ours.y, ours.width, ours.height);
        return 1;
      }
      openMap.push_back(seen.mapped - start);
      openPaint.push_back(seen.painted - start);
      // The key goes where the focus is: wait (untimed) until the window has it. A window
      // manager may refuse it the focus (openbox does when the window maps long after the
      // shortcut); that run then times no keystroke, and says so.
      bool focused = false;
      for (int i = 0; i < 500 && !focused; ++i) {
        auto* focus = xcb_get_input_focus_reply(d.c, xcb_get_input_focus(d.c), nullptr);
        focused = focus && focus->focus == ours.client;
        free(focus);
        if (!focused) usleep(10 * 1000);
      }
      if (focused) {
        Settle(d);
        Place(d, ours);  // where it is now, should it have moved since its map
        Seen typed;
        typed.mapped = 0;
        const double keyAt = NowMs();
        Key(d, q, true);
        Key(d, q, false);
        if (!Wait(d, ourClass, ours, typed, [](const Seen& s) { return s.painted >= 0; })) {
          std::fprintf(stderr, "run %d: the list was not painted after a keystroke\n", run);
          return 1;
        }
        keyPaint.push_back(typed.painted - keyAt);
      } else {
        ++unfocused;
      }
      Seen gone;
      shortcut();
      Wait(d, ourClass, ours, gone, [](const Seen& s) { return s.unmapped >= 0; });
      Settle(d);
    }
    // a trivial Qt window shown by a running Qt program
    {
      Target qtWindow;
      Seen seen;
      const double start = NowMs();
      Tell(qt, 's');
      if (!Wait(d, "latency_qt_peer", qtWindow, seen,
                [](const Seen& s) { return s.painted >= 0; })) {
        std::fprintf(stderr, "run %d: the Qt peer's window was not painted\n", run);
        return 1;
      }
      qtMap.push_back(seen.mapped - start);
      qtPaint.push_back(seen.painted - start);
      Seen gone;
      Tell(qt, 'h');
      Wait(d, "latency_qt_peer", qtWindow, gone, [](const Seen& s) { return s.unmapped >= 0; });
      Settle(d);
    }
    // xterm started -> its window mapped. `xterm -e true` often ends before the window
    // manager maps its window, so the command is a sleep, ended once the window maps: up
    // to the map it is the same start.
    {
      Target xterm;
      Seen seen;
      const double start = NowMs();
      const pid_t pid = fork();
      if (pid == 0) {
        freopen("/dev/null", "w", stderr);
        execlp("xterm", "xterm", "-e", "sleep", "10", static_cast<char*>(nullptr));
        _exit(127);
      }
      if (!Wait(d, "xterm", xterm, seen, [](const Seen& s) { return s.mapped >= 0; })) {
        std::fprintf(stderr, "run %d: xterm did not map\n", run);
        return 1;
      }
      xtermMap.push_back(seen.mapped - start);
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      Settle(d);
    }
    loop.push_back(BareLoopMs(connection));
  }
  Tell(qt, 'q');
  waitpid(qt.pid, nullptr, 0);
  sqlite3_close(connection);

  const double qtShown = Median(qtPaint);
  PrintFigure("shortcut_paint", label, Median(openPaint), qtShown);
  PrintFigure("shortcut_paint_vs_xterm", label, Median(openPaint), Median(xtermMap));
  PrintFigure("shortcut_map", label, Median(openMap), Median(qtMap));
  PrintFigure("shortcut_paint_vs_loop", label, Median(openPaint), Median(loop) + qtShown);
  PrintFigure("keystroke_paint", label, Median(keyPaint), 150.0 + 16.0);
  if (unfocused > 0)
    std::printf("# %s: in %d of %d runs the window manager did not give the window the focus; "
                "no keystroke timed there\n",
                label.c_str(), unfocused, runs);
  std::printf("# %s: xterm start to map %.1f ms, Qt window shown %.1f ms (mapped %.1f), "
              "bare loop %.1f ms\n",
              label.c_str(), Median(xtermMap), qtShown, Median(qtMap), Median(loop));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "measure") == 0) return Measure(argc, argv);
  std::fprintf(stderr, "usage: quorvil_latency measure --db FILE --peer PATH [--runs K]\n");
  return 2;
}
