#include "host/boxes/window_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Pixmap.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "host/boxes/box_face.h"
#include "host/boxes/window_hints.h"
#include "host/boxes/x_errors.h"

namespace {

constexpr int MARGIN = 12;
constexpr int ICON_SIZE = 32;
constexpr int ICON_GAP = 12;
constexpr int WIDEST_TEXT = 400;
constexpr int NARROWEST_WINDOW = 140;
constexpr int BUTTON_WIDTH = 75;
constexpr int BUTTON_HEIGHT = 23;
constexpr int BUTTON_GAP = 6;
constexpr Fl_Font FONT = FL_HELVETICA;
constexpr Fl_Fontsize FONT_SIZE = 12;
constexpr Fl_Align TEXT_ALIGN = FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP | FL_ALIGN_INSIDE;
// The row below the buttons that says what the run works on.
constexpr Fl_Fontsize CONTEXT_SIZE = 11;
constexpr int WIDEST_CONTEXT = 560;
constexpr int CONTEXT_PADDING = 4;
constexpr const char* ELISION = "...";

bool ContinuesCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The text cut in its middle, where "..." stands instead, until it fits in width: the start and
// the end of a path say the most. In the current font.
std::string Elided(const std::string& text, int width) {
  if (fl_width(text.c_str()) <= width) return text;
  size_t front = text.size() / 2;
  while (front > 0 && ContinuesCharacter(text[front])) --front;
  size_t back = front;
  for (bool from_front = true;; from_front = !from_front) {
    const std::string cut = text.substr(0, front) + ELISION + text.substr(back);
    if (fl_width(cut.c_str()) <= width || (front == 0 && back == text.size())) return cut;
    if ((from_front && front > 0) || back == text.size()) {
      do --front; while (front > 0 && ContinuesCharacter(text[front]));
    } else {
      do ++back; while (back < text.size() && ContinuesCharacter(text[back]));
    }
  }
}

// The stop sign of an error report: a white cross on a red disc.
class StopIcon : public Fl_Widget {
 public:
  StopIcon(int x, int y) : Fl_Widget(x, y, ICON_SIZE, ICON_SIZE) {}
  void draw() override {
    fl_color(FL_BLACK);
    fl_pie(x(), y(), ICON_SIZE, ICON_SIZE, 0, 360);
    fl_color(FL_RED);
    fl_pie(x() + 1, y() + 1, ICON_SIZE - 2, ICON_SIZE - 2, 0, 360);
    fl_color(FL_WHITE);
    fl_line_style(FL_SOLID | FL_CAP_ROUND, 4);
    fl_line(x() + 10, y() + 10, x() + 21, y() + 21);
    fl_line(x() + 21, y() + 10, x() + 10, y() + 21);
    fl_line_style(0);
  }
};

// The box's text as it stands: no '@' symbols and no '&' underlines, which labels would read.
class BoxText : public Fl_Widget {
 public:
  BoxText(int x, int y, int w, int h, std::string text)
      : Fl_Widget(x, y, w, h), text_(std::move(text)) {}
  void draw() override {
    fl_font(FONT, FONT_SIZE);
    fl_color(FL_FOREGROUND_COLOR);
    fl_draw(text_.c_str(), x(), y(), w(), h(), TEXT_ALIGN, nullptr, 0);
  }

 private:
  std::string text_;
};

// A rule across the window, and the context below it in small grey letters.
class ContextRow : public Fl_Widget {
 public:
  ContextRow(int x, int y, int w, int h, std::string text)
      : Fl_Widget(x, y, w, h), text_(std::move(text)) {}
  void draw() override {
    fl_color(FL_DARK3);
    fl_line(x(), y(), x() + w() - 1, y());
    fl_font(FONT, CONTEXT_SIZE);
    fl_color(FL_DARK3);
    fl_draw(Elided(text_, w()).c_str(), x(), y() + CONTEXT_PADDING, w(), h() - CONTEXT_PADDING,
            FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP, nullptr, 0);
  }

