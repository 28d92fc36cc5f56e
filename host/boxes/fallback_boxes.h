// A chain of ways of showing boxes: each box goes to the first way that can show it.
#pragma once
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "host/boxes/box.h"

// Told, once a run, why an earlier way could not show a box that a later one then showed.
using FallbackNotice = std::function<void(std::string_view why)>;

class FallbackBoxes : public BoxPresenter {
 public:
  explicit FallbackBoxes(std::vector<std::unique_ptr<BoxPresenter>> ways,
                         FallbackNotice notice = nullptr)
      : ways_(std::move(ways)), notice_(std::move(notice)) {}

  // BOX_NOT_SHOWN only when no way could show the box.
  int16_t Show(const BoxRequest& box) override;

 private:
  std::vector<std::unique_ptr<BoxPresenter>> ways_;
  FallbackNotice notice_;
};
