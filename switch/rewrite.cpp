// The rewrite in four passes: scan for a key line, check the first line, copy the file to the
// temporary file with its value set, copy it back with key lines inserted where none was found.
// Lines longer than LineBuf pass through in pieces; only a line's first piece is tested.
#include "switch/rewrite.h"

#include <cstring>

#include "host/dos.h"
#include "host/win16.h"
#include "services/host_files.h"
#include "services/text_file.h"
#include "switch/folded_prefix.h"
#include "switch/line_tests.h"
#include "switch/check_sites.h"
#include "switch/state.h"
#include "switch/stops.h"
#include "switch/texts.h"

namespace {

constexpr uint16_t ValueIndex = LengthOf(KeyPrefix);  // the ninth character
// What the boot file is given before it is created anew, and after.
constexpr uint16_t ArchiveOnly = ATTR_ARCHIVE;
constexpr uint16_t BootAttributes = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;

static_assert(sizeof LineBuf >= FoldedPrefix::TEXT_SPAN);

// A whole line, or its first LineMax characters with the rest skipped.
void ReadTextLine(TextFile& file) {
  LineLength = ReadChars(file, LineBuf, LineMax);
  SkipLine(file);
}

// The next piece of a line into LineBuf; true once the line's end has been passed.
bool ReadLinePiece(TextFile& file) { return ReadPiece(file, LineBuf, LineMax, LineLength); }

// The piece in LineBuf, zero bytes included, and CR LF after the last piece of a line.
void WriteLinePiece(TextFile& file, bool line_ended) {
  static_assert(sizeof LineBuf == TextPieceCopy, "a piece is written from the whole line buffer");
  WritePiece(file, LineBuf, LineLength, line_ended);
}

// The ninth character becomes ModeChar; a line that ends at its equals sign gets it appended.
void SetValue() {
  LineBuf[ValueIndex] = ModeChar;
  if (LineLength <= ValueIndex) {
    LineLength = ValueIndex + 1;
    LineBuf[LineLength] = 0;
  }
}

// The passes over the file run once each, as the program does, which the compiler would take for
// cold code and build for size (an 80-byte move then becomes a slow string instruction): they
// are marked as the program's hot spots, and kept out of main, which is built as run once.
[[gnu::hot, gnu::noinline]] void ScanForKey() {
  OpenRead(BootFile);
  CheckIo(OpenBootForScan);
  for (;;) {
    bool end = AtEnd(BootFile);
    CheckIo(ScanAtEnd);
    if (end) break;
    bool first = true;
    bool ended;
    do {
      ended = ReadLinePiece(BootFile);
      CheckIo(ScanRead);
      if (first && IsKeyLine(LineBuf)) KeyFound = 1;
      // every LF that reaches a line's text follows no CR
      if (std::memchr(LineBuf, '\n', LineLength) != nullptr) BareLfFound = 1;
      first = false;
    } while (!ended);
  }
  // With a key found the file stays open: the next pass's open closes it and begins it again,
  // and a failed close is then reported at that open's check.
  if (KeyFound == 0) {
    CloseText(BootFile);
    CheckIo(CloseBootAfterScan);
    InsertKey = 1;
  }
}

// A file that is no boot file, or whose lines end in LF alone, is left as it is.
void CheckFirstLine() {
  OpenRead(BootFile);
  CheckIo(OpenBootForHeader);
  ReadTextLine(BootFile);
  CheckIo(HeaderRead);
  if (!BeginsAsBootFile(LineBuf) || BareLfFound != 0) {
    MessageBox(GetFocus(), InvalidFormat, Caption, MB_OK);
    StopProgram(ExitDone);
  }
  CloseText(BootFile);
  CheckIo(CloseBootAfterHeader);
}

[[gnu::hot, gnu::noinline]] void CopyToTemp() {
  OpenRead(BootFile);
  CheckIo(OpenBootForCopy);
  CreateText(TempFile);
  CheckIo(CreateTemp);
  for (;;) {
    bool end = AtEnd(BootFile);
    CheckIo(CopyAtEnd);
    if (end) break;
    bool first = true;
    bool ended;
    do {
      ended = ReadLinePiece(BootFile);
      CheckIo(CopyRead);
      if (first && IsKeyLine(LineBuf)) SetValue();
      WriteLinePiece(TempFile, ended);
      CheckIo(CopyWrite);
      first = false;
    } while (!ended);
  }
  CloseText(BootFile);
  CheckIo(CloseBootAfterCopy);
  CloseText(TempFile);
  CheckIo(CloseTempAfterCopy);
}

void InsertKeyLine() {
  WriteLenText(BootFile, KeyPrefixCounted, 0);
  WriteOneChar(BootFile, ModeChar, 0);
  WriteLineEnd(BootFile);
  CheckIo(InsertKeyWrite);
}

[[gnu::hot, gnu::noinline]] void CopyBack() {
  OpenRead(TempFile);
  CheckIo(OpenTempForCopyBack);
  SetFileAttributes(BootFile, ArchiveOnly);
  CreateText(BootFile);
  CheckIo(CreateBoot);
  for (;;) {
    bool end = AtEnd(TempFile);
    CheckIo(CopyBackAtEnd);
    if (end) break;
    bool first = true;
    bool header = false;
    bool ended;
    do {
      ended = ReadLinePiece(TempFile);
      CheckIo(CopyBackRead);
      if (first && InsertKey == 1) header = LineBeginsWith<OptionsHeader>(LineBuf);
      WriteLinePiece(BootFile, ended);
      CheckIo(CopyBackWrite);
      first = false;
    } while (!ended);
    if (header) InsertKeyLine();
  }
  CloseText(BootFile);
  CheckIo(CloseBoot);
  // HostStatus is not tested: the new contents stand, and attributes that failed lose nothing.
  SetFileAttributes(BootFile, BootAttributes);
  CloseText(TempFile);
  CheckIo(CloseTemp);
  EraseText(TempFile);
  CheckIo(EraseTemp);
}

}  // namespace

void RewriteBootFile() {
  AssignText(BootFile, BootFileName);
  AssignText(TempFile, TempFileName);
  ScanForKey();
  CheckFirstLine();
  CopyToTemp();
  CopyBack();
}
