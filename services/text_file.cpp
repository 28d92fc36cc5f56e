#include "services/text_file.h"

#include <cstring>

#include "host/dos.h"
#include "host/short_copy.h"
#include "host/win16.h"
#include "services/fail_stop.h"
#include "services/io_errors.h"
#include "services/line_stops.h"

uint16_t IoError = 0;

namespace {

constexpr uint16_t StandardInput = 0;
constexpr uint16_t StandardOutput = 1;
static_assert(TextBufferSize == 128, "the line stops have one bit for each buffered byte");

// Refills an emptied buffer from the host; a failed read leaves it empty.
void Fill(TextFile& file) {
  uint16_t received = 0;
  uint16_t status = DosRead(file.handle, file.buffer, TextBufferSize, &received);
  file.position = 0;
  file.end = status == 0 ? received : 0;
  if (status != 0) IoError = status;
  MarkLineStops(file.buffer, file.stops);
}

// False once the data have ended or a fill has failed.
bool HaveByte(TextFile& file) {
  if (file.position == file.end) Fill(file);
  return file.position < file.end;
}

// The start every reading operation shares: false when there is nothing to read.
bool BeginRead(TextFile& file) {
  if (IoError != 0) return false;
  if (file.mode != Reading) {
    IoError = FileNotOpenForInput;
    return false;
  }
  return HaveByte(file);
}

uint8_t NextByte(const TextFile& file) { return file.buffer[file.position]; }

// Takes the buffered bytes from position, at most limit, that come before a CR or a Ctrl-Z,
// copying them to destination unless it is null; gives how many. No read passes a Ctrl-Z, so
// the bytes behind it are never delivered.
uint16_t TakeRun(TextFile& file, uint16_t limit, char* destination) {
  const uint16_t buffered = file.end - file.position;
  const uint16_t count = buffered < limit ? buffered : limit;
  const uint16_t stop = NextLineStop(file.stops, file.position, file.position + count);
  const uint16_t run = stop - file.position;
  if (destination) std::memcpy(destination, file.buffer + file.position, run);
  file.position = stop;
  return run;
}

// Hands the buffered bytes to the host; they count as gone whatever the host makes of them.
void WriteOut(TextFile& file) {
  uint16_t count = file.position;
  uint16_t written = 0;
  file.position = 0;
  uint16_t status = DosWrite(file.handle, file.buffer, count, &written);
  if (status != 0)
    IoError = status;
  else if (written < count && !file.device)
    IoError = DiskWriteError;
}

bool BeginWrite(TextFile& file) {
  if (IoError != 0) return false;
  if (file.mode != Writing) {
    IoError = FileNotOpenForOutput;
    return false;
  }
  return true;
}

// Appends bytes that fill the buffer, writing it out each time it is full.
[[gnu::noinline]] void PutBytesFilling(TextFile& file, const void* bytes, uint16_t count) {
  auto next = static_cast<const uint8_t*>(bytes);
  for (uint16_t room; count >= (room = TextBufferSize - file.position); count -= room) {
    std::memcpy(file.buffer + file.position, next, room);
    file.position = TextBufferSize;
    next += room;
    WriteOut(file);
  }
  std::memcpy(file.buffer + file.position, next, count);
  file.position += count;
}

// Appends bytes: most fit in the buffer as it is, and take one copy.
void PutBytes(TextFile& file, const void* bytes, uint16_t count) {
  if (count < TextBufferSize - file.position) {
    std::memcpy(file.buffer + file.position, bytes, count);
    file.position += count;
    return;
  }
  PutBytesFilling(file, bytes, count);
}

void PutPadding(TextFile& file, uint16_t length, int16_t width) {
  static constexpr uint8_t space = ' ';
  for (int32_t pad = int32_t{width} - length; pad > 0; --pad) PutBytes(file, &space, 1);
}

// The course OpenRead and CreateText share up to the host's open.
bool BeginOpen(TextFile& file, TextMode mode) {
  if (file.mode == Reading || file.mode == Writing) CloseText(file);
  if (file.mode != Closed) {
    IoError = FileNotAssigned;
    return false;
  }
  file.mode = mode;
  file.position = 0;
  file.end = 0;
  return true;
}

void OpenFailed(TextFile& file, uint16_t status) {
  IoError = status;
  file.mode = Closed;
}

}  // namespace

void AssignText(TextFile& file, const CountedString& name) {
  file.handle = 0;
  file.mode = Closed;
  file.position = 0;
  file.end = 0;
  uint16_t length = 0;
  while (length < name.length && length < TextNameMax && name.text[length] != 0) {
    file.name[length] = name.text[length];
    ++length;
  }
  file.name[length] = 0;
  AnsiToOem(file.name, file.name);
}

