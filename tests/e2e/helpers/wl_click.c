/* Clicks the left button at a point of a wlroots compositor's screen through a virtual
 * pointer: wl_click X Y WIDTH HEIGHT. The headless compositor of the tests has no pointer
 * of its own. With WIDTH HEIGHT alone it keeps its pointer and reads clicks from its input,
 * one "X Y left|right" a line, and answers "clicked" for each once the compositor has it:
 * a menu a click opened stays open for the next click (the pointer going away closes it). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#define BTN_LEFT 0x110
#define BTN_RIGHT 0x111

static struct wl_seat* seat;
static struct zwlr_virtual_pointer_manager_v1* manager;

static void global(void* data, struct wl_registry* registry, uint32_t name,
                   const char* interface, uint32_t version) {
  (void)data; (void)version;
  if (!strcmp(interface, wl_seat_interface.name) && !seat)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  else if (!strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name))
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data; (void)registry; (void)name;
}
static const struct wl_registry_listener listener = {global, global_remove};

/* Events carry the time in milliseconds, as a real device's do: a toolkit that counts
 * double clicks compares them. */
static uint32_t event_time(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

static void click(struct wl_display* display, struct zwlr_virtual_pointer_v1* pointer, uint32_t x,
                  uint32_t y, uint32_t w, uint32_t h, uint32_t button) {
  zwlr_virtual_pointer_v1_motion_absolute(pointer, event_time(), x, y, w, h);
  zwlr_virtual_pointer_v1_frame(pointer);
  wl_display_roundtrip(display);
  zwlr_virtual_pointer_v1_button(pointer, event_time(), button, WL_POINTER_BUTTON_STATE_PRESSED);
  zwlr_virtual_pointer_v1_frame(pointer);
  wl_display_roundtrip(display);
  zwlr_virtual_pointer_v1_button(pointer, event_time(), button, WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer);
  wl_display_roundtrip(display);
}

int main(int argc, char** argv) {
  if (argc != 5 && argc != 3) {
    fprintf(stderr, "usage: %s X Y WIDTH HEIGHT | %s WIDTH HEIGHT < clicks\n", argv[0], argv[0]);
    return 2;
  }
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) return 1;
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, NULL);
  wl_display_roundtrip(display);
  if (!seat || !manager) {
    fprintf(stderr, "no virtual pointer here\n");
    return 1;
  }
  struct zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
  wl_display_roundtrip(display);
  /* The seat gains a pointer now; its clients are told and ask for theirs. This helper
   * cannot see them answer, so it gives them a moment before the pointer moves. */
  const struct timespec moment = {0, 300 * 1000 * 1000};
  nanosleep(&moment, NULL);
  if (argc == 5) {
    click(display, pointer, atoi(argv[1]), atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), BTN_LEFT);
  } else {
    const uint32_t w = atoi(argv[1]), h = atoi(argv[2]);
    char line[128], which[16];
    unsigned x, y;
    setvbuf(stdout, NULL, _IOLBF, 0);
    while (fgets(line, sizeof line, stdin)) {
      if (sscanf(line, "%u %u %15s", &x, &y, which) != 3) continue;
      click(display, pointer, x, y, w, h, strcmp(which, "right") ? BTN_LEFT : BTN_RIGHT);
      printf("clicked\n");
    }
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
