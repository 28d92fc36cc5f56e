// One line for the user, "tolverin: " first, on standard error where the program has one.
#pragma once

// Whether the line could be written there.
bool TellOnStandardError(const char* line);
// The same, else in a message box, as a program without a console has nowhere else to say it.
void Complain(const char* line);
