#include "tests/fuzz/program_reset.h"

#include <cstring>

#include "services/host_files.h"
#include "services/text_file.h"
#include "switch/state.h"

// The program's private statics (the stops' exit code and place, find first's buffers) are
// written before they are read, so only these carry anything from one run into the next.
void ResetProgram() {
  BootFileName = {};
  ModeChar = 0;
  Answer = 0;
  BootFile = {};
  TempFile = {};
  std::memset(LineBuf, 0, sizeof LineBuf);
  LineLength = 0;
  KeyFound = 0;
  InsertKey = 0;
  BareLfFound = 0;
  IoError = 0;
  HostStatus = 0;
}
