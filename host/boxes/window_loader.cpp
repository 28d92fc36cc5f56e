/*
 * Reaches the windowing toolkit through a module opened with dlopen, so that this code calls it
 * only by function pointers looked up by name. Each public call tests DISPLAY before it touches
 * the module, and the first call to get past that test loads it for the rest of the process.
 * Requests go over as plain structs of pointers and numbers, and the codes that come back are
 * turned into results and, for a box or the drive chooser, into a reason the caller can show.
 */
#include "host/boxes/window_loader.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/boxes/box_face.h"
#include "host/boxes/window_box_call.h"
#include "resources/icons.h"

namespace {

// Either all four pointers are set or all are null, because Load gives back nothing less than a
// complete module. Callers therefore test only the one they are about to call.
struct WindowModule {
  ShowWindowBoxEntry show = nullptr;
  WindowDisplayOpensEntry display_opens = nullptr;
  FocusedWindowEntry focused_window = nullptr;
  ChooseDriveEntry choose_drive = nullptr;
};

// Where the module is looked for: beside the executable (the build tree), where it is installed
// beside the executable, then where it is installed under the configured prefix.
std::vector<std::filesystem::path> ModulePlaces() {
  std::vector<std::filesystem::path> places;
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    places.push_back(executable.parent_path() / TOLVERIN_WINDOW_MODULE);
    places.push_back(executable.parent_path() / TOLVERIN_MODULE_DIR_FROM_BIN /
                     TOLVERIN_WINDOW_MODULE);
  }
  places.push_back(std::filesystem::path(TOLVERIN_MODULE_DIR) / TOLVERIN_WINDOW_MODULE);
  return places;
}

WindowModule Load() {
  for (const std::filesystem::path& place : ModulePlaces()) {
    // RTLD_NOW makes a module with unresolved symbols fail here, where the next place can still be
    // tried, and not in the middle of a box.
    void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) continue;
    WindowModule module{
        reinterpret_cast<ShowWindowBoxEntry>(dlsym(handle, SHOW_WINDOW_BOX_ENTRY)),
        reinterpret_cast<WindowDisplayOpensEntry>(dlsym(handle, WINDOW_DISPLAY_OPENS_ENTRY)),
        reinterpret_cast<FocusedWindowEntry>(dlsym(handle, FOCUSED_WINDOW_ENTRY)),
        reinterpret_cast<ChooseDriveEntry>(dlsym(handle, CHOOSE_DRIVE_ENTRY))};
    if (module.show != nullptr && module.display_opens != nullptr &&
        module.focused_window != nullptr && module.choose_drive != nullptr) {
      return module;
    }
  }
  return {};
}

// The module, loaded once and kept: the toolkit does not survive being unloaded.
const WindowModule& Module() {
  // A failed load is kept as well: the places are not searched again in this process.
  static const WindowModule module = Load();
  return module;
}

// The toolkit reaches X displays only, and finds them through DISPLAY.
bool DisplayNamed() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

}  // namespace

int16_t WindowBox::Show(const BoxRequest& box) {
  // A reason left by an earlier box must not outlive it.
  why_.clear();
  if (!DisplayNamed()) return BOX_NOT_SHOWN;
  if (Module().show == nullptr) {
    why_ = std::string("the window module ") + TOLVERIN_WINDOW_MODULE + " cannot be loaded";
    return BOX_NOT_SHOWN;
  }
  const std::string title = to_utf8_(TitleOf(box));
  const std::string text = to_utf8_(box.text ? box.text : "");
  const std::string context = context_ ? context_() : std::string();
  // The call holds bare pointers into title, text and context, so those strings must live until
  // show returns.
  const WindowBoxCall call{box.owner != 0 ? owner_window_(box.owner) : 0, title.c_str(),
                           text.c_str(), box.style, ICON_1, leave_fd_, context.c_str()};
  const int16_t result = Module().show(&call);
  if (result == BOX_NOT_SHOWN) {
    why_ = std::string("no window opens on the X display \"") + std::getenv("DISPLAY") + "\"";
  }
  return result;
}

bool WindowDisplayOpens() {
  return DisplayNamed() && Module().display_opens != nullptr && Module().display_opens() != 0;
}

unsigned long FocusedWindow() {
  // The whole && chain is the condition, so a missing display or module gives 0.
  return DisplayNamed() && Module().focused_window != nullptr ? Module().focused_window() : 0;
}

DriveChoice ChooseDriveInWindow(const std::string& title, const std::string& start,
                                std::string* chosen) {
  if (!DisplayNamed()) {
    *chosen = "DISPLAY is not set";
    return DriveChoice::not_shown;
  }
  if (Module().choose_drive == nullptr) {
    *chosen = std::string("the window module ") + TOLVERIN_WINDOW_MODULE + " cannot be loaded";
    return DriveChoice::not_shown;
  }
  // The size includes the terminating null: with a PATH_MAX of 4096, the longest path that fits
  // has 4095 bytes.
  std::vector<char> path(PATH_MAX);
  const DriveChooserCall call{title.c_str(), start.c_str(), ICON_1, path.data(), path.size()};
  switch (Module().choose_drive(&call)) {
    case DRIVE_CHOSEN:
      *chosen = path.data();
      return DriveChoice::chosen;
    case DRIVE_NOT_CHOSEN:
      // Here *chosen keeps whatever the caller had in it.
      return DriveChoice::cancelled;
    case DRIVE_PATH_TOO_LONG:
      *chosen = "the path picked is longer than " + std::to_string(PATH_MAX - 1) + " bytes";
      return DriveChoice::not_shown;
    default:
      *chosen = std::string("no window opens on the X display \"") + std::getenv("DISPLAY") + "\"";
      return DriveChoice::not_shown;
  }
}
