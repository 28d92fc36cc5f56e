#include "host/boxes/fallback_boxes.h"

#include <string>
#include <utility>

int16_t FallbackBoxes::Show(const BoxRequest& box) {
  std::string why;
  for (const std::unique_ptr<BoxPresenter>& way : ways_) {
    const int16_t result = way->Show(box);
    if (result == BOX_NOT_SHOWN) {
      if (why.empty()) why = way->WhyNotShown();
      continue;
    }
    // Said once: every later box falls back for the same reason.
    if (!why.empty() && notice_) std::exchange(notice_, nullptr)(why);
    return result;
  }
  return BOX_NOT_SHOWN;
}
