#include "host/boxes/x_errors.h"

namespace {

bool noted = false;  // an X error handler is given no context; the module runs on one thread
bool lost = false;

int NoteLoss(Display*) {
  lost = true;
  return 0;
}

// Xlib ends the process once this returns, unless it is replaced.
void GoOn(Display*, void*) {}

int NoteError(Display*, XErrorEvent*) {
  noted = true;
  return 0;
}

}  // namespace

XErrorsNoted::XErrorsNoted(Display* display) : display_(display) {
  XSync(display_, False);  // earlier requests' errors are not ours to note
  noted = false;
  before_ = XSetErrorHandler(NoteError);
}

XErrorsNoted::~XErrorsNoted() {
  XSync(display_, False);
  XSetErrorHandler(before_);
}

bool XErrorsNoted::Any() {
  XSync(display_, False);
  return noted;
}

void SurviveDisplayLoss(Display* display) {
  XSetIOErrorHandler(NoteLoss);  // in place of the toolkit's, which ends the process
  XSetIOErrorExitHandler(display, GoOn, nullptr);
}

bool DisplayLost() { return lost; }
