// The text-file layer held against a reference that follows the rules of a line one byte at a
// time: on random contents, operations, short and failing reads and writes, both must ask the
// host the same requests and leave the same lines, positions and error numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/dos.h"
#include "services/line_stops.h"
#include "services/text_file.h"
#include "tests/bound_text_file.h"
#include "tests/recording_host.h"

namespace {

// The reading and writing operations, byte by byte; opening and closing are the layer's own.
namespace reference {

void Fill(TextFile& f) {
  uint16_t got = 0;
  const uint16_t status = DosRead(f.handle, f.buffer, TextBufferSize, &got);
  f.position = 0;
  f.end = status == 0 ? got : 0;
  if (status != 0) IoError = status;
}

bool HaveByte(TextFile& f) {
  if (f.position == f.end) Fill(f);
  return f.position < f.end;
}

bool BeginRead(TextFile& f) {
  if (IoError != 0) return false;
  if (f.mode != Reading) {
    IoError = 104;
    return false;
  }
  return HaveByte(f);
}

bool AtEnd(TextFile& f) { return !BeginRead(f) || f.buffer[f.position] == 26; }

uint16_t ReadChars(TextFile& f, char* destination, uint16_t max) {
  uint16_t n = 0;
  if (BeginRead(f)) {
    while (n < max && HaveByte(f)) {
      const uint8_t c = f.buffer[f.position];
      if (c == 13 || c == 26) break;
      destination[n++] = static_cast<char>(c);
      ++f.position;
    }
  }
  destination[n] = 0;
  return n;
}

bool AtLineEnd(TextFile& f) {
  if (!BeginRead(f)) return true;
  const uint8_t c = f.buffer[f.position];
  return c == 13 || c == 26;
}

void SkipLine(TextFile& f) {
  if (!BeginRead(f)) return;
  while (HaveByte(f)) {
    const uint8_t c = f.buffer[f.position];
    if (c == 26) return;
    ++f.position;
    if (c == 13) {
      if (HaveByte(f) && f.buffer[f.position] == 10) ++f.position;
      return;
    }
  }
}

bool ReadPiece(TextFile& f, char* destination, uint16_t max, uint16_t& length) {
  length = reference::ReadChars(f, destination, max);
  if (!reference::AtLineEnd(f)) return false;
  reference::SkipLine(f);
  return true;
}

void WriteOut(TextFile& f) {
  const uint16_t count = f.position;
  uint16_t written = 0;
  f.position = 0;
  const uint16_t status = DosWrite(f.handle, f.buffer, count, &written);
  if (status != 0) {
    IoError = status;
  } else if (written < count && !f.device) {
    IoError = 101;
  }
}

void PutByte(TextFile& f, uint8_t byte) {
  f.buffer[f.position++] = byte;
  if (f.position == TextBufferSize) WriteOut(f);
}

bool BeginWrite(TextFile& f) {
  if (IoError != 0) return false;
  if (f.mode != Writing) {
    IoError = 105;
    return false;
  }
  return true;
}

void WriteText(TextFile& f, const char* text, uint16_t length, int16_t width) {
  if (!BeginWrite(f)) return;
  for (int pad = width - length; pad > 0; --pad) PutByte(f, ' ');
  for (uint16_t i = 0; i < length; ++i) PutByte(f, static_cast<uint8_t>(text[i]));
}

void WriteLineEnd(TextFile& f) {
  if (!BeginWrite(f)) return;
  PutByte(f, 13);
  PutByte(f, 10);
  if (f.device) WriteOut(f);
}

}  // namespace reference

// A recording host whose reads give fewer bytes than asked now and then, the same ones on every
// run with the same seed; it logs what each request asked and got.
class ShortReadHost : public RecordingHost {
 public:
  explicit ShortReadHost(unsigned seed) : random_(seed) {}
  std::vector<std::string> log;

  uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) override {
    const uint16_t given = random_() % 4 == 0 ? static_cast<uint16_t>(random_() % count) : count;
    const uint16_t status = RecordingHost::Read(handle, buffer, given ? given : count, done);
    log.push_back("read " + std::to_string(count) + " got " + std::to_string(*done) + " status " +
                  std::to_string(status));
    return status;
  }
  uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) override {
    const uint16_t status = RecordingHost::Write(handle, buffer, count, done);
    log.push_back("write " + std::string(static_cast<const char*>(buffer), count) + " status " +
                  std::to_string(status));
    return status;
  }

 private:
  std::mt19937 random_;
};

// Bytes that make lines: mostly letters, with CR, LF, Ctrl-Z and zero often enough to meet
// every edge of a fill.
std::string RandomContents(std::mt19937& random) {
  static constexpr char bytes[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 13, 13, 10, 10, 26, 0};
  std::string contents(random() % 700, 'x');
  const unsigned ctrl_z_odds = random() % 2 ? 2000 : 60;  // many files have no Ctrl-Z at all
  for (char& c : contents) {
    c = bytes[random() % sizeof bytes];
    if (c == 26 && random() % ctrl_z_odds != 0) c = 'z';
  }
  return contents;
}

struct ReadCase {
  std::string contents;
  std::vector<unsigned> operations;  // each: an operation and its maximum
  int failing_read;                  // 0 for none
};

// The trace of one run: what every operation gave, and every request the host saw.
template <bool Layer>
std::vector<std::string> RunReads(const ReadCase& c, unsigned seed) {
  ShortReadHost host(seed);
  UseHost(host);
  IoError = 0;
  host.files["c:\\f"] = c.contents;
  if (c.failing_read) host.FailAt("read", c.failing_read, DOS_ACCESS_DENIED);
  TextFile file = Bound("c:\\f");
  OpenRead(file);
  std::vector<std::string> trace;
  for (const unsigned operation : c.operations) {
    char destination[128];
    const uint16_t max = static_cast<uint16_t>(operation / 5);
    std::string result;
    switch (operation % 5) {
      case 0:
        result = "at end " + std::to_string(Layer ? AtEnd(file) : reference::AtEnd(file));
        break;
      case 1: {
        const uint16_t n = Layer ? ReadChars(file, destination, max)
                                 : reference::ReadChars(file, destination, max);
        result = "chars " + std::string(destination, n + 1);
        break;
      }
      case 2:
        Layer ? SkipLine(file) : reference::SkipLine(file);
        result = "skip";
        break;
      case 3:
        result = "line end " + std::to_string(Layer ? AtLineEnd(file) : reference::AtLineEnd(file));
        break;
      default: {
        uint16_t n = 0xFFFF;
        const bool ended = Layer ? ReadPiece(file, destination, max, n)
                                 : reference::ReadPiece(file, destination, max, n);
        result = "piece " + std::to_string(ended) + " " + std::string(destination, n + 1);
      }
    }
    trace.push_back(result + " at " + std::to_string(file.position) + "/" +
                    std::to_string(file.end) + " error " + std::to_string(IoError));
    if (operation % 11 == 7) OpenRead(file);  // now and then the file begins again
  }
  trace.insert(trace.end(), host.log.begin(), host.log.end());
  return trace;
}

// The layer runs on whichever marker the processor allows; each must give the bytewise bits, on
// buffers thick with CRs and Ctrl-Zs and their neighbours' values.
TEST(TextFileReference, EveryWayOfMarkingLineStopsGivesTheSameBits) {
  std::mt19937 random(1995);
  alignas(16) uint8_t buffer[128];
  for (int round = 0; round < 2000; ++round) {
    for (uint8_t& byte : buffer) {
      static constexpr uint8_t bytes[] = {13, 26, 12, 14, 25, 27, 10, 0, 'a', 0x8d, 0x9a, 0xff};
      byte = bytes[random() % sizeof bytes];
    }
    uint64_t expected[2], got[2];
    MarkLineStopsBytewise(buffer, expected);
    MarkLineStops(buffer, got);
    ASSERT_EQ(got[0], expected[0]) << "round " << round;
    ASSERT_EQ(got[1], expected[1]) << "round " << round;
#if defined(__SSE2__)
    MarkLineStopsSse2(buffer, got);
    ASSERT_EQ(got[0], expected[0]) << "round " << round;
    ASSERT_EQ(got[1], expected[1]) << "round " << round;
#endif
#if defined(TOLVERIN_LINE_STOPS_AVX2)
    if (LineStopsHaveAvx2) {
      MarkLineStopsAvx2(buffer, got);
      ASSERT_EQ(got[0], expected[0]) << "round " << round;
      ASSERT_EQ(got[1], expected[1]) << "round " << round;
    }
#endif
  }
}

