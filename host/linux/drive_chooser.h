// Drive C: asked for in a window before the task starts, for a run started from the desktop
// (TOLVERIN_CHOOSE_DRIVE) with no drive C: set: a folder or a disk image. The run never takes
// the current directory, which the desktop makes the home directory, without asking.
#pragma once
#include <string>

#include "host/linux/settings.h"

struct DriveAsked {
  enum class End { go_on, cancelled, refused };
  End end = End::go_on;
  Environment environment;  // the settings to run with: the drive picked, if one was asked for
  std::string refusal;      // for refused: one line, without the "tolverin: " lead
};

// Asks for drive C: where TOLVERIN_CHOOSE_DRIVE is 1 and TOLVERIN_DRIVE_C is not set. The run
// ends with nothing touched when the chooser is cancelled, and is refused when it cannot be
// shown or the setting cannot be read.
DriveAsked AskForDriveIfWanted(Environment environment);
