// What a power cut can leave on a disk image: a clean switch is traced (every write to the image
// with its bytes, and every sync), and each state the disk may hold after a cut is built from
// the image as it was: the writes before the last sync done, then any subset of the writes since
// (applied in their order, so that of two writes to one sector either may be the one that
// stayed), or those before one write done and that write torn at a sector boundary, either part
// kept. Each distinct state is checked as a kill is: the boot file old or new and whole, every
// other file as it was, fsck.fat finding at most what a stopped task leaves, and the next run
// completing the switch. The states in which the FAT copies differ are counted: in them the next
// run heals the copies by the note the interrupted change left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/image/fat_change_note.h"
#include "host/image/fat_geometry.h"
#include "host/image/little_endian.h"
#include "tests/image_disk.h"
#include "tests/image_nothing_lost.h"
#include "tests/process.h"

namespace {

constexpr uint64_t DISK_SECTOR = 512;  // where a write may be torn
// At most this many states of one epoch (the writes between two syncs) are built; more are
// sampled, the same ones each run.
constexpr size_t MOST_STATES_PER_EPOCH = 64;
// At most this many distinct states are checked for one image; more are sampled likewise.
constexpr size_t MOST_STATES_CHECKED = 160;

struct Write {
  uint64_t offset;
  std::string bytes;
};

// The image's writes, in order, each epoch ending at a sync (the last at the run's end).
using Epochs = std::vector<std::vector<Write>>;

// A state: the writes to make over the image as it was, in order.
using State = std::vector<Write>;

std::string HexBytes(const std::string& line) {
  // " | 00010  71 72 73 ...  qrs... |": the offset, two blanks, then up to 16 bytes in hex.
  const size_t from = line.find("  ", 3);
  std::string bytes;
  if (from == std::string::npos) return bytes;
  const std::string hex = line.substr(from + 2, 16 * 3 + 1);
  for (size_t i = 0; i + 1 < hex.size(); ++i) {
    if (hex[i] == ' ') continue;
    if (!std::isxdigit(static_cast<unsigned char>(hex[i])) ||
        !std::isxdigit(static_cast<unsigned char>(hex[i + 1]))) {
      break;
    }
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    ++i;
  }
  return bytes;
}

// A run of build/tolverin under strace that ends with the exit code given, its writes and syncs
// of the image read back.
Epochs TracedWrites(const TempImage& image, int exit_code) {
  std::map<std::string, std::string> settings = ImageRunSettings(image);
  settings["TRACED_PROGRAM"] = TOLVERIN_BINARY;
  settings["TRACE_LOG"] = (image.Folder() / "trace").string();
  settings["TRACE_DATA"] = "1";
  const RunResult run = RunProcess(IMAGE_TRACED_RUN, settings);
  EXPECT_EQ(run.exit_code, exit_code) << run.err;
  Epochs epochs(1);
  std::ifstream trace(image.Folder() / "trace");
  Write* dumping = nullptr;
  std::vector<uint64_t> lengths;  // what each write says it wrote
  for (std::string line; std::getline(trace, line);) {
    if (line.starts_with(" | ")) {
      if (dumping) dumping->bytes += HexBytes(line);
      continue;
    }
    dumping = nullptr;
    if (line.find("<" + image.Setting() + ">") == std::string::npos) continue;
    if (line.starts_with("fdatasync(") || line.starts_with("fsync(")) {
      epochs.emplace_back();
    } else if (line.starts_with("pwrite64(")) {
      // pwrite64(3</path>, "..."..., 512, 1049600) = 512
      const size_t args_end = line.rfind(')');
      const size_t last_comma = line.rfind(',', args_end);
      const uint64_t offset = std::stoull(line.substr(last_comma + 1, args_end - last_comma - 1));
      epochs.back().push_back({offset, ""});
      dumping = &epochs.back().back();
      lengths.push_back(std::stoull(line.substr(line.rfind('=') + 1)));
    }
  }
  std::vector<uint64_t> dumped;
  for (const std::vector<Write>& epoch : epochs) {
    for (const Write& write : epoch) dumped.push_back(write.bytes.size());
  }
  EXPECT_EQ(dumped, lengths) << "the trace's dumps do not hold every byte written";
  return epochs;
}

// Every state a cut within the epoch may leave, over the writes before it (done is their list).
void EpochStates(const State& done, const std::vector<Write>& epoch, std::mt19937& random,
                 std::vector<State>* states) {
  const size_t count = epoch.size();
  std::vector<uint64_t> subsets;
  if (count < 20 && (uint64_t{1} << count) <= MOST_STATES_PER_EPOCH) {
    for (uint64_t subset = 0; subset < (uint64_t{1} << count); ++subset) subsets.push_back(subset);
  } else {
    // Every prefix (a kill's states), then random subsets of the rest.
    for (size_t n = 0; n <= count && n < 64; ++n) subsets.push_back((uint64_t{1} << n) - 1);
    std::uniform_int_distribution<uint64_t> any;
    const uint64_t mask = count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    while (subsets.size() < MOST_STATES_PER_EPOCH) subsets.push_back(any(random) & mask);
  }
  for (const uint64_t subset : subsets) {
    State state = done;
    for (size_t i = 0; i < count && i < 64; ++i) {
      if (subset >> i & 1) state.push_back(epoch[i]);
    }
    states->push_back(std::move(state));
  }
  // One write torn: those before it done, a part of it on either side of a sector boundary.
  for (size_t i = 0; i < count; ++i) {
    const Write& write = epoch[i];
    const uint64_t sectors = write.bytes.size() / DISK_SECTOR;
    std::set<uint64_t> tears;
    for (const uint64_t at : {uint64_t{1}, sectors / 2, sectors - 1}) {
      if (at > 0 && at < sectors) tears.insert(at);
    }
    for (const uint64_t at : tears) {
      const size_t split = at * DISK_SECTOR;
      State front = done, back = done;
      front.insert(front.end(), epoch.begin(), epoch.begin() + i);
      back.insert(back.end(), epoch.begin(), epoch.begin() + i);
      front.push_back({write.offset, write.bytes.substr(0, split)});
      back.push_back({write.offset + split, write.bytes.substr(split)});
      states->push_back(std::move(front));
      states->push_back(std::move(back));
    }
  }
}

std::vector<State> CutStates(const Epochs& epochs) {
  std::mt19937 random(14);
  std::vector<State> states;
  State done;
  for (const std::vector<Write>& epoch : epochs) {
    EpochStates(done, epoch, random, &states);
    done.insert(done.end(), epoch.begin(), epoch.end());
  }
  return states;
}

// What a state leaves in the sectors the run writes, hashed: states that leave the same bytes are
// one state.
size_t StateKey(const std::map<uint64_t, std::string>& fresh_sectors, const State& state) {
  std::map<uint64_t, std::string> sectors = fresh_sectors;
  for (const Write& write : state) {
    for (uint64_t at = 0; at < write.bytes.size(); at += DISK_SECTOR) {
      sectors[write.offset + at] = write.bytes.substr(at, DISK_SECTOR);
    }
  }
  std::string all;
  for (const auto& [offset, bytes] : sectors) all += bytes;
  return std::hash<std::string>{}(all);
}

std::map<uint64_t, std::string> SectorsAsTheyWere(const std::filesystem::path& fresh,
                                                  const Epochs& epochs) {
  std::map<uint64_t, std::string> sectors;
  std::ifstream in(fresh, std::ios::binary);
  for (const std::vector<Write>& epoch : epochs) {
    for (const Write& write : epoch) {
      for (uint64_t at = 0; at < write.bytes.size(); at += DISK_SECTOR) {
        std::string bytes(DISK_SECTOR, '\0');
        in.clear();
        in.seekg(static_cast<std::streamoff>(write.offset + at));
        in.read(bytes.data(), DISK_SECTOR);
        sectors[write.offset + at] = bytes;
      }
    }
  }
  return sectors;
}

void Apply(const TempImage& image, const State& state) {
  const int fd = open(image.Path().c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  for (const Write& write : state) {
    ASSERT_EQ(pwrite(fd, write.bytes.data(), write.bytes.size(), static_cast<off_t>(write.offset)),
              static_cast<ssize_t>(write.bytes.size()));
  }
  close(fd);
}

bool CopiesDiffer(const TempImage& image) {
  const Names problems = image.Problems();
  return std::find(problems.begin(), problems.end(), "FATs differ but appear to be intact.") !=
         problems.end();
}

struct CutImage {
  ImageKind kind;
  Beside beside;
  const char* name;
  // A full fixed root has no room for the temporary file: that run fails with 31, writing
  // nothing, and so does every one after it.
  bool fixed_and_full = false;
  // The traced run starts from a FAT16 change an earlier run left stopped, which it heals first.
  bool change_left = false;
};

// A change stopped after its note and the first copy's write: the first free cluster taken in
// the first copy alone, the note in the second copy's last sector.
void LeaveAStoppedChange(const TempImage& image) {
  std::fstream disk(image.Path(), std::ios::in | std::ios::out | std::ios::binary);
  const auto at = [&](uint64_t offset) { return static_cast<std::streamoff>(image.VolumeOffset() + offset); };
  uint8_t boot[BOOT_SECTOR_BYTES];
  disk.seekg(at(0)).read(reinterpret_cast<char*>(boot), sizeof boot);
  FatGeometry g;
  ASSERT_EQ(ReadFatGeometry(boot, std::filesystem::file_size(image.Path()) - image.VolumeOffset(), &g), "");
  ASSERT_EQ(g.type, FatType::FAT16);
  std::string fat(uint64_t{g.fat_sectors} * g.sector_bytes, '\0');
  disk.seekg(at(uint64_t{g.FatStart(0)} * g.sector_bytes)).read(fat.data(), static_cast<std::streamsize>(fat.size()));
  uint32_t taken = 2;
  while (Le16(reinterpret_cast<const uint8_t*>(&fat[taken * 2])) != 0) ++taken;
  disk.seekp(at(uint64_t{g.FatStart(0)} * g.sector_bytes + taken * 2)).write("\xFF\xFF", 2);
  uint8_t note[NOTE_BYTES];
  const uint32_t sector = taken * 2 / g.sector_bytes;
  PutNote({sector, sector}, note);
  disk.seekp(at(uint64_t{g.FatStart(1) + g.fat_sectors} * g.sector_bytes - NOTE_BYTES))
      .write(reinterpret_cast<const char*>(note), NOTE_BYTES);
}

void PrintTo(const CutImage& image, std::ostream* out) { *out << image.name; }

const char* Besides(Beside beside) {
  switch (beside) {
    case Beside::FULL_ROOT: return " with a full root";
    case Beside::FAT_ENDS: return " with free clusters at the FAT's ends";
    default: return "";
  }
}

class ImagePowerCut : public testing::TestWithParam<CutImage> {};

TEST_P(ImagePowerCut, EveryStateACutLeavesKeepsEveryFileAndTheNextRunSwitches) {
  const auto started = std::chrono::steady_clock::now();
  const BootContents boot = BootFileFor(GetParam().beside);
  TempImage image(GetParam().kind);
  image.Put(BootName, boot.before, 0x27);
  const Bystanders bystanders = PutBeside(image, GetParam().beside);
  if (GetParam().change_left) {
    LeaveAStoppedChange(image);
    ASSERT_TRUE(CopiesDiffer(image));
  }
  const std::filesystem::path fresh = image.Folder() / "fresh.img";
  image.CopyTo(fresh);
  const Epochs epochs = TracedWrites(image, GetParam().fixed_and_full ? 31 : 0);
  size_t writes = 0;
  for (const std::vector<Write>& epoch : epochs) writes += epoch.size();
  if (GetParam().fixed_and_full) {
    EXPECT_EQ(writes, 0u);
    EXPECT_EQ(Command({"cmp", "-s", fresh.string(), image.Path().string()}).status, 0);
    EXPECT_TRUE(BystandersIntact(image, bystanders));
    std::printf("power cut on a %s with a full root: nothing written, no state to check\n",
                KindName(GetParam().kind));
    return;
  }

  const std::vector<State> states = CutStates(epochs);
  const std::map<uint64_t, std::string> fresh_sectors = SectorsAsTheyWere(fresh, epochs);
  std::set<size_t> seen;
  std::vector<const State*> distinct;
  for (const State& state : states) {
    if (seen.insert(StateKey(fresh_sectors, state)).second) distinct.push_back(&state);
  }
  std::vector<const State*> checked = distinct;
  if (checked.size() > MOST_STATES_CHECKED) {
    std::mt19937 random(14);
    std::shuffle(checked.begin(), checked.end(), random);
    checked.resize(MOST_STATES_CHECKED);
  }
  size_t differing = 0;
  for (size_t i = 0; i < checked.size(); ++i) {
    SCOPED_TRACE("state " + std::to_string(i) + " of " + std::to_string(checked.size()));
    image.RestoreFrom(fresh);
    Apply(image, *checked[i]);
    EXPECT_TRUE(OldOrNew(image, boot));
    EXPECT_TRUE(BystandersIntact(image, bystanders));
    EXPECT_TRUE(Consistent(image, true));
    differing += CopiesDiffer(image);
    EXPECT_TRUE(NextRunCompletes(image, boot, bystanders));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("power cut on a %s%s: %zu writes in %zu epochs, %zu states, %zu distinct, %zu "
              "checked (%zu with FAT copies differing), %.1f s\n",
              KindName(GetParam().kind), Besides(GetParam().beside), writes,
              epochs.size(), states.size(), distinct.size(), checked.size(), differing, seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Images, ImagePowerCut,
    testing::Values(CutImage{ImageKind::FLOPPY_FAT12, Beside::OTHER_FILE, "Fat12"},
                    CutImage{ImageKind::FLOPPY_FAT12, Beside::FULL_ROOT, "Fat12FullRoot", true},
                    CutImage{ImageKind::DISK_FAT16, Beside::OTHER_FILE, "Fat16"},
                    CutImage{ImageKind::DISK_FAT16, Beside::FULL_ROOT, "Fat16FullRoot", true},
                    CutImage{ImageKind::DISK_FAT32, Beside::OTHER_FILE, "Fat32"},
                    CutImage{ImageKind::DISK_FAT32, Beside::FULL_ROOT, "Fat32FullRoot"},
                    CutImage{ImageKind::VOLUME_FAT32_4K_CLUSTERS, Beside::FULL_ROOT,
                             "Fat32FullRootOf4KiBClusters"},
                    CutImage{ImageKind::VOLUME_FAT32_4K, Beside::FULL_ROOT, "Fat32FullRootOf4KiBSectors"},
                    // A change of the FAT's first and last sectors at once.
                    CutImage{ImageKind::FAT16_SMALL_CLUSTERS, Beside::FAT_ENDS, "Fat16FatEnds"},
                    // FATs with no room behind their entries.
                    CutImage{ImageKind::FULL_FAT12, Beside::FAT_ENDS, "FullFat12"},
                    CutImage{ImageKind::FULL_FAT12_ONE_SECTOR, Beside::OTHER_FILE, "FullFat12OneSector"},
                    CutImage{ImageKind::FULL_FAT16, Beside::FAT_ENDS, "FullFat16"},
                    CutImage{ImageKind::FULL_FAT32, Beside::FAT_ENDS, "FullFat32"},
                    CutImage{ImageKind::FULL_FAT32, Beside::FULL_ROOT, "FullFat32FullRoot"},
                    // A run that heals a stopped change before its own.
                    CutImage{ImageKind::FULL_FAT16, Beside::OTHER_FILE, "FullFat16ChangeLeft", false, true},
                    // An entry taken at the end marker moves it into the next sector.
                    CutImage{ImageKind::DISK_FAT16, Beside::STALE_ENTRIES, "Fat16StaleEntries"},
                    // No note: the directory's writes and the FAT's are ordered by syncs alone.
                    CutImage{ImageKind::FAT16_ONE_FAT, Beside::OTHER_FILE, "Fat16OneFat"}),
    [](const testing::TestParamInfo<CutImage>& info) { return info.param.name; });

}  // namespace
