// The host's one way of telling the user why it stops: a line on standard error.
#pragma once
#include <string_view>

// Writes "tolverin: " and the line in one write, so that no other output splits it (a short
// write goes on with the rest).
void Complain(std::string_view line);
