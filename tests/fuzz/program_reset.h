// Puts the program's globals back to the all-zero state a fresh process starts with, so that
// one process can run the program once per fuzz input.
#pragma once

void ResetProgram();
