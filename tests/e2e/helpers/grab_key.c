/* Another X client that wants a key combination: "try" reports whether a grab of every
 * lock variant would be granted (exit 0) or refused with BadAccess (exit 10); "hold" keeps
 * the grab until it is killed, printing "held" once it has it and "pressed" for each press
 * it receives, so a test knows a press went here and to no other client. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s try|hold KEYSYM ctrl,shift,alt,super\n", argv[0]);
    return 2;
  }
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) return 3;
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XStringToKeysym(argv[2]));
  if (!codes || !codes[0]) return 4;
  uint16_t mods = 0;
  if (strstr(argv[3], "ctrl")) mods |= XCB_MOD_MASK_CONTROL;
  if (strstr(argv[3], "shift")) mods |= XCB_MOD_MASK_SHIFT;
  if (strstr(argv[3], "alt")) mods |= XCB_MOD_MASK_1;
  if (strstr(argv[3], "super")) mods |= XCB_MOD_MASK_4;
  const uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
  int refused = 0;
  for (int i = 0; i < 4; ++i) {
    xcb_generic_error_t* e = xcb_request_check(
        c, xcb_grab_key_checked(c, 0, root, mods | locks[i], codes[0], XCB_GRAB_MODE_ASYNC,
                                XCB_GRAB_MODE_ASYNC));
    if (e && e->error_code == 10) refused = 1;
    free(e);
  }
  if (strcmp(argv[1], "hold") == 0) {
    if (refused) return 10;
    printf("held\n");
    fflush(stdout);
    xcb_generic_event_t* event;
    while ((event = xcb_wait_for_event(c))) {
      if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
        printf("pressed\n");
        fflush(stdout);
      }
      free(event);
    }
    return 0;
  }
  return refused ? 10 : 0;
}
