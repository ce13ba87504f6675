#pragma once
// Qt's own connection to the X server, which every X11 part of the program shares: requests
// sent on it are ordered with Qt's, and its events pass Qt's native event filters.
#include <xcb/xcb.h>

enum class X11Use {
  // Requests only (key posting through XTEST, window properties): any X connection Qt holds,
  // the offscreen platform's included.
  Requests,
  // Events too (key grabs, the keyboard the user types on): only where Qt runs on X11 itself;
  // no key events reach the program through the offscreen platform's connection.
  Events,
};

// Null where Qt holds no X connection for that use (Wayland, offscreen, no application).
xcb_connection_t* QtX11Connection(X11Use use);
