#include "host/boxes/terminal_box.h"

#include <fcntl.h>
#include <ncurses.h>
#include <poll.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>

#include "host/boxes/terminal_layout.h"

namespace {

constexpr int ESCAPE = 27;
constexpr int ESCAPE_DELAY_MS = 25;  // a lone Esc is told from an arrow key's sequence this fast
constexpr int READ_FAILURES_LEFT = 100;

bool CanPlaceCursor() {
  const char* move = tigetstr("cup");
  return move != nullptr && move != reinterpret_cast<const char*>(-1);
}

// One ncurses screen on /dev/tty for the life of a box, the terminal and locale as they were after.
class TtyScreen {
 public:
  TtyScreen() {
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    locale_ = locale ? locale : "C";
    std::setlocale(LC_CTYPE, "");  // wide characters are written in the user's encoding
    tty_ = std::fopen("/dev/tty", "r+e");
    if (tty_ == nullptr) return;
    screen_ = newterm(nullptr, tty_, tty_);
    if (screen_ != nullptr && !CanPlaceCursor()) Close();
  }
  ~TtyScreen() {
    Close();
    if (tty_ != nullptr) std::fclose(tty_);
    std::setlocale(LC_CTYPE, locale_.c_str());
  }
  TtyScreen(const TtyScreen&) = delete;
  TtyScreen& operator=(const TtyScreen&) = delete;

  bool Opened() const { return screen_ != nullptr; }
  int Fd() const { return fileno(tty_); }

 private:
  void Close() {
    if (screen_ == nullptr) return;
    erase();  // a terminal without an alternate screen keeps no stale box
    refresh();
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
  }

  std::string locale_;
  FILE* tty_ = nullptr;
  SCREEN* screen_ = nullptr;
};

void Configure() {
  cbreak();               // Ctrl-C still signals: the host takes that as leaving the box
  nodelay(stdscr, TRUE);  // keys are waited for in KeyComing, which a leave wakes too
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(ESCAPE_DELAY_MS);
  curs_set(0);
  if (has_colors() && start_color() == OK) {
    use_default_colors();
    init_pair(TITLE_COLOURS, COLOR_WHITE, COLOR_BLUE);
    init_pair(STOP_COLOURS, COLOR_WHITE, COLOR_RED);
  }
}

// The key as a box reads it; nothing for a key the box ignores.
std::optional<BoxKey> KeyOf(int ch) {
  switch (ch) {
    case '\t':
    case KEY_RIGHT:
    case KEY_DOWN:
      return BoxKey::next;
    case KEY_BTAB:
    case KEY_LEFT:
    case KEY_UP:
      return BoxKey::previous;
    case '\r':
    case '\n':
    case KEY_ENTER:
    case ' ':
      return BoxKey::press;
    case ESCAPE:
      return BoxKey::escape;
    default:
      return std::nullopt;
  }
}

// Waits until the terminal has something to read; false when the box is to be left instead:
// leave_fd is readable, or the terminal has hung up or fails.
bool KeyComing(int tty_fd, int leave_fd) {
  pollfd fds[] = {{tty_fd, POLLIN, 0}, {leave_fd, POLLIN, 0}};  // a negative fd is passed over
  if (poll(fds, 2, -1) < 0) return errno == EINTR;  // a resize, or a signal the next poll sees
  if (fds[1].revents != 0) return false;
  return (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

int16_t RunBox(const BoxPicture& picture, int tty_fd, int leave_fd) {
  BoxFocus focus(picture.style);
  int failures_left = READ_FAILURES_LEFT;
  for (;;) {
    DrawBox(picture, focus);
    const int ch = getch();
    if (ch == ERR) {
      // Nothing read: wait for a key. A terminal that says it has one and gives none has gone.
      if (!KeyComing(tty_fd, leave_fd) || --failures_left == 0) return LeftResult(picture.style);
      continue;
    }
    failures_left = READ_FAILURES_LEFT;
    if (ch == KEY_RESIZE) continue;  // drawn again at the new size
    std::optional<int16_t> result;
    if (const std::optional<BoxKey> key = KeyOf(ch)) {
      result = focus.Press(*key);
    } else if (ch > 0 && ch < 0x80) {
      result = focus.Letter(static_cast<char>(ch));
    }
    if (result) return *result;
  }
}

}  // namespace

int16_t TerminalBox::Show(const BoxRequest& box) {
  TtyScreen screen;
  if (!screen.Opened()) return BOX_NOT_SHOWN;
  Configure();
  const BoxPicture picture{WideFromUtf8(to_utf8_(TitleOf(box))),
                           WideFromUtf8(to_utf8_(box.text ? box.text : "")), box.style,
                           WideFromUtf8(context_ ? context_() : std::string())};
  return RunBox(picture, screen.Fd(), leave_fd_);
}

bool TerminalOpens() {
  const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  TERMINAL* const before = cur_term;
  int status = 0;
  bool usable = setupterm(nullptr, fd, &status) == OK && CanPlaceCursor();
  if (cur_term != before) {
    del_curterm(cur_term);
    set_curterm(before);
  }
  close(fd);
  return usable;
}
