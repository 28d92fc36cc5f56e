// Requests to the X server that may name a window gone by now: their errors are noted, not
// reported by the toolkit.
#pragma once
#include <X11/Xlib.h>

class XErrorsNoted {
 public:
  explicit XErrorsNoted(Display* display);
  ~XErrorsNoted();
  XErrorsNoted(const XErrorsNoted&) = delete;
  XErrorsNoted& operator=(const XErrorsNoted&) = delete;

  // Whether any request made since construction failed; waits for the server's answers.
  bool Any();

 private:
  Display* display_;
  int (*before_)(Display*, XErrorEvent*);
};
