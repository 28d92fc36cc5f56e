// Text files read and written line by line through a 128-byte buffer. A CR ends a line, with an
// LF right after it consumed; a lone LF is an ordinary byte; the first Ctrl-Z ends the readable
// text; every line written ends in CR LF. Failures leave a number in IoError for CheckIo.
#pragma once
#include <cstdint>

#include "services/counted.h"

constexpr uint16_t TextBufferSize = 128;
constexpr uint16_t TextNameMax = 79;
// A piece of up to this many bytes, its zero included, is copied from the buffer in one move of
// that size whatever its length: the buffer has as many bytes again behind its end to allow it.
constexpr uint16_t TextPieceCopy = 80;

enum TextMode : uint16_t { Unassigned = 0, Closed, Reading, Writing };

struct TextFile {
  uint16_t handle;
  TextMode mode;
  uint16_t position;  // reading: next unread byte; writing: bytes waiting
  uint16_t end;       // reading: the bytes buffered
  bool device;        // a character device: every line end goes out at once
  // aligned: the fill reads it in 16-byte words; the bytes behind TextBufferSize are never data
  alignas(16) uint8_t buffer[TextBufferSize + TextPieceCopy];
  uint64_t stops[2];  // reading: a bit for each CR and Ctrl-Z in the buffer, set by the fill
  char name[TextNameMax + 1];  // in the host's character set
};

extern uint16_t IoError;

void AssignText(TextFile& file, const CountedString& name);
void OpenRead(TextFile& file);
void CreateText(TextFile& file);
void CloseText(TextFile& file);
void EraseText(TextFile& file);

bool AtEnd(TextFile& file);
// Copies at most max bytes of the current line; gives the count copied, a zero stored behind.
uint16_t ReadChars(TextFile& file, char* destination, uint16_t max);
// True when the next byte ends the line: a CR, a Ctrl-Z or the end of the data.
bool AtLineEnd(TextFile& file);
void SkipLine(TextFile& file);
// ReadChars, then AtLineEnd, then SkipLine when the line has ended, in one step that asks the
// host exactly what the three would: true once the line's end has been passed. Any of the
// destination's max + 1 bytes may be written, those behind the zero with no meaning.
bool ReadPiece(TextFile& file, char* destination, uint16_t max, uint16_t& length);

void WriteText(TextFile& file, const char* text, uint16_t length, int16_t width);
void WriteZText(TextFile& file, const char* text, int16_t width);
void WriteLenText(TextFile& file, const CountedString& text, int16_t width);
void WriteOneChar(TextFile& file, char c, int16_t width);
void WriteLineEnd(TextFile& file);
// WriteText of length bytes with no width, then WriteLineEnd when line_ended, in one step that
// asks the host exactly what the two would. All TextPieceCopy bytes of source are read, those
// behind length with no meaning; length is below TextPieceCopy.
void WritePiece(TextFile& file, const char* source, uint16_t length, bool line_ended);

// Ends the run with the report when a text-file step has failed; place is the check's offset.
void CheckIo(uint16_t place);
