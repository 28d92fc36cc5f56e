#include "host/boxes/toolkit_preferences.h"

#include <FL/Fl.H>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr const char* NO_HOME = "/dev/null";  // no directory can be made beneath it

}  // namespace

void WithoutUserPreferences(const std::function<void()>& made) {
  const char* home = std::getenv("HOME");
  const std::optional<std::string> before = home ? std::optional<std::string>(home) : std::nullopt;
  // Unset, HOME would send the toolkit to the system's preferences instead.
  setenv("HOME", NO_HOME, 1);
  made();
  if (before) {
    setenv("HOME", before->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

void ReadToolkitOptions() {
  // The first ask reads them all, and they are kept for the rest of the run.
  WithoutUserPreferences([] { Fl::option(Fl::OPTION_VISIBLE_FOCUS); });
}
