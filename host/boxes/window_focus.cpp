#include "host/boxes/window_focus.h"

#include "host/boxes/x_errors.h"

namespace {

// A window manager puts WM_STATE on each client window it manages.
bool Managed(Display* display, Window window, Atom wm_state) {
  if (wm_state == None) return false;  // no window manager has run on this display
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, wm_state, 0, 0, False, AnyPropertyType, &type, &format,
                     &items, &left, &data);
  if (data != nullptr) XFree(data);
  return type != None;
}

// The window's parent, or 0 at the root or when the window has gone.
Window ParentOf(Display* display, Window window, Window& root) {
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
  if (children != nullptr) XFree(children);
  return parent;
}

}  // namespace

Window FocusedTopLevel(Display* display) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == None || focus == PointerRoot) return 0;
  // The focus may move, and its window go, while the tree is walked.
  XErrorsNoted errors(display);
  const Atom wm_state = XInternAtom(display, "WM_STATE", True);
  Window window = focus;
  while (!Managed(display, window, wm_state)) {
    Window root = 0;
    const Window parent = ParentOf(display, window, root);
    if (parent == 0) return 0;  // the root itself, or a window gone
    if (parent == root) break;
    window = parent;
  }
  return errors.Any() ? 0 : window;
}
