/*
 * Storage through which the flow and the rewrite's passes hand results on.
 */
#include "switch/state.h"

CountedString BootFileName;
char ModeChar;
int16_t Answer;

TextFile BootFile;
TextFile TempFile;
char LineBuf[LineMax + 1];
uint16_t LineLength;
int16_t KeyFound;
int16_t InsertKey;
int16_t BareLfFound;
