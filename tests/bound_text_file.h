// A text file bound to a name, as the rewrite binds its two files.
#pragma once
#include <cstdint>
#include <string>

#include "services/text_file.h"

inline TextFile Bound(const std::string& name) {
  TextFile file{};
  CountedString counted{};
  counted.length = static_cast<uint8_t>(name.size());
  name.copy(counted.text, name.size());
  AssignText(file, counted);
  return file;
}
