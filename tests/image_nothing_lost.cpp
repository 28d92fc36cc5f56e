/*
 * Prepares disk images for runs of the program and judges what a run, finished or stopped, left on
 * them. PutBeside fills the image and returns the bytes of the files it put there, and BootFileFor
 * gives the boot file for the same case. OldOrNew, Consistent and BystandersIntact only look at
 * the image as it stands. NextRunCompletes runs the program on it again and so changes it: what a
 * stop left must be judged before that call.
 */
#include "tests/image_nothing_lost.h"

#include <strings.h>

#include <algorithm>

#include "tests/process.h"
#include "tests/run_support.h"

std::map<std::string, std::string> ImageRunSettings(const TempImage& image) {
  return {{"TOLVERIN_DRIVE_C", image.Setting()}, {"TOLVERIN_ANSWERS", "no,ok"}};
}

Bystanders PutBeside(TempImage& image, Beside beside) {
  switch (beside) {
    case Beside::NOTHING: return {};
    case Beside::OTHER_FILE: {
      std::string other;
      // Each line carries its own number, so a piece lost, repeated or moved changes the bytes.
      // The last line may take the text a little past 20000.
      for (int i = 0; other.size() < 20000; ++i) other += "OTHER line " + std::to_string(i) + "\r\n";
      image.Put("OTHER.TXT", other);
      return {{"OTHER.TXT", other}};
    }
    case Beside::FULL_ROOT: return image.FillRoot();
    case Beside::FAT_ENDS: return image.FillButFirstAndLastFatSector();
    case Beside::STALE_ENTRIES: return image.LeaveStaleEntriesPastTheEnd();
  }
  return {};
}

BootContents BootFileFor(Beside beside) {
  return beside == Beside::FAT_ENDS ? LargeBootFile(1500) : SmallBootFile();
}

testing::AssertionResult OldOrNew(const TempImage& image, const BootContents& boot) {
  const std::string now = image.Get(BootName);
  // The whole contents must match one side: a mix of the two, or a part of either, fails.
  if (now == boot.before || now == boot.after) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the boot file is neither old nor new: " << now.size()
                                     << " bytes";
}

testing::AssertionResult Consistent(const TempImage& image, bool after_a_stop) {
  const Names problems = image.Problems();
  if (LostClustersAtMost(problems, after_a_stop)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "fsck.fat: " << testing::PrintToString(problems);
}

testing::AssertionResult BystandersIntact(const TempImage& image, const Bystanders& bystanders) {
  if (bystanders.empty()) return testing::AssertionSuccess();
  Bystanders found = image.Files();
  // mcopy names a file by its short name, in the case the entry says.
  std::erase_if(found, [](const auto& file) {
    // OldOrNew judges the boot file, and a stop may leave the temporary one. Kept in, either would
    // be told as having appeared.
    return strcasecmp(file.first.c_str(), BootName.c_str()) == 0 ||
           strcasecmp(file.first.c_str(), TempName.c_str()) == 0;
  });
  if (found == bystanders) return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure();
  // A renamed file is told twice: its old name as gone here, its new one as appeared below.
  for (const auto& [name, bytes] : bystanders) {
    if (!found.contains(name)) failure << name << " is gone; ";
    else if (found[name] != bytes) failure << name << " changed; ";
  }
  for (const auto& [name, bytes] : found) {
    if (!bystanders.contains(name)) failure << name << " appeared; ";
  }
  return failure;
}

testing::AssertionResult NextRunCompletes(const TempImage& image, const BootContents& boot,
                                          const Bystanders& bystanders) {
  const RunResult run = RunProcess(TOLVERIN_BINARY, ImageRunSettings(image));
  if (run.exit_code != 0) {
    return testing::AssertionFailure() << "the next run ended with " << run.exit_code << ": "
                                       << run.err;
  }
  Names expected{BootName};
  for (const auto& [name, bytes] : bystanders) expected.push_back(name);
  // The lists are compared in order, and the boot file's name was put first whatever its place.
  std::sort(expected.begin(), expected.end());
  if (image.Names() != expected) {
    return testing::AssertionFailure() << "left: " << testing::PrintToString(image.Names());
  }
  if (image.Get(BootName) != boot.after) return testing::AssertionFailure() << "not switched";
  // Read-only 0x01, hidden 0x02, system 0x04 and archive 0x20 together.
  if (image.Attributes(BootName) != 0x27) return testing::AssertionFailure() << "attributes";
  if (testing::AssertionResult kept = BystandersIntact(image, bystanders); !kept) return kept;
  return Consistent(image, false);
}

