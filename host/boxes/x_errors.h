// Errors of the X connection: requests that may name a window gone by now, whose errors are
// noted, not reported by the toolkit; and the connection itself lost.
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

// From now on a lost connection to the display is noted rather than the end of the process, as
// the toolkit and Xlib would have it: a box on it is left, and no further box is shown there.
void SurviveDisplayLoss(Display* display);

// Whether the connection to the display has been lost since SurviveDisplayLoss.
bool DisplayLost();
