// Message boxes drawn with ncurses on the controlling terminal, /dev/tty. Standard input and
// output stay untouched, and the screen is restored after each box.
#pragma once
#include <string>

#include "host/boxes/box.h"
#include "host/boxes/box_face.h"

class TerminalBox : public BoxPresenter {
 public:
  // context, in UTF-8, is shown below the box: what the box is about, such as its drive C:.
  explicit TerminalBox(BoxTextDecoder to_utf8, std::string context = {})
      : to_utf8_(std::move(to_utf8)), context_(std::move(context)) {}

  // BOX_NOT_SHOWN when /dev/tty cannot be opened or TERM names no usable terminal.
  int16_t Show(const BoxRequest& box) override;

 private:
  BoxTextDecoder to_utf8_;
  std::string context_;
};

// Whether a box can be shown on the terminal now: /dev/tty opens and TERM can place the cursor.
bool TerminalOpens();
