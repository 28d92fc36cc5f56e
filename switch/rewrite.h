// Makes the BootWin= value of the boot file read ModeChar, by way of the temporary copy.
#pragma once

void RewriteBootFile();
