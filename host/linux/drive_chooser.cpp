/*
 * Settles which drive C: a run uses, opening a window only when that is wanted and no drive is
 * set. The environment passed in is handed back as it was, or wrapped to answer with the picked
 * path. After a cancel or refusal it isn't filled in, so check end first.
 */
#include "host/linux/drive_chooser.h"

#include <utility>

#include "host/boxes/window_loader.h"
#include "host/json_text.h"

namespace {

constexpr const char* CHOOSER_TITLE =
    "Drive C: for tolverin: a folder, or a virtual machine's disk image";
constexpr const char* START_IN = ".";  // the desktop starts the program in the home directory

}  // namespace

DriveAsked AskForDriveIfWanted(Environment environment) {
  DriveAsked asked;
  const std::optional<std::string> wanted = environment(CHOOSE_DRIVE_SETTING);
  // Unset, empty and all-space values count as 0, but "1 " is refused: the comparison is exact.
  const bool blank = !wanted || wanted->find_first_not_of(" \t\r\n\v\f") == std::string::npos;
  if (!blank && *wanted != "0" && *wanted != "1") {
    asked.end = DriveAsked::End::refused;
    asked.refusal = std::string(CHOOSE_DRIVE_SETTING) + ": cannot read " + JsonQuoted(*wanted) +
                    ": give 1 to ask for drive C: in a window when none is set, or 0";
    return asked;
  }
  // A drive setting that is present but empty still counts as set.
  if (blank || *wanted == "0" || environment(DRIVE_C_SETTING)) {
    asked.environment = std::move(environment);
    return asked;
  }
  std::string chosen;
  // chosen receives the picked path, or the reason when no window could be shown.
  switch (ChooseDriveInWindow(CHOOSER_TITLE, START_IN, &chosen)) {
    case DriveChoice::cancelled:
      asked.end = DriveAsked::End::cancelled;
      return asked;
    case DriveChoice::not_shown:
      asked.end = DriveAsked::End::refused;
      asked.refusal = "no drive C: is set, and none can be asked for in a window (" + chosen +
                      "): name it with --drive (" + DRIVE_C_SETTING + ")";
      return asked;
    case DriveChoice::chosen:
      break;
  }
  asked.environment = [chosen, environment = std::move(environment)](
                          const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == DRIVE_C_SETTING) return chosen;
    return environment(name);
  };
  return asked;
}
