// How the host's failures become DOS error numbers: every mapping is in the table of
// dos_errors.cpp.
#pragma once
#include <cstdint>

// What the host was doing when the failure came.
enum class DosRequest {
  NAME,        // looking up, opening, creating or changing the named file itself
  ON_THE_WAY,  // going through the directories that lead to the name
  READ,        // reading an open file
  WRITE,       // writing an open file
  CLOSE,       // closing an open file: what is gathered is written and synced then
};

// The DOS error number for a Linux errno; 0 means none, as for a full disk on WRITE, which
// only stops the write short.
uint16_t MappedDosError(int error, DosRequest request);
// No call for the usual 0: every read and write of a file asks.
inline uint16_t DosError(int error, DosRequest request) {
  return error == 0 ? 0 : MappedDosError(error, request);
}
