#include "host/boxes/fallback_boxes.h"

int16_t FallbackBoxes::Show(const BoxRequest& box) {
  for (const std::unique_ptr<BoxPresenter>& way : ways_) {
    const int16_t result = way->Show(box);
    if (result != BOX_NOT_SHOWN) return result;
  }
  return BOX_NOT_SHOWN;
}
