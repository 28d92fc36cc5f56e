// box_show RESULT_FILE STYLE TEXT [CAPTION [OWNER_XID]]: shows one message box the way
// TOLVERIN_UI chooses, as the host would, and writes to RESULT_FILE the button's number and
// whether the window toolkit was loaded. Text and caption are taken as UTF-8.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "host/boxes/choose_boxes.h"
#include "host/linux/settings.h"

namespace {

constexpr uint16_t OWNER_HANDLE = 1;
constexpr int REFUSED = 255;

bool ToolkitLoaded() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("libfltk") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::cerr << "usage: box_show RESULT_FILE STYLE TEXT [CAPTION [OWNER_XID]]\n";
    return 2;
  }
  const auto style = static_cast<uint16_t>(std::strtoul(argv[2], nullptr, 0));
  const char* caption = argc > 4 ? argv[4] : nullptr;
  const unsigned long owner = argc > 5 ? std::strtoul(argv[5], nullptr, 0) : 0;

  const char* ui = std::getenv(UI_SETTING);
  const std::optional<UiSetting> setting =
      ParseUiSetting(ui ? std::optional<std::string>(ui) : std::nullopt);
  if (!setting) {
    std::cerr << "box_show: " << UI_SETTING << " names no way\n";
    return REFUSED;
  }
  const auto as_utf8 = [](std::string_view text) { return std::string(text); };
  const auto owner_window = [owner](uint16_t) { return owner; };
  const auto tell = [](std::string_view line) { std::cerr << "box_show: " << line << "\n"; };
  ChosenBoxes chosen =
      ChooseBoxes(*setting, nullptr, RealScreenWays(as_utf8, owner_window, tell));
  if (!chosen.boxes) {
    std::cerr << "box_show: " << chosen.refusal << "\n";
    return REFUSED;
  }
  const BoxRequest box{owner != 0 ? OWNER_HANDLE : uint16_t{0}, argv[3], caption, style};
  const int16_t result = chosen.boxes->Show(box);
  std::ofstream out(argv[1]);
  out << result << "\n" << (ToolkitLoaded() ? "toolkit loaded" : "toolkit not loaded") << "\n";
  return 0;
}