 private:
  std::string text_;
};

struct DialogSize {
  int text_width = 0, text_height = 0, width = 0, height = 0;
  int context_height = 0;  // 0 without a context row
};

DialogSize Measure(const WindowBoxCall& call, size_t buttons) {
  DialogSize size;
  fl_font(FONT, FONT_SIZE);
  size.text_width = WIDEST_TEXT;
  fl_measure(call.text, size.text_width, size.text_height, 0);
  const int icon = ShowsStopIcon(call.style) ? ICON_SIZE + ICON_GAP : 0;
  const int row = static_cast<int>(buttons) * (BUTTON_WIDTH + BUTTON_GAP) - BUTTON_GAP;
  size.width = std::max({icon + size.text_width, row, NARROWEST_WINDOW - 2 * MARGIN}) + 2 * MARGIN;
  size.height = MARGIN + std::max(size.text_height, icon > 0 ? ICON_SIZE : 0) + MARGIN +
                BUTTON_HEIGHT + MARGIN;
  if (call.context != nullptr && *call.context != '\0') {
    fl_font(FONT, CONTEXT_SIZE);
    const int context_width = std::min(static_cast<int>(fl_width(call.context)), WIDEST_CONTEXT);
    size.width = std::max(size.width, context_width + 2 * MARGIN);
    size.context_height = fl_height() + 2 * CONTEXT_PADDING;
    size.height += size.context_height;
  }
  return size;
}

// "&Yes": the toolkit underlines the mnemonic as Windows does.
std::string LabelOf(const BoxButton& button) {
  return button.mnemonic != 0 ? std::string("&") + button.label : button.label;
}

class BoxDialog : public Fl_Double_Window {
 public:
  BoxDialog(const WindowBoxCall& call, const DialogSize& size)
      : Fl_Double_Window(size.width, size.height), style_(call.style), focus_(call.style) {
    copy_label(call.title);
    xclass("tolverin");
    const bool stop = ShowsStopIcon(call.style);
    if (stop) new StopIcon(MARGIN, MARGIN);
    const int text_x = MARGIN + (stop ? ICON_SIZE + ICON_GAP : 0);
    const int text_y = MARGIN + (stop ? std::max(0, (ICON_SIZE - size.text_height) / 2) : 0);
    new BoxText(text_x, text_y, size.text_width, size.text_height, call.text);
    AddButtons(size);
    if (size.context_height > 0) {
      new ContextRow(MARGIN, size.height - size.context_height, size.width - 2 * MARGIN,
                     size.context_height, call.context);
    }
    end();
    set_modal();
    callback(CloseAsked, this);
  }

  int16_t Run(const WindowBoxCall& call) {
    Fl_Pixmap pixmap(call.icon);
    Fl_RGB_Image icon_image(&pixmap, FL_GRAY);
    // Set before show(), because the X window is given its icon when it is created.
    icon(&icon_image);
    position((Fl::w() - w()) / 2, (Fl::h() - h()) / 2);
    show();
    // The X window exists only after show(), so the hints that need its id come here.
    MakeTransientFor(fl_display, fl_xid(this), call.owner_window);
    if (StaysAboveAll(call.style)) KeepAboveAll(fl_display, fl_xid(this));
    buttons_[0]->take_focus();
    if (call.leave_fd >= 0) Fl::add_fd(call.leave_fd, FL_READ, LeaveAsked, this);
    while (!result_ && shown() && !DisplayLost()) Fl::wait();
    // The watch holds a pointer to this dialog, so it must not outlast it.
    if (call.leave_fd >= 0) Fl::remove_fd(call.leave_fd);
    if (!DisplayLost()) {
      hide();
      // The loop no longer runs, so the request to take the window down is sent now.
      Fl::flush();
    }
    // There is no result when the display was lost or the window went away by itself; the box then
    // counts as left.
    return result_.value_or(LeftResult(call.style));
  }

  int handle(int event) override {
    if (event != FL_KEYBOARD && event != FL_SHORTCUT) return Fl_Double_Window::handle(event);
    // Both key events are claimed, even for keys without a meaning here, so that the window's
    // built-in handling of Tab, arrows and Escape does not run as well.
    KeyPressed();
    return 1;
  }

