// Calls that came after Windows 95, looked up at run time so that the program still starts
// where they are missing.
#pragma once

// The function's address in the module (already loaded), or null where it has none.
void* LaterCall(const char* module, const char* name);