TEST(TextFileReference, ReadsAskAndGiveWhatTheByteByByteRulesDo) {
  std::mt19937 random(1981);
  for (int round = 0; round < 3000; ++round) {
    ReadCase c{RandomContents(random), {}, 0};
    for (unsigned n = random() % 80; n > 0; --n) {
      // the rewrite's read of a piece most of all, with 79 characters or a few
      const unsigned kind = random() % 8;
      const unsigned max = random() % 3 == 0 ? random() % 90 : 79;
      c.operations.push_back(max * 5 + (kind < 4 ? 4 : kind - 4));
    }
    if (random() % 4 == 0) c.failing_read = 1 + static_cast<int>(random() % 8);
    const unsigned seed = random();
    ASSERT_EQ(RunReads<true>(c, seed), RunReads<false>(c, seed)) << "round " << round;
  }
}

struct WriteCase {
  std::vector<std::string> pieces;  // each written whole, then sometimes a line end
  std::vector<int16_t> widths;
  std::vector<bool> line_ends;
  std::vector<bool> as_pieces;  // written by the layer's WritePiece (no width, under 80 bytes)
  bool device;
  int failing_write;  // 0 for none
  bool short_write;
};

template <bool Layer>
std::vector<std::string> RunWrites(const WriteCase& c) {
  ShortReadHost host(0);
  UseHost(host);
  IoError = 0;
  if (c.failing_write) host.FailAt("write", c.failing_write, DOS_ACCESS_DENIED, c.short_write);
  TextFile file = Bound("c:\\out");
  CreateText(file);
  file.device = c.device;
  std::vector<std::string> trace;
  for (size_t i = 0; i < c.pieces.size(); ++i) {
    const std::string& piece = c.pieces[i];
    const auto length = static_cast<uint16_t>(piece.size());
    if (Layer && c.as_pieces[i]) {
      char source[TextPieceCopy];
      std::fill(std::begin(source), std::end(source), '#');
      std::copy(piece.begin(), piece.end(), source);
      WritePiece(file, source, length, c.line_ends[i]);
    } else {
      Layer ? WriteText(file, piece.data(), length, c.widths[i])
            : reference::WriteText(file, piece.data(), length, c.widths[i]);
      if (c.line_ends[i]) Layer ? WriteLineEnd(file) : reference::WriteLineEnd(file);
    }
    trace.push_back(std::to_string(file.position) + " error " + std::to_string(IoError));
  }
  CloseText(file);
  trace.push_back("closed, error " + std::to_string(IoError) + ": " + host.files["c:\\out"]);
  trace.insert(trace.end(), host.log.begin(), host.log.end());
  return trace;
}

TEST(TextFileReference, WritesGoOutAsTheByteByByteRulesSendThem) {
  std::mt19937 random(1995);
  for (int round = 0; round < 2000; ++round) {
    WriteCase c{{}, {}, {}, {}, random() % 5 == 0, 0, random() % 2 == 0};
    for (unsigned n = random() % 40; n > 0; --n) {
      std::string piece = RandomContents(random);
      piece.resize(random() % 3 == 0 ? piece.size() % 300 : piece.size() % 80);
      c.pieces.push_back(piece);
      c.widths.push_back(static_cast<int16_t>(random() % 4 == 0 ? int(random() % 140) - 20 : 0));
      c.line_ends.push_back(random() % 4 != 0);
      c.as_pieces.push_back(c.widths.back() == 0 && piece.size() < TextPieceCopy &&
                            random() % 2 == 0);
    }
    if (random() % 3 == 0) c.failing_write = 1 + static_cast<int>(random() % 10);
    ASSERT_EQ(RunWrites<true>(c), RunWrites<false>(c)) << "round " << round;
  }
}

}  // namespace
