// A chain of ways of showing boxes: each box goes to the first way that can show it.
#pragma once
#include <memory>
#include <vector>

#include "host/boxes/box.h"

class FallbackBoxes : public BoxPresenter {
 public:
  explicit FallbackBoxes(std::vector<std::unique_ptr<BoxPresenter>> ways)
      : ways_(std::move(ways)) {}

  // A box that no way can show is left, as when the user has gone: Cancel, or OK alone.
  int16_t Show(const BoxRequest& box) override;

 private:
  std::vector<std::unique_ptr<BoxPresenter>> ways_;
};
