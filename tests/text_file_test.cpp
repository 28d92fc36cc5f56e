// The text-file layer against a host that records every request.
#include "services/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dos.h"
#include "services/io_errors.h"
#include "tests/bound_text_file.h"
#include "tests/recording_host.h"

namespace {

class TextFileTest : public ::testing::Test {
 protected:
  // IoError outlives each fixture while the host does not, so it is cleared here. A number left
  // pending by one test would stop the next test's reads and writes before they reached its host.
  void SetUp() override {
    IoError = 0;
    UseHost(host);
  }

  // Every line as the rewrite reads it: at most 79 characters, the rest skipped.
  std::vector<std::string> ReadLines(const std::string& contents) {
    // The same name is filled anew on each call, so a loop within one test can read many texts.
    // The host's list of requests keeps growing meanwhile.
    host.files["c:\\f"] = contents;
    TextFile file = Bound("c:\\f");
    OpenRead(file);
    std::vector<std::string> lines;
    char line[80];
    // AtEnd has to be asked before ReadChars: an empty line and the end of the text both give n =
    // 0, and only AtEnd tells them apart.
    while (!AtEnd(file)) {
      uint16_t n = ReadChars(file, line, 79);
      // Built from n, not up to a terminating zero, so that a zero byte inside a line is kept.
      lines.emplace_back(line, n);
      // Passes over whatever lies beyond 79 characters and the line end itself. Without it the
      // "xyz" of an 82-character line would come back as a line of its own.
      SkipLine(file);
    }
    // AtEnd also answers true while a number is pending, so a failed open would look like an empty
    // text if this were not checked.
    EXPECT_EQ(IoError, 0);
    return lines;
  }

  // Every line whole, read as the rewrite reads it: in pieces of at most 79 characters.
  std::vector<std::string> ReadWholeLines(const std::string& contents) {
    host.files["c:\\f"] = contents;
    TextFile file = Bound("c:\\f");
    OpenRead(file);
    std::vector<std::string> lines;
    char piece[80];
    while (!AtEnd(file)) {
      std::string line;
      bool ended;
      // At least one piece is read, so an empty line gives "". A line of 200 characters comes in
      // pieces of 79, 79 and 42. Only AtLineEnd ends the loop, so it has to be true at the end of
      // the text as well.
      do {
        uint16_t n = ReadChars(file, piece, 79);
        line.append(piece, n);
        ended = AtLineEnd(file);
      } while (!ended);
      SkipLine(file);
      lines.push_back(line);
    }
    EXPECT_EQ(IoError, 0);
    return lines;
  }

