// Drive C: for the task, as the settings name it.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "host/drive/drive.h"
#include "host/linux/settings.h"

struct OpenedDrive {
  std::unique_ptr<Drive> drive;  // nothing when the task may not start
  std::string refusal;           // why, in one line; empty when it may
};

// Opens drive C: and takes it for this task alone, then clears what an earlier task left half
// done. ready runs once the drive is held and before anything on it changes; what it gives back,
// when not empty, refuses the start.
OpenedDrive OpenDrive(const Settings& settings, const std::function<std::string()>& ready);

// Opens drive C: to be read and nothing else: an image for reading alone, every write to it
// failing; a directory held as for a task, with nothing cleared. In use, it is refused as for a
// task.
OpenedDrive OpenDriveToRead(const Settings& settings);