 private:
  void AddButtons(const DialogSize& size) {
    const int count = static_cast<int>(focus_.Buttons().size());
    int x = (size.width - (count * (BUTTON_WIDTH + BUTTON_GAP) - BUTTON_GAP)) / 2;
    const int y = size.height - size.context_height - MARGIN - BUTTON_HEIGHT;
    for (const BoxButton& button : focus_.Buttons()) {
      auto* widget = new Fl_Button(x, y, BUTTON_WIDTH, BUTTON_HEIGHT);
      widget->copy_label(LabelOf(button).c_str());
      widget->labelfont(FONT);
      widget->labelsize(FONT_SIZE);
      widget->callback(ButtonPressed, this);
      buttons_.push_back(widget);
      x += BUTTON_WIDTH + BUTTON_GAP;
    }
  }

  // A click may have moved the focus since the last key.
  void TakeFocusFromToolkit() {
    const auto at = std::find(buttons_.begin(), buttons_.end(), Fl::focus());
    if (at != buttons_.end()) focus_.Focus(static_cast<size_t>(at - buttons_.begin()));
  }

  void KeyPressed() {
    // focus_ is brought level with the toolkit before the key, and the toolkit with focus_ after
    // it; otherwise a key would act on a button other than the one shown focused.
    TakeFocusFromToolkit();
    const int key = Fl::event_key();
    std::optional<int16_t> result;
    if (key == FL_Tab) {
      result = focus_.Press(Fl::event_shift() ? BoxKey::previous : BoxKey::next);
    } else if (key == FL_Right || key == FL_Down) {
      result = focus_.Press(BoxKey::next);
    } else if (key == FL_Left || key == FL_Up) {
      result = focus_.Press(BoxKey::previous);
    } else if (key == FL_Enter || key == FL_KP_Enter || key == ' ') {
      result = focus_.Press(BoxKey::press);
    } else if (key == FL_Escape || (key == 'c' && Fl::event_ctrl())) {
      // Tested before the letters, which leave out Ctrl combinations.
      result = focus_.Press(BoxKey::escape);  // Ctrl-C as in the terminal, where it signals
    } else if (key < 0x80 && std::isalpha(key) && !Fl::event_ctrl()) {
      // The toolkit's special keys lie above 0x80, and the range test keeps them from isalpha,
      // which is undefined for values beyond a character.
      result = focus_.Letter(static_cast<char>(key));
    }
    buttons_[focus_.Focused()]->take_focus();
    if (result) result_ = result;
  }

  static void ButtonPressed(Fl_Widget* widget, void* data) {
    auto* dialog = static_cast<BoxDialog*>(data);
    // buttons_ is filled in the order of focus_.Buttons(), so a widget's position also finds its
    // result.
    const auto at = std::find(dialog->buttons_.begin(), dialog->buttons_.end(), widget);
    dialog->result_ = dialog->focus_.Buttons()[at - dialog->buttons_.begin()].result;
  }

  // The title bar's close button acts as Esc; a Yes/No box stays.
  static void CloseAsked(Fl_Widget*, void* data) {
    auto* dialog = static_cast<BoxDialog*>(data);
    if (const auto result = dialog->focus_.Press(BoxKey::escape)) dialog->result_ = result;
  }

  static void LeaveAsked(int, void* data) {
    auto* dialog = static_cast<BoxDialog*>(data);
    // Nothing is read from the descriptor; setting the result is enough to end Run's loop.
    dialog->result_ = LeftResult(dialog->style_);
  }

  uint16_t style_;
  BoxFocus focus_;
  std::vector<Fl_Button*> buttons_;
  // Empty while the box waits for an answer.
  std::optional<int16_t> result_;
};

// The look of the desktop the boxes belong to: grey faces and a visible focus.
void UseClassicLook() {
  Fl::background(192, 192, 192);
  Fl::visible_focus(1);
}

}  // namespace

int16_t ShowDialog(const WindowBoxCall& call) {
  // A window destroyed from outside fails the requests that take the box down: noted, not fatal.
  XErrorsNoted errors(fl_display);
  UseClassicLook();
  const DialogSize size = Measure(call, ButtonsOf(call.style).size());
  // Declared after errors, so it is destroyed first and its last requests are still covered.
  BoxDialog dialog(call, size);
  return dialog.Run(call);
}
