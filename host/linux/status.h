// The status query: what the next start of drive C: brings, read from its boot files, with
// nothing changed and no box shown. It runs instead of the task.
#pragma once
#include "host/linux/settings.h"

// The exit codes of the query besides a DOS error number (a boot file that cannot be read) and
// 255 (the start refused).
constexpr int STATUS_BOOT_FILE_FOUND = 0;
constexpr int STATUS_NO_BOOT_FILE = 1;

// Reads drive C: as the settings name it, prints on standard output what it found in the
// settings' form, and gives the exit code.
int RunStatus(const Settings& settings);
