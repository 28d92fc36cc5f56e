#include "host/boxes/x_errors.h"

namespace {

bool noted = false;  // an X error handler is given no context; the module runs on one thread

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