void OpenRead(TextFile& file) {
  if (!BeginOpen(file, Reading)) return;
  if (file.name[0] == 0) {
    file.handle = StandardInput;
    return;
  }
  uint16_t status = DosOpenRead(file.name, &file.handle);
  if (status != 0) OpenFailed(file, status);
}

void CreateText(TextFile& file) {
  if (!BeginOpen(file, Writing)) return;
  if (file.name[0] == 0) {
    file.handle = StandardOutput;
  } else if (uint16_t status = DosCreate(file.name, 0, &file.handle); status != 0) {
    OpenFailed(file, status);
    return;
  }
  uint16_t info = 0;
  file.device = DosDeviceInfo(file.handle, &info) == 0 && (info & DEVICE_IS_CHARACTER) != 0;
}

void CloseText(TextFile& file) {
  if (file.mode != Reading && file.mode != Writing) {
    IoError = FileNotOpen;
    return;
  }
  if (file.mode == Writing) WriteOut(file);
  if (file.handle >= FIRST_FILE_HANDLE) {
    if (uint16_t status = DosClose(file.handle); status != 0) IoError = status;
  }
  file.mode = Closed;
}

void EraseText(TextFile& file) {
  if (uint16_t status = DosDelete(file.name); status != 0) IoError = status;
}

bool AtEnd(TextFile& file) {
  if (!BeginRead(file)) return true;
  return NextByte(file) == CtrlZ;
}

uint16_t ReadChars(TextFile& file, char* destination, uint16_t max) {
  uint16_t count = 0;
  if (BeginRead(file)) {
    while (count < max && HaveByte(file)) {
      count += TakeRun(file, max - count, destination + count);
      // a byte still buffered is a CR or a Ctrl-Z, or the line has filled max
      if (file.position < file.end) break;
    }
  }
  destination[count] = 0;
  return count;
}

bool AtLineEnd(TextFile& file) {
  if (!BeginRead(file)) return true;
  uint8_t c = NextByte(file);
  return c == CR || c == CtrlZ;
}

void SkipLine(TextFile& file) {
  if (!BeginRead(file)) return;
  while (HaveByte(file)) {
    // after ReadChars the CR is mostly next; else the rest of the line as far as this fill goes
    if (NextByte(file) != CR) TakeRun(file, file.end - file.position, nullptr);
    if (file.position == file.end) continue;
    if (NextByte(file) == CtrlZ) return;
    ++file.position;
    // the LF of a CR LF pair may only arrive with the next fill
    if (HaveByte(file) && NextByte(file) == LF) ++file.position;
    return;
  }
}

namespace {

// The piece's end when nothing more came: the data have ended or the fill failed. Within
// ReadChars the end test and the skip ask again; once max characters are in, only the skip does.
bool PieceAtDataEnd(TextFile& file, char* destination, uint16_t max, uint16_t& length,
                    uint16_t count) {
  destination[count] = 0;
  length = count;
  if (count < max || count == 0) {
    if (!AtLineEnd(file)) return false;
  }
  SkipLine(file);
  return true;
}

// The piece of count bytes ends at the buffered byte stop, which is no CR on the buffer's last
// byte: a CR is consumed with the LF after it, a Ctrl-Z stays (no read passes it).
bool PieceAtStop(TextFile& file, char* destination, uint16_t& length, uint16_t count,
                 uint16_t stop) {
  length = count;
  destination[count] = 0;
  const uint8_t c = file.buffer[stop];
  if (c == CR) {
    file.position = stop + 1 + (file.buffer[stop + 1] == LF);
    return true;
  }
  file.position = stop;
  return c == CtrlZ;
}

// ReadPiece's course when the piece is not all buffered, from count of its bytes in destination
// and the buffer at position; count is 0 unless they are all the buffer held.
[[gnu::noinline]] bool ReadPieceRest(TextFile& file, char* destination, uint16_t max,
                                     uint16_t& length, uint16_t count, uint16_t position) {
  uint16_t end = file.end;
  for (;;) {
    if (position == end) {
      Fill(file);
      position = file.position;
      end = file.end;
      if (position == end) return PieceAtDataEnd(file, destination, max, length, count);
    }
    const uint16_t room = max - count;
    const uint16_t window = end - position < room ? end - position : room;
    const uint16_t stop = NextLineStop(file.stops, position, position + window);
    if (count == 0 && max >= TextPieceCopy - 1) {
      // the bytes behind the piece are the destination's own, its zero is stored below
      std::memcpy(destination, file.buffer + position, TextPieceCopy);
    } else {
      std::memcpy(destination + count, file.buffer + position, stop - position);
    }
    count += stop - position;
    position = stop;
    if (position < end) break;  // a CR, a Ctrl-Z, or the byte after max characters
  }
  if (position + 1 < end || file.buffer[position] != CR) {
    return PieceAtStop(file, destination, length, count, position);
  }
  // a CR that ends the buffer is consumed; its LF may only arrive with the next fill
  destination[count] = 0;
  length = count;
  Fill(file);
  if (file.position < file.end && file.buffer[file.position] == LF) ++file.position;
  return true;
}

// A piece that ran to the buffer's end with count bytes, at most max, in destination: one line
// in three here. Most go on in the next fill and end there well before its end.
[[gnu::noinline]] bool ReadPieceAcross(TextFile& file, char* destination, uint16_t max,
                                       uint16_t& length, uint16_t count) {
  Fill(file);
  const uint16_t end = file.end;
  if (end == 0) return PieceAtDataEnd(file, destination, max, length, count);
  const uint16_t room = max - count;
  const uint16_t stop = NextLineStop(file.stops, 0, end < room ? end : room);
  if (stop + 1 >= end) return ReadPieceRest(file, destination, max, length, count, 0);
  CopyShort(destination + count, file.buffer, stop);
  return PieceAtStop(file, destination, length, count + stop, stop);
}

}  // namespace

