// The program's two icons, 32×32 in the VGA palette on a grey button, as XPM lines.
#pragma once

// A command prompt, C:\>_ on a black screen, between the names MS-DOS and Windows 95.
extern const char* const* const ICON_1;
// A waving four-pane flag between the same names.
extern const char* const* const ICON_2;
