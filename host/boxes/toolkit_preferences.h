// The toolkit's preferences kept out of the user's home directory: FLTK writes its options and
// its file chooser's settings under HOME as soon as it first reads them, and a run is to leave
// the user's files as they were.
#pragma once
#include <functional>

// Runs made with HOME naming a place where nothing can be made, then puts HOME back.
void WithoutUserPreferences(const std::function<void()>& made);

// Has the toolkit read its options now, from the system's preferences and its defaults alone.
void ReadToolkitOptions();