bool ReadPiece(TextFile& file, char* destination, uint16_t max, uint16_t& length) {
  // Most pieces lie in the buffer whole, with the byte that ends them and the one after it (the
  // LF of a CR LF): one fixed copy, no fill, no call.
  if (IoError != 0 || file.mode != Reading) {
    length = ReadChars(file, destination, max);  // stores the number, or finds one pending
    return true;
  }
  const uint16_t position = file.position;
  if (max < TextPieceCopy - 1) return ReadPieceRest(file, destination, max, length, 0, position);
  const uint16_t end = file.end;
  const uint16_t window = end - position < max ? end - position : max;
  const uint16_t stop = NextLineStop(file.stops, position, position + window);
  std::memcpy(destination, file.buffer + position, TextPieceCopy);
  if (stop + 1 >= end) {
    // A piece that runs to the buffer's end goes on from there; one that ends on its last byte
    // may need the next fill for its LF.
    if (stop == end) return ReadPieceAcross(file, destination, max, length, end - position);
    return ReadPieceRest(file, destination, max, length, 0, position);
  }
  return PieceAtStop(file, destination, length, stop - position, stop);
}

void WriteText(TextFile& file, const char* text, uint16_t length, int16_t width) {
  if (!BeginWrite(file)) return;
  if (width > 0) PutPadding(file, length, width);
  PutBytes(file, text, length);
}

void WriteZText(TextFile& file, const char* text, int16_t width) {
  WriteText(file, text, static_cast<uint16_t>(std::strlen(text)), width);
}

void WriteLenText(TextFile& file, const CountedString& text, int16_t width) {
  WriteText(file, text.text, text.length, width);
}

void WriteOneChar(TextFile& file, char c, int16_t width) { WriteText(file, &c, 1, width); }

void WriteLineEnd(TextFile& file) {
  static constexpr uint8_t line_end[] = {CR, LF};
  if (!BeginWrite(file)) return;
  PutBytes(file, line_end, sizeof line_end);
  if (file.device) WriteOut(file);
}

void WritePiece(TextFile& file, const char* source, uint16_t length, bool line_ended) {
  if (file.device) {
    WriteText(file, source, length, 0);
    if (line_ended) WriteLineEnd(file);
    return;
  }
  if (!BeginWrite(file)) return;
  // The buffer has TextPieceCopy bytes behind its end: the piece and its CR LF go in at once,
  // and what passes the end follows the full buffer out.
  const uint16_t piece_end = file.position + length;
  std::memcpy(file.buffer + file.position, source, TextPieceCopy);
  uint16_t position = piece_end;
  if (line_ended) {
    file.buffer[position] = CR;
    file.buffer[position + 1] = LF;
    position += 2;
  }
  if (position < TextBufferSize) [[likely]] {
    file.position = position;
    return;
  }
  file.position = TextBufferSize;
  WriteOut(file);
  std::memcpy(file.buffer, file.buffer + TextBufferSize, TextPieceCopy);
  // A write-out that failed on the piece's own bytes leaves its line end unwritten, as a
  // WriteLineEnd after it would.
  const bool end_refused = IoError != 0 && line_ended && piece_end >= TextBufferSize;
  file.position = position - TextBufferSize - (end_refused ? 2 : 0);
}

void CheckIo(uint16_t place) {
  if (IoError != 0) FailStop(IoError, CodeSegment, place);
}
