/*
 * Checks how DOS paths, file calls and searches land on a Linux directory that stands for drive
 * C:. Most tests lay out files and links from the Linux side, act through DosFiles, which takes
 * DOS paths and returns DOS error numbers, and then look at the directory again from the Linux
 * side. The tests that change a name between its lookup and its use go one layer lower, to the
 * Drive calls: Find fills a DriveEntry, the test swaps what stands at the name, and the later call
 * returns an errno that DosError turns into a DOS number. The pattern test at the end needs no
 * directory.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/dos_files/dos_errors.h"
#include "host/dos_files/dos_files.h"
#include "host/dos_files/find_first.h"
#include "tests/drive.h"
#include "tests/drive_c.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory as drive C: and the DOS file services on it.
class HostDrive : public testing::Test {
 protected:
  // The whole file at a DOS path, or the DOS error that opening it gave.
  std::string ReadBack(const char* path) {
    // The error becomes text so that a table can hold contents and failures in one column: a
    // missing file reads as "error 2".
    uint16_t handle, done, error = files_.OpenRead(path, &handle);
    if (error) return "error " + std::to_string(error);
    // One read of at most 200 bytes, cut to the count that came back; test files have to stay
    // shorter than that to be compared whole.
    std::string content(200, '\0');
    EXPECT_EQ(files_.Read(handle, content.data(), content.size(), &done), 0);
    EXPECT_EQ(files_.Close(handle), 0);
    return content.substr(0, done);
  }

  // A fresh boot file in place of whatever stands at its name, and its entry as looked up.
  void PutFreshBoot(DriveEntry* entry) {
    // Removes a link or FIFO left by an earlier round as itself, without following it, and does
    // nothing when the name is free.
    fs::remove(root_ / "MSDOS.SYS");
    drive_.Put("MSDOS.SYS", "boot");
    // A failed ASSERT leaves just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    ASSERT_EQ(c_->Find(ROOT_DIRECTORY, "msdos.sys", entry), 0);
  }

  // The order of these members matters: each is built from the one before it, and they are
  // destroyed in reverse, so files_ goes before the drive it works on.
  TempDrive drive_;
  const fs::path root_ = drive_.Path();
  const std::unique_ptr<DirectoryDrive> c_ = DirectoryDriveAt(root_);
  DosFiles files_{*c_};
};

// Error 2 means that the last name is missing, error 3 that the way to it is wrong: another drive,
// a missing directory, a file used as a directory, an empty name or a ".." part. The ".." is
// refused even where it would lead back into the drive. Byte 82 in a DOS path is the é that the
// Linux name holds as C3 A9.
TEST_F(HostDrive, PathFormsLeadToTheFileWithoutRegardToCase) {
  drive_.Put("MSDOS.SYS", "boot");
  fs::create_directory(root_ / "Dos");
  drive_.Put("Dos/Config.Sys", "config");
  drive_.Put("caf\xC3\xA9.txt", "utf-8 name");
  const std::pair<const char*, std::string> paths[] = {
      {"c:\\msdos.sys", "boot"},
      {"C:\\MSDOS.SYS", "boot"},
      {"\\Msdos.Sys", "boot"},
      {"msdos.sys", "boot"},
      {"c:msdos.sys", "boot"},
      {"c:/msdos.sys", "boot"},
      {"c:\\DOS\\CONFIG.SYS", "config"},
      {"c:\\CAF\x82.TXT", "utf-8 name"},
      {"c:\\dos\\missing", "error 2"},
      {"c:\\missing", "error 2"},
      {"c:\\nodir\\config.sys", "error 3"},
      {"c:\\msdos.sys\\x", "error 3"},
      {"d:\\msdos.sys", "error 3"},
      {"a:msdos.sys", "error 3"},
      {"c:\\\\msdos.sys", "error 3"},
      {"c:\\dos\\", "error 3"},
      {"c:\\", "error 3"},
      {"", "error 3"},
      {"c:\\..\\msdos.sys", "error 3"},
      {"c:\\dos\\..\\msdos.sys", "error 3"},
  };
  for (const auto& [path, content] : paths) EXPECT_EQ(ReadBack(path), content) << path;
}

// Names() is checked after each change because Linux would accept msdos.sys as a second file
// beside MSDOS.SYS; rewriting, setting attributes and deleting must all reach the one that is
// there.
TEST_F(HostDrive, AFileOfOtherCaseIsRewrittenInPlace) {
  drive_.Put("MSDOS.SYS", "[Options]\r\nBootWin=1\r\n");
  uint16_t handle, done;
  ASSERT_EQ(files_.Create("c:\\msdos.sys", 0, &handle), 0);
  ASSERT_EQ(files_.Write(handle, "BootWin=0", 9, &done), 0);
  ASSERT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(drive_.Names(), std::vector<std::string>{"MSDOS.SYS"});
  EXPECT_EQ(ReadBack("c:\\MsDos.Sys"), "BootWin=0");
  EXPECT_EQ(files_.SetAttributes("c:\\msdos.sys", ATTR_HIDDEN), 0);
  EXPECT_EQ(drive_.Names(), std::vector<std::string>{"MSDOS.SYS"});
  EXPECT_EQ(files_.Delete("c:\\msdos.sys"), 0);
  EXPECT_EQ(drive_.Names(), std::vector<std::string>{});
}

// Neither handle is closed before the names are read: a file that replaces nothing stands under
// its own name from its creation, with the case it was given.
TEST_F(HostDrive, ANewFileTakesItsNameAsGiven) {
  uint16_t handle;
  ASSERT_EQ(files_.Create("c:\\$$temp$$.$$$", 0, &handle), 0);
  ASSERT_EQ(files_.Create("c:\\Caf\x82.Txt", 0, &handle), 0);
  EXPECT_EQ(drive_.Names(), (std::vector<std::string>{"$$temp$$.$$$", "Caf\xC3\xA9.Txt"}));
}

TEST_F(HostDrive, NoLinkLeadsOutOfTheDrive) {
  TempDrive elsewhere;
  elsewhere.Put("OUT.SYS", "outside");
  const fs::path outside = elsewhere.Path();
  fs::create_symlink(outside / "OUT.SYS", root_ / "OUT.SYS");
  // A relative link out of the drive, which relies on both temporary directories having the same
  // parent.
  fs::create_symlink("../" + outside.filename().string() + "/OUT.SYS", root_ / "UP.SYS");
  fs::create_symlink(outside / "NEW.SYS", root_ / "NEW.SYS");  // leads to no file yet
  fs::create_directory_symlink(outside, root_ / "OUTDIR");
  drive_.Put("IN.SYS", "inside");
  fs::create_symlink("IN.SYS", root_ / "LINK.SYS");
  fs::create_directory(root_ / "DOS");
  // This link climbs with "..", but from DOS it arrives at the root of the drive, so it is
  // followed.
  fs::create_symlink("../IN.SYS", root_ / "DOS" / "BACK.SYS");
  const std::pair<const char*, std::string> paths[] = {
      {"c:\\out.sys", "error 5"},        {"c:\\up.sys", "error 5"},
      {"c:\\outdir\\out.sys", "error 5"}, {"c:\\outdir\\missing", "error 5"},
      {"c:\\link.sys", "inside"},        {"c:\\dos\\back.sys", "inside"},
  };
  for (const auto& [path, content] : paths) EXPECT_EQ(ReadBack(path), content) << path;
  uint16_t handle;
  FoundFile found;
  // Covers a link to a file, a link to nothing yet and a path through a linked directory. Creating
  // through the second would make a file outside, so it must be refused although there is nothing
  // to overwrite.
  for (const char* path : {"c:\\out.sys", "c:\\new.sys", "c:\\outdir\\x.sys"}) {
    EXPECT_EQ(files_.Create(path, 0, &handle), DOS_ACCESS_DENIED) << path;
    EXPECT_EQ(files_.SetAttributes(path, 0), DOS_ACCESS_DENIED) << path;
    EXPECT_EQ(files_.Delete(path), DOS_ACCESS_DENIED) << path;
    EXPECT_EQ(files_.FindFirst(path, 0x3F, &found), DOS_ACCESS_DENIED) << path;
  }
  // The pattern fits both OUT.SYS and OUTDIR. A search passes over links that lead out, where
  // naming one outright is denied.
  EXPECT_EQ(files_.FindFirst("c:\\out*.*", 0x3F, &found), DOS_NO_MORE_FILES);
  EXPECT_EQ(fs::file_size(outside / "OUT.SYS"), 7u) << "not cut through the link";
  EXPECT_FALSE(fs::exists(outside / "NEW.SYS")) << "not made through the link";
  EXPECT_TRUE(fs::is_symlink(root_ / "OUT.SYS"));
}

// The uses of a file found by an earlier lookup, each of which resolves its name again.
struct EntryUse {
  const char* what;
  // Gives an errno, with 0 for success, which the tests pass through DosError.
  std::function<int(Drive&, const DriveEntry&)> use;
};
const EntryUse ENTRY_USES[] = {
    {"open", [](Drive& drive, const DriveEntry& entry) {
       std::unique_ptr<DriveFile> file;
       return drive.OpenRead(ROOT_DIRECTORY, entry, &file);
     }},
    {"set attributes", [](Drive& drive, const DriveEntry& entry) {
       return drive.SetAttributes(ROOT_DIRECTORY, entry, ATTR_READ_ONLY);
     }},
    {"create over", [](Drive& drive, const DriveEntry& entry) {
       std::unique_ptr<DriveFile> file;
       // Passing the entry says that the name is known to exist and is to be replaced; a null
       // entry, as used further down, says that the lookup found the name free.
       return drive.Create(ROOT_DIRECTORY, entry.name, &entry, 0, &file);
     }},
};

// A name looked up, then swapped for a link out of the drive before it is used, as another user
// of the directory could: the use resolves the name again beneath the drive and is refused.
TEST_F(HostDrive, ANameSwappedForALinkOutAfterItsLookupLeadsNowhereOutside) {
  TempDrive elsewhere;
  elsewhere.Put("VICTIM", "outside");
  const fs::path victim = elsewhere.Path() / "VICTIM";
  const auto swap = [&](const char* name) {
    // A link cannot be made at a name that is taken, so the file goes first; for the free name
    // $$temp$$.$$$ this does nothing.
    fs::remove(root_ / name);
    fs::create_symlink(victim, root_ / name);
  };
  for (const EntryUse& use : ENTRY_USES) {
    SCOPED_TRACE(use.what);
    DriveEntry entry;
    // Every round needs a new file and a new entry, since the round before left a link at the
    // name.
    ASSERT_NO_FATAL_FAILURE(PutFreshBoot(&entry));
    swap("MSDOS.SYS");
    EXPECT_EQ(DosError(use.use(*c_, entry), DosRequest::NAME), DOS_ACCESS_DENIED);
  }
  DriveEntry entry;
  ASSERT_NO_FATAL_FAILURE(PutFreshBoot(&entry));
  swap("MSDOS.SYS");
  EXPECT_EQ(c_->Delete(ROOT_DIRECTORY, entry), 0) << "the link goes, not what it leads to";
  // The Drive layer answers with a plain errno. The name has to be free at this point, so that the
  // link appears between the lookup and the creation.
  ASSERT_EQ(c_->Find(ROOT_DIRECTORY, "$$temp$$.$$$", &entry), ENOENT);
  swap("$$temp$$.$$$");
  std::unique_ptr<DriveFile> file;
  EXPECT_EQ(DosError(c_->Create(ROOT_DIRECTORY, "$$temp$$.$$$", nullptr, 0, &file),
                     DosRequest::NAME),
            DOS_ACCESS_DENIED)
      << "a new name is made here, never through a link";
  EXPECT_EQ(elsewhere.Get("VICTIM"), "outside");
  // One of the uses asked for the read-only attribute, so the victim's write permission is checked
  // along with its contents.
  EXPECT_EQ(fs::status(victim).permissions() & fs::perms::owner_write, fs::perms::owner_write);
}

// A FIFO put in the file's place after its lookup is never opened as the file: no open waits
// for a writer (SIGALRM ends a run that hangs), and nothing but a regular file is read.
TEST_F(HostDrive, ANameSwappedForAFifoAfterItsLookupIsRefusedWithoutWaiting) {
  for (const EntryUse& use : ENTRY_USES) {
    SCOPED_TRACE(use.what);
    DriveEntry entry;
    ASSERT_NO_FATAL_FAILURE(PutFreshBoot(&entry));
    fs::remove(root_ / "MSDOS.SYS");
    ASSERT_EQ(mkfifo((root_ / "MSDOS.SYS").c_str(), 0644), 0);
    // The alarm spans just the call that might block, and is cancelled before the checks so that
    // it cannot end a later test.
    alarm(10);
    const int error = use.use(*c_, entry);
    alarm(0);
    EXPECT_EQ(DosError(error, DosRequest::NAME), DOS_ACCESS_DENIED);
  }
  // The FIFO of the last round is still there, so a plain open by path meets it too and is denied.
  EXPECT_EQ(ReadBack("c:\\msdos.sys"), "error 5");
}

TEST_F(HostDrive, AFileCreatedOverALinkReplacesWhatItLeadsTo) {
  fs::create_directory(root_ / "DOS");
  drive_.Put("DOS/REAL.SYS", "old");
  fs::create_symlink("DOS/REAL.SYS", root_ / "LINK.SYS");
  uint16_t handle, done;
  ASSERT_EQ(files_.Create("c:\\link.sys", 0, &handle), 0);
  EXPECT_EQ(drive_.Names().size(), 3u) << "staged in the root, where the next task clears it";
  ASSERT_EQ(files_.Write(handle, "new", 3, &done), 0);
  ASSERT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(ReadBack("c:\\dos\\real.sys"), "new");
  EXPECT_TRUE(fs::is_symlink(root_ / "LINK.SYS"));
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "DOS"), {}), 1);
}

// Links are held to the drive beneath its root, but the root may itself be reached through one.
// ReadBack goes by the real directory, which shows that the write arrived there.
TEST_F(HostDrive, DriveCItselfMayBeALink) {
  drive_.Put("MSDOS.SYS", "boot");
  const fs::path link = root_.string() + "-link";
  fs::create_directory_symlink(root_, link);
  const std::unique_ptr<DirectoryDrive> c_through_link = DirectoryDriveAt(link);
  DosFiles through_link{*c_through_link};
  uint16_t handle, done;
  ASSERT_EQ(through_link.Create("c:\\msdos.sys", 0, &handle), 0);
  ASSERT_EQ(through_link.Write(handle, "new", 3, &done), 0);
  ASSERT_EQ(through_link.Close(handle), 0);
  EXPECT_EQ(ReadBack("c:\\msdos.sys"), "new");
  // The link stands beside the temporary directory, not in it, so it is removed here; its target
  // stays.
  fs::remove(link);
}

// A file is found when the mask covers its hidden, system and directory bits; read-only and
// archive do not count. MSDOS.SYS has 27, so mask 02 misses it for want of the system bit 04,
// while 06 finds it. A plain name that fails gives "file not found", a pattern "no more files".
// Names come back in upper case and cut to twelve characters, the length of an 8.3 name with its
// dot: averyveryverylongname.txt becomes AVERYVERYVER.
TEST_F(HostDrive, FindFirstHonoursNamesPatternsAndTheMask) {
  drive_.Put("MSDOS.SYS", "123456789", 0x27);
  drive_.Put("README", "");
  drive_.Put("autoexec.bat", "");
  drive_.Put("hidden.txt", "", 0x02);
  drive_.Put("averyveryverylongname.txt", "");
  fs::create_directory(root_ / "dir");
  const struct {
    const char* path;
    uint16_t mask;
    uint16_t status;
    const char* name;
    uint8_t attributes;
  } finds[] = {
      {"c:\\msdos.sys", 0x00, DOS_FILE_NOT_FOUND, "", 0},
      {"c:\\msdos.sys", ATTR_HIDDEN, DOS_FILE_NOT_FOUND, "", 0},
      {"c:\\msdos.sys", ATTR_HIDDEN | ATTR_SYSTEM, 0, "MSDOS.SYS", 0x27},
      {"c:\\msdos.sys", 0x3F, 0, "MSDOS.SYS", 0x27},
      {"c:\\readme", 0x00, 0, "README", 0x00},
      {"c:\\dir", 0x00, DOS_FILE_NOT_FOUND, "", 0},
      {"c:\\DIR", ATTR_DIRECTORY, 0, "DIR", ATTR_DIRECTORY},
      {"c:\\missing", 0x3F, DOS_FILE_NOT_FOUND, "", 0},
      {"c:\\nodir\\*.*", 0x3F, DOS_PATH_NOT_FOUND, "", 0},
      {"c:\\*.BAT", 0x00, 0, "AUTOEXEC.BAT", 0x00},
      {"c:\\*.*", 0x00, 0, "README", 0x00},
      {"c:\\*.*", 0x3F, 0, "MSDOS.SYS", 0x27},
      {"c:\\msdos.sy?", 0x06, 0, "MSDOS.SYS", 0x27},
      {"c:\\h?dden.*", 0x00, DOS_NO_MORE_FILES, "", 0},
      {"c:\\h?dden.*", ATTR_HIDDEN, 0, "HIDDEN.TXT", ATTR_HIDDEN},
      {"c:\\*.xyz", 0x3F, DOS_NO_MORE_FILES, "", 0},
      {"c:\\avery*", 0x00, 0, "AVERYVERYVER", 0x00},
  };
  for (const auto& find : finds) {
    FoundFile found;
    EXPECT_EQ(files_.FindFirst(find.path, find.mask, &found), find.status) << find.path;
    // After a failure there is no found file to compare, so the name and attributes in those rows
    // are fillers.
    if (find.status != 0) continue;
    EXPECT_STREQ(found.name, find.name) << find.path;
    EXPECT_EQ(found.attributes, find.attributes) << find.path;
  }
}

TEST_F(HostDrive, FindFirstGivesSizeAndDosTime) {
  drive_.Put("MSDOS.SYS", "123456789");
  struct tm when {};
  when.tm_year = 2001 - 1900, when.tm_mon = 1, when.tm_mday = 3;  // 3 February 2001
  // With tm_isdst at -1, mktime works out summer time itself, so the file's time is 04:05:06 in
  // the local zone wherever the test runs.
  when.tm_hour = 4, when.tm_min = 5, when.tm_sec = 6, when.tm_isdst = -1;
  const struct timespec times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (root_ / "MSDOS.SYS").c_str(), times, 0), 0);
  FoundFile found;
  ASSERT_EQ(files_.FindFirst("c:\\msdos.sys", 0, &found), 0);
  EXPECT_EQ(found.size, 9u);
  // DOS keeps seconds in steps of two, so 6 seconds are stored as 3, below the minutes at bit 5
  // and the hours at bit 11.
  EXPECT_EQ(found.time, 4 << 11 | 5 << 5 | 3);
  // Years count from 1980, so 2001 is stored as 21; unlike tm_mon, the month counts from 1.
  EXPECT_EQ(found.date, (2001 - 1980) << 9 | 2 << 5 | 3);
}

// A question mark at the end of a part may also match nothing: A?.TXT takes A.TXT and AB.TXT, but
// not ABC.TXT. A name without a dot has an empty extension, which * matches and W?0 does not. In
// X.Y.Z the extension is Z, after the last dot.
TEST(DosPattern, StarsAndQuestionMarksMatchAsOnDos) {
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"MSDOS.SYS", "*.SYS", true},   {"msdos.sys", "MSDOS.SY?", true},
      {"README", "*.*", true},        {"README", "READ*.*", true},
      {"README", "*", true},          {"A.TXT", "A?.TXT", true},
      {"AB.TXT", "A?.TXT", true},     {"ABC.TXT", "A?.TXT", false},
      {"X.SYS", "*.BAT", false},      {"X.Y.Z", "*.Z", true},
      {"MSDOS.W40", "MSDOS.*", true}, {"MSDOS", "MSDOS.W?0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
  }
}

}  // namespace
