// The window that asks for drive C: before the task starts: the toolkit's own file chooser, in
// which a folder or a disk image file can be picked.
#pragma once
#include "host/boxes/window_box_call.h"

// Shows the chooser on the open display and waits until a folder or file is picked, or the
// chooser is cancelled, closed or its display lost. What the entry point returns.
int ChooseDriveWindow(const DriveChooserCall& call);
