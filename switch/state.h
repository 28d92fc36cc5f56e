// The program's state: global, and all of it zero when the program starts.
#pragma once
#include <cstdint>

#include "services/text_file.h"
#include "services/counted.h"

constexpr uint16_t LineMax = 79;

extern CountedString BootFileName;  // the boot configuration file, chosen by the version
extern char ModeChar;               // '0' switches to MSDOS mode, '1' to Win'95 mode
extern int16_t Answer;              // the result of the question

extern TextFile BootFile;
extern TextFile TempFile;
extern char LineBuf[LineMax + 1];   // the current piece of a line, zero-terminated
extern uint16_t LineLength;         // its length, zero bytes inside it included
extern int16_t KeyFound;            // pass 1 met a key line
extern int16_t InsertKey;           // pass 4 inserts a key line after each [Options] header
extern int16_t BareLfFound;         // pass 1 met an LF that follows no CR