  RecordingHost host;
};

using Lines = std::vector<std::string>;

// A CR ends a line and takes an LF directly behind it along. In "a\r\r\nb" the first CR ends "a",
// the second one with its LF ends an empty line, and "b" runs to the end of the text.
TEST_F(TextFileTest, LinesEndAtCrAndTextEndsAtTheFirstCtrlZ) {
  const std::string l79(79, 'a');
  // Literals are split after \x1a because a hex escape takes in all hex digits that follow, here
  // the c and d of the next line. The zero byte needs an explicit length, since a plain literal
  // would stop at it.
  struct Case {
    const char* what;
    std::string contents;
    Lines lines;
  } cases[] = {
      {"empty file", "", {}},
      {"79 characters whole", l79 + "\r\nb\r\n", {l79, "b"}},
      {"longer line cut at 79", l79 + "xyz\r\nb", {l79, "b"}},
      {"empty line", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"CR alone ends a line", "a\rb\r\n", {"a", "b"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"lone LF is text", "a\nb\r\n", {"a\nb"}},
      {"LF-only file is one line", "[Paths]\nx=1\n", {"[Paths]\nx=1\n"}},
      {"CR as last byte", "a\r", {"a"}},
      {"Ctrl-Z inside a line", "ab\x1a" "cd\r\nef\r\n", {"ab"}},
      {"Ctrl-Z after the last line end", "a\r\n\x1a" "b\r\n", {"a"}},
      {"last line without line end", "a\r\nb", {"a", "b"}},
      {"zero byte is text", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadLines(c.contents), c.lines) << c.what;
}

TEST_F(TextFileTest, CrLfSplitBetweenTwoFillsIsOneLineEnd) {
  // 127 characters and the CR fill the first 128 bytes, so the LF is the first byte of the second
  // fill. If it were not counted with the CR, the second line would read "\nb".
  std::string contents = std::string(127, 'a') + "\r\nb\r\n";
  EXPECT_EQ(ReadLines(contents), (Lines{std::string(79, 'a'), "b"}));
  for (const Request& r : host.Calls("read")) EXPECT_EQ(r.count, 128);
}

TEST_F(TextFileTest, LineEndsAndTheTextEndFallAnywhereAroundAFill) {
  struct Ending {
    const char* what;
    std::string bytes;
    // False where a Ctrl-Z ends the text: the "b" line behind it must then not appear.
    bool text_goes_on;
  } endings[] = {{"CR LF", "\r\n", true},
                 {"CR", "\r", true},
                 {"Ctrl-Z", "\x1a", false},
                 {"CR Ctrl-Z", "\r\x1a", false}};
  // The length is given because of the zero byte: two letters, LF, two letters, zero, two letters
  // make 8.
  const std::string text("ab\ncd\0ef", 8);  // a lone LF and a zero byte are text
  for (const Ending& e : endings) {
    // the first line's end falls before, on and after the fills' edges at 128 and 256
    for (size_t length = 120; length <= 260; ++length) {
      std::string line;
      while (line.size() < length) line += text;
      // Cuts the last copy of the text to fit. Length 120 is 15 whole copies, while 123 ends in
      // "ab\n", which puts a lone LF right before the ending under test.
      line.resize(length);
      const std::string contents = line + e.bytes + "b\r\n";
      const Lines whole = e.text_goes_on ? Lines{line, "b"} : Lines{line};
      // At length 127 a CR is the last byte of the first fill and its LF opens the second; at 128
      // the CR itself opens the second. Lengths 255 and 256 do the same at the next edge.
      EXPECT_EQ(ReadWholeLines(contents), whole) << e.what << " at " << length;
      // the first 79 characters, the rest skipped across the fills
      const Lines cut = e.text_goes_on ? Lines{line.substr(0, 79), "b"} : Lines{line.substr(0, 79)};
      EXPECT_EQ(ReadLines(contents), cut) << e.what << " at " << length;
    }
  }
}

TEST_F(TextFileTest, ReadsAsk128BytesAndOnceMoreAfterTheEnd) {
  // There is no line end, so after the first 79 characters SkipLine runs over the other 121 and
  // into the empty reply.
  ReadLines(std::string(200, 'x'));
  // 128 bytes, 72 bytes, then the empty reply that tells the end; AtEnd asks once more
  std::vector<Request> reads = host.Calls("read");
  ASSERT_EQ(reads.size(), 4u);
  for (const Request& r : reads) EXPECT_EQ(r.count, 128);
}

TEST_F(TextFileTest, WritesGoOutIn128ByteBlocksAndTheRestAtClose) {
  TextFile file = Bound("c:\\out");
  CreateText(file);
  // 298 characters and the two bytes of the line end make 300 = 128 + 128 + 44. Before the close
  // only the two full blocks have gone out, and 44 bytes wait in the buffer.
  std::string text(298, 'w');
  WriteZText(file, text.c_str(), 0);
  WriteLineEnd(file);
  EXPECT_EQ(host.Calls("write").size(), 2u);
  CloseText(file);
  std::vector<uint16_t> counts;
  for (const Request& r : host.Calls("write")) counts.push_back(r.count);
  EXPECT_EQ(counts, (std::vector<uint16_t>{128, 128, 44}));
  EXPECT_EQ(host.files["c:\\out"], text + "\r\n");
  EXPECT_EQ(IoError, 0);

  TextFile empty = Bound("c:\\empty");
  CreateText(empty);
  CloseText(empty);
  EXPECT_EQ(host.files["c:\\empty"], "");
}

TEST_F(TextFileTest, FieldWidthPadsWithLeadingSpaces) {
  TextFile file = Bound("c:\\out");
  CreateText(file);
  WriteZText(file, "ab", 4);
  WriteOneChar(file, 'c', 2);
  // A width below the text's length does not cut it: "def" with width 1 is written whole, while
  // "ab" with 4 gets two spaces and 'c' with 2 gets one.
  WriteLenText(file, CountedString{3, "def"}, 1);
  CloseText(file);
  EXPECT_EQ(host.files["c:\\out"], "  ab cdef");
}

TEST_F(TextFileTest, FailedWriteOutDropsTheBufferAndStopsTheGroup) {
  struct Case {
    bool short_write;
    // A refused write passes on the host's number; a short write gives the layer's own
    // DiskWriteError.
    uint16_t expected;
  } cases[] = {{false, DOS_ACCESS_DENIED}, {true, DiskWriteError}};
  for (const Case& c : cases) {
    // Assigning keeps the host at the address given to UseHost, and the count of writes starts
    // afresh, so write 1 is again the first.
    host = RecordingHost{};
    IoError = 0;
    host.FailAt("write", 1, DOS_ACCESS_DENIED, c.short_write);
    TextFile file = Bound("c:\\out");
    CreateText(file);
    std::string text(130, 'w');
    WriteZText(file, text.c_str(), 0);  // the first block fails, two bytes stay behind it
    EXPECT_EQ(IoError, c.expected);
    // The 128 bytes of the failed block are not kept for another try: the buffer starts over and
    // holds only the last 2 of the 130.
    EXPECT_EQ(file.position, 2);
    WriteLineEnd(file);  // does nothing: a number is pending
    EXPECT_EQ(file.position, 2);
    EXPECT_EQ(host.Calls("write").size(), 1u);
  }
}

TEST_F(TextFileTest, CloseWritesOutAndClosesAndTheLaterErrorStands) {
  host.FailAt("write", 1, DOS_ACCESS_DENIED);
  TextFile file = Bound("c:\\out");
  CreateText(file);
  // One character stays in the buffer, so the failing write is made by CloseText, which must still
  // close the handle afterwards.
  WriteOneChar(file, 'x', 0);
  CloseText(file);
  EXPECT_EQ(IoError, DOS_ACCESS_DENIED);
  EXPECT_EQ(file.mode, Closed);
  EXPECT_EQ(host.Calls("close").size(), 1u);

  IoError = 0;
  // Closes are counted over the host's life: the one of "c:\\out" above was the first, so this is
  // the next.
  host.FailAt("close", 2, DOS_INVALID_HANDLE);
  TextFile other = Bound("c:\\other");
  CreateText(other);
  IoError = DOS_ACCESS_DENIED;  // pending from elsewhere: close still runs and overwrites it
  CloseText(other);
  EXPECT_EQ(IoError, DOS_INVALID_HANDLE);
}

TEST_F(TextFileTest, MisuseSetsTheLayersOwnNumbers) {
  TextFile never{};
  OpenRead(never);
  EXPECT_EQ(IoError, FileNotAssigned);
  EXPECT_EQ(never.mode, Unassigned);

  // Each part starts from zero, so that the number checked is its own and not left from the part
  // before.
  IoError = 0;
  TextFile closed = Bound("c:\\f");
  CloseText(closed);
  EXPECT_EQ(IoError, FileNotOpen);

  IoError = 0;
  TextFile writing = Bound("c:\\w");
  CreateText(writing);
  // Answering true on misuse lets a loop on !AtEnd stop instead of running forever.
  EXPECT_TRUE(AtEnd(writing));
  EXPECT_EQ(IoError, FileNotOpenForInput);

  IoError = 0;
  host.files["c:\\r"] = "abc";
  TextFile reading = Bound("c:\\r");
  OpenRead(reading);
  WriteLineEnd(reading);
  EXPECT_EQ(IoError, FileNotOpenForOutput);
}

TEST_F(TextFileTest, APendingNumberStopsEveryReadAndWrite) {
  host.files["c:\\r"] = "abc\r\n";
  TextFile file = Bound("c:\\r");
  OpenRead(file);
  IoError = DOS_ACCESS_DENIED;
  // Filled beforehand, so that the check of line[0] shows ReadChars ending the buffer with a zero
  // even when it reads nothing.
  char line[80] = "junk";
  EXPECT_TRUE(AtEnd(file));
  EXPECT_EQ(ReadChars(file, line, 79), 0);
  EXPECT_EQ(line[0], 0);
  // This also shows that OpenRead fetches no bytes by itself.
  EXPECT_TRUE(host.Calls("read").empty());
}

TEST_F(TextFileTest, FailedOpenLeavesTheFileClosedWithTheHostsNumber) {
  TextFile file = Bound("c:\\missing");
  OpenRead(file);
  EXPECT_EQ(IoError, DOS_FILE_NOT_FOUND);
  EXPECT_EQ(file.mode, Closed);
}

TEST_F(TextFileTest, OpeningAgainStartsAtTheFirstByte) {
  host.files["c:\\r"] = "first\r\nsecond\r\n";
  TextFile file = Bound("c:\\r");
  OpenRead(file);
  char line[80];
  ReadChars(file, line, 79);
  SkipLine(file);
  // No CloseText comes first: OpenRead closes the old handle itself, which is the one close
  // counted below, and drops the buffer, where "second" would have been next.
  OpenRead(file);
  ReadChars(file, line, 79);
  EXPECT_STREQ(line, "first");
  EXPECT_EQ(host.Calls("close").size(), 1u);
}

TEST_F(TextFileTest, NamesAreCutTo79AndAnEmptyNameIsAStandardHandle) {
  TextFile file = Bound(std::string(100, 'n'));
  EXPECT_EQ(std::string(file.name), std::string(79, 'n'));

  // The way of opening picks the handle: 0 for reading, 1 for writing. Neither is opened or closed
  // through the host.
  TextFile input = Bound("");
  OpenRead(input);
  TextFile output = Bound("");
  CreateText(output);
  EXPECT_EQ(input.handle, 0);
  EXPECT_EQ(output.handle, 1);
  CloseText(input);
  CloseText(output);
  EXPECT_TRUE(host.Calls("open").empty());
  EXPECT_TRUE(host.Calls("create").empty());
  EXPECT_TRUE(host.Calls("close").empty());
}

TEST_F(TextFileTest, CheckIoStopsWithTheReport) {
  IoError = DOS_FILE_NOT_FOUND;
  // The recording host throws HostExit where a real one would end the program, so coming back from
  // CheckIo is the failure.
  try {
    CheckIo(0x001A);
    FAIL() << "CheckIo came back";
  } catch (const HostExit& stop) {
    EXPECT_EQ(stop.code, 2);
  }
  ASSERT_EQ(host.boxes.size(), 1u);
  // IoError 2 appears as three digits and is the exit code too; the argument 0x001A appears as the
  // four hex digits after the colon.
  EXPECT_EQ(host.boxes[0].text, "Runtime error 002 at 0001:001A.");
  EXPECT_FALSE(host.boxes[0].has_caption);
  EXPECT_EQ(host.boxes[0].style, 0x1010);
}

}  // namespace
