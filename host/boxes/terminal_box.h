// Message boxes drawn with ncurses on the controlling terminal, /dev/tty. Standard input and
// output stay untouched, and the screen is restored after each box.
#pragma once
#include <string>

#include "host/boxes/box.h"
#include "host/boxes/box_face.h"

class TerminalBox : public BoxPresenter {
 public:
  // A box is left (LeftResult) once leave_fd is readable, -1 for never. context, in UTF-8, is
  // shown below the box: what the box is about, such as its drive C:.
  TerminalBox(BoxTextDecoder to_utf8, int leave_fd, BoxContext context = {})
      : to_utf8_(std::move(to_utf8)), leave_fd_(leave_fd), context_(std::move(context)) {}

  // BOX_NOT_SHOWN when /dev/tty cannot be opened or TERM names no usable terminal. A terminal
  // that hangs up or fails to read while the box waits leaves it.
  int16_t Show(const BoxRequest& box) override;

 private:
  BoxTextDecoder to_utf8_;
  int leave_fd_;
  BoxContext context_;
};

// Whether a box can be shown on the terminal now: /dev/tty opens and TERM can place the cursor.
bool TerminalOpens();
