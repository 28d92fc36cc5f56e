#include "host/boxes/window_hints.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "host/boxes/x_errors.h"

namespace {

constexpr long NET_WM_STATE_ADD = 1;
constexpr long SOURCE_APPLICATION = 1;

// Asks the server, so that a stale owner id costs nothing but the hint.
bool WindowExists(Display* display, Window window) {
  XErrorsNoted errors(display);
  XWindowAttributes attributes;
  const Status found = XGetWindowAttributes(display, window, &attributes);
  return found != 0 && !errors.Any();
}

}  // namespace

void MakeTransientFor(Display* display, Window box, Window owner) {
  if (owner == 0 || !WindowExists(display, owner)) return;
  XSetTransientForHint(display, box, owner);
  XFlush(display);
}

void KeepAboveAll(Display* display, Window box) {
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
  // The property, for a window manager that reads it when it takes the window on.
  XChangeProperty(display, box, state, XA_ATOM, 32, PropModeAppend,
                  reinterpret_cast<unsigned char*>(&above), 1);
  // The request, for a window manager already managing it.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = box;
  event.xclient.message_type = state;
  event.xclient.format = 32;
  event.xclient.data.l[0] = NET_WM_STATE_ADD;
  event.xclient.data.l[1] = static_cast<long>(above);
  event.xclient.data.l[3] = SOURCE_APPLICATION;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XRaiseWindow(display, box);
  XFlush(display);
}
