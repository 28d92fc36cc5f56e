// One line for the user, "tolverin: " first: on standard error where the program has one, else
// in a message box, as a program without a console has nowhere else to say it.
#pragma once

void Complain(const char* line);
