// Puts the program's variables back to the all-zero state a fresh process starts with, so that
// one process can run the program once per fuzz input. The platform's installed host is among
// them: install the host after the reset.
#pragma once

void ResetProgram();
