/*
 * Builds throwaway FAT disk images with command-line tools, then fills, reads, damages and checks
 * them for tests. Almost all work ends in Command, which forks a child and collects its exit
 * status and output; Mtools adds the image and its partition offset, and MustRun turns a failing
 * status into an exception. The constructor must come first, since it sets the folder, image path
 * and offset that the other methods share. The Fill and stale-entry methods read the boot sector
 * directly to work out which FAT or directory sector an entry falls in.
 */
#include "tests/image_disk.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// In bytes, 1,048,576. It has to agree with the sector 2048 given to sfdisk and mkfs.fat in the
// constructor, and Problems needs it to be a whole number of MiB.
constexpr uint64_t PARTITION_START = 2048 * 512;

std::string ToUnix(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// Where a tool is: on PATH, else where Debian puts the disk tools (sfdisk, mkfs.fat, fsck.fat),
// /usr/sbin and /sbin, which are not on an ordinary user's PATH. A name with a slash is a path.
std::string ToolPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = getenv("PATH");
  std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin";
  std::istringstream split(dirs);
  for (std::string dir; std::getline(split, dir, ':');) {
    // An empty PATH element means the current directory. Directories are ruled out in the next
    // test because X_OK holds for a searchable directory too.
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return candidate;
  }
  // Nothing was found: the bare name goes back to the caller. execv does no PATH search, so
  // Command then reports status 127 unless the current directory holds such a program.
  return name;
}

// Runs a command that has to succeed; a nonzero status, -1 for a killed child included, throws
// with the tool's output. With input, the shell gets the text as $0 and the tool with its
// arguments as "$@", so neither is parsed as shell code. The pipeline's status is that of its last
// command, the tool.
void MustRun(const std::vector<std::string>& argv, const std::string& input = "") {
  CommandResult result;
  if (input.empty()) {
    result = Command(argv);
  } else {
    // sfdisk reads its script from standard input.
    std::vector<std::string> piped = {"sh", "-c", "printf '%s\\n' \"$0\" | \"$@\"", input,
                                      ToolPath(argv[0])};
    // The first element is left out because its resolved path is already in the list: the shell's
    // own search would miss /usr/sbin for an ordinary user.
    piped.insert(piped.end(), argv.begin() + 1, argv.end());
    result = Command(piped);
  }
  if (result.status != 0) throw std::runtime_error(argv[0] + " failed: " + result.out);
}

}  // namespace

const char* KindName(ImageKind kind) {
  switch (kind) {
    case ImageKind::FLOPPY_FAT12: return "FAT12 floppy";
    case ImageKind::DISK_FAT16: return "FAT16 disk";
    case ImageKind::DISK_FAT32: return "FAT32 disk";
    case ImageKind::VOLUME_FAT32_4K: return "FAT32 volume of 4 KiB sectors";
    case ImageKind::VOLUME_FAT32_4K_CLUSTERS: return "FAT32 volume of 4 KiB clusters";
    case ImageKind::FULL_FAT12: return "FAT12 volume whose FAT its entries fill";
    case ImageKind::FULL_FAT12_ONE_SECTOR: return "FAT12 volume of one FAT sector its entries fill";
    case ImageKind::FULL_FAT16: return "FAT16 volume whose FAT its entries fill";
    case ImageKind::FULL_FAT32: return "FAT32 volume whose FAT its entries fill";
    case ImageKind::FAT16_SMALL_CLUSTERS: return "FAT16 volume of 512-byte clusters";
    case ImageKind::FAT16_ONE_FAT: return "FAT16 volume of one FAT copy";
    case ImageKind::FAT32_LONG_FAT: return "FAT32 volume of a 4,615-sector FAT";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

// The tool's path is resolved before the fork, while the child still sees the name as given in its
// argv[0]. An empty argv throws from at().
CommandResult Command(const std::vector<std::string>& argv) {
  const std::string tool = ToolPath(argv.at(0));
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    // Once both standard streams are duplicates of the write end, the child needs neither original
    // descriptor.
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    std::vector<char*> args;
    // execv wants non-const pointers. They point into argv's strings, which stay alive until the
    // program is replaced.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Set after the fork, so only the child's environment changes. It tells mtools to skip its
    // plausibility checks on the volume.
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    execv(tool.c_str(), args.data());
    // Reached only when execv fails. _exit leaves out the exit handlers and stdio buffers copied
    // from the parent, which would otherwise run or be flushed twice.
    _exit(127);
  }
  // The parent's write end has to be closed before reading: while it is open, read never reports
  // the end of the output.
  close(pipe_fds[1]);
  CommandResult result{-1, ""};
  char buffer[65536];
  // The output is drained before waitpid. In the other order, a child that writes more than the
  // pipe holds would block while the parent waits for it to exit.
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, n);
  close(pipe_fds[0]);
  int status;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string ConvertImage(const fs::path& from, const fs::path& to,
                         const std::vector<std::string>& options) {
  std::vector<std::string> argv = {"qemu-img", "convert"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(from.string());
  argv.push_back(to.string());
  const CommandResult converted = Command(argv);
  return converted.status == 0 ? "" : converted.out;
}

TempImage::TempImage(ImageKind kind) {
  std::string pattern = (fs::temp_directory_path() / "tolverin-image-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  folder_ = pattern;
  image_ = folder_ / "disk.img";
  const std::string image = image_.string();
  switch (kind) {
    case ImageKind::FLOPPY_FAT12:
      // With -C, mkfs.fat creates the file itself, and the last argument is the size in KiB.
      MustRun({"mkfs.fat", "-C", "-F", "12", image, "1440"});
      break;
    case ImageKind::VOLUME_FAT32_4K:
      MustRun({"mkfs.fat", "-C", "-S", "4096", "-F", "32", image, "300000"});
      break;
    case ImageKind::VOLUME_FAT32_4K_CLUSTERS:
      // 278,528 KiB is 69,632 clusters of 4 KiB. Taking off the reserved sectors and the FATs
      // still leaves more than the 65,524 at which FAT16 ends.
      MustRun({"mkfs.fat", "-C", "-s", "8", "-F", "32", image, "278528"});
      break;
    case ImageKind::FULL_FAT12:
      // Four FAT sectors are 2048 bytes, room for 1365 entries of 12 bits: the two reserved ones
      // and 1363 clusters. Another size or cluster size would move the end of the entries away
      // from the end of the FAT.
      MustRun({"mkfs.fat", "-C", "-F", "12", "-s", "2", image, "1384"});
      break;
    case ImageKind::FULL_FAT12_ONE_SECTOR:
      MustRun({"mkfs.fat", "-C", "-F", "12", "-s", "4", image, "696"});
      break;
    case ImageKind::FULL_FAT16:
      // 17 FAT sectors hold 4352 entries of 16 bits. The volume uses 4351 of them, two reserved
      // and 4349 clusters, which leaves the 2 spare bytes.
      MustRun({"mkfs.fat", "-C", "-F", "16", "-s", "1", image, "2208"});
      break;
    case ImageKind::FULL_FAT32:
      MustRun({"mkfs.fat", "-C", "-F", "32", "-s", "1", image, "34400"});
      break;
    case ImageKind::FAT16_SMALL_CLUSTERS:
      MustRun({"mkfs.fat", "-C", "-F", "16", "-s", "1", image, "19456"});
      break;
    case ImageKind::FAT16_ONE_FAT:
      MustRun({"mkfs.fat", "-C", "-F", "16", "-s", "1", "-f", "1", image, "19456"});
      break;
    case ImageKind::FAT32_LONG_FAT:
      MustRun({"mkfs.fat", "-C", "-F", "32", "-s", "1", image, "300000"});
      break;
    case ImageKind::DISK_FAT16:
    case ImageKind::DISK_FAT32: {
      const bool fat32 = kind == ImageKind::DISK_FAT32;
      std::ofstream(image_).close();
      // resize_file needs an existing file, hence the empty one made just before. Growing it this
      // way writes no data, and the added bytes read as zeros.
      fs::resize_file(image_, (fat32 ? 48 : 32) << 20);
      MustRun({"sfdisk", "-q", image}, fat32 ? "start=2048, type=c, bootable"
                                             : "start=2048, type=6, bootable");
      // No -C here: the file exists already and holds the partition table, which --offset, counted
      // in sectors, leaves in front of the volume.
      std::vector<std::string> mkfs = {"mkfs.fat", "--offset", "2048", "-F", fat32 ? "32" : "16"};
      // The 47 MiB behind the offset are 96,256 sectors. One sector per cluster keeps the count
      // above 65,524, while two would give at most 48,128 clusters, too few for FAT32.
      if (fat32) mkfs.insert(mkfs.end(), {"-s", "1"});
      mkfs.push_back(image);
      MustRun(mkfs);
      offset_ = PARTITION_START;
      break;
    }
  }
}

TempImage::~TempImage() {
  // The overload that takes an error code is used so that a failed removal does not throw out of
  // the destructor.
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

// SUB\X.BIN becomes ::SUB/X.BIN, and an empty name becomes ::, the root. The drive :: is the image
// that Mtools passes with -i.
std::string TempImage::Drive(const std::string& name) const {
  return "::" + ToUnix(name);
}

// For a partitioned disk the image argument ends in @@1048576, the byte where the volume starts; a
// bare volume has no suffix. The status is left for the caller to judge.
CommandResult TempImage::Mtools(const std::string& command, std::vector<std::string> arguments) const {
  std::vector<std::string> argv = {command, "-i",
                                   image_.string() + (offset_ ? "@@" + std::to_string(offset_) : "")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return Command(argv);
}

void TempImage::Put(const std::string& name, const std::string& contents,
                    std::optional<uint16_t> attributes) {
  const fs::path local = folder_ / "put";
  std::ofstream(local, std::ios::binary) << contents;
  // -o overwrites an existing file without asking. The local copy is removed before the status is
  // tested, so a throw leaves no scratch file behind.
  CommandResult copied = Mtools("mcopy", {"-o", local.string(), Drive(name)});
  fs::remove(local);
  if (copied.status != 0) throw std::runtime_error("mcopy: " + copied.out);
  if (!attributes) return;
  std::vector<std::string> flags;
  // Each of the four bits is set or cleared explicitly, so what mcopy chose does not linger: 0x27
  // gives +r +h +s +a, and 0x07 gives +r +h +s -a.
  flags.push_back(*attributes & 0x01 ? "+r" : "-r");
  flags.push_back(*attributes & 0x02 ? "+h" : "-h");
  flags.push_back(*attributes & 0x04 ? "+s" : "-s");
  flags.push_back(*attributes & 0x20 ? "+a" : "-a");
  flags.push_back(Drive(name));
  if (Mtools("mattrib", flags).status != 0) throw std::runtime_error("mattrib " + name);
}

void TempImage::MakeFolder(const std::string& name) {
  if (Mtools("mmd", {Drive(name)}).status != 0) throw std::runtime_error("mmd " + name);
}

void TempImage::Remove(const std::string& name) {
  if (Mtools("mdel", {Drive(name)}).status != 0) throw std::runtime_error("mdel " + name);
}

std::string TempImage::Get(const std::string& name) const {
  const CommandResult read = Mtools("mcopy", {Drive(name), "-"});
  // A failed read comes back as text rather than an exception, so a test that compares contents
  // fails with the reason in its message.
  if (read.status != 0) return "<" + name + " cannot be read: " + read.out + ">";
  return read.out;
}

bool TempImage::Has(const std::string& name) const {
  return Mtools("mdir", {"-a", "-b", Drive(name)}).status == 0;
}

uint16_t TempImage::Attributes(const std::string& name) const {
  // "  A  SHR     ::/msdos.sys": the archive bit, then system, hidden and read-only.
  const CommandResult shown = Mtools("mattrib", {Drive(name)});
  // 0xFFFF cannot be mistaken for a real result, as the four bits below add up to 0x27 at most.
  // The size test also guards the index 7.
  if (shown.status != 0 || shown.out.size() < 8) return 0xFFFF;
  uint16_t attributes = 0;
  if (shown.out[2] == 'A') attributes |= 0x20;
  if (shown.out[5] == 'S') attributes |= 0x04;
  if (shown.out[6] == 'H') attributes |= 0x02;
  if (shown.out[7] == 'R') attributes |= 0x01;
  return attributes;
}

// Files and folders are both listed, and a listing that fails gives an empty vector.
std::vector<std::string> TempImage::Names(const std::string& folder) const {
  const CommandResult listed = Mtools("mdir", {"-a", "-b", Drive(folder.empty() ? "" : folder)});
  std::vector<std::string> names;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("::/")) continue;
    // Folders are printed with a closing slash. Without dropping it, ::/SUB/DEEP/ would give an
    // empty name instead of DEEP.
    if (line.ends_with("/")) line.pop_back();
    names.push_back(line.substr(line.find_last_of('/') + 1));
  }
  std::sort(names.begin(), names.end());
  return names;
}

uint64_t TempImage::FreeBytes() const {
  // "                  1 456 640 bytes free": the number with its blanks between groups.
  std::istringstream lines(Mtools("mdir", {"-a", Drive()}).out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("bytes free") == std::string::npos) continue;
    std::string digits;
    // Only the text before the words is scanned, so "1 456 640 bytes free" gives 1456640.
    for (const char c : line.substr(0, line.find("bytes free"))) {
      if (c >= '0' && c <= '9') digits += c;
    }
    return std::stoull(digits);
  }
  throw std::runtime_error("mdir gives no free space");
}

std::string TempImage::Listing(const std::string& folder) const {
  std::istringstream lines(Mtools("mdir", {"-a", Drive(folder)}).out);
  std::string listing;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("bytes free") == std::string::npos) listing += line + "\n";
  }
  return listing;
}

std::map<std::string, std::string> TempImage::Files() const {
  const fs::path out = folder_ / "files";
  // Anything left from an earlier call is cleared first, or it would be reported as a file of the
  // image.
  fs::remove_all(out);
  fs::create_directory(out);
  Mtools("mcopy", {"-n", "-b", Drive("*"), out.string() + "/"});
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& file : fs::directory_iterator(out)) {
    std::ifstream in(file.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[file.path().filename().string()] = bytes.str();
  }
  fs::remove_all(out);
  return files;
}

std::map<std::string, std::string> TempImage::FillRoot() {
  uint8_t boot[64] = {};
  std::ifstream(image_, std::ios::binary).seekg(static_cast<std::streamoff>(offset_))
      .read(reinterpret_cast<char*>(boot), sizeof boot);
  // Boot sector fields are little-endian: bytes 00 02 at offset 11 make 512. Offset 13 holds the
  // sectors per cluster and offset 17 the fixed root's entry count, which is 0 on FAT32.
  const uint32_t sector_bytes = boot[11] | boot[12] << 8;
  const uint32_t cluster_bytes = sector_bytes * boot[13];
  const uint32_t fixed_entries = boot[17] | boot[18] << 8;
  const bool fat12 = std::string(reinterpret_cast<char*>(boot + 54), 5) == "FAT12";
  // FAT entries a FAT sector holds: 12, 16 or 32 bits each.
  const uint32_t per_fat_sector = fat12 ? sector_bytes * 2 / 3 : fixed_entries ? sector_bytes / 2
                                                                                : sector_bytes / 4;
  std::map<std::string, std::string> files;
  std::string big;
  // The file covers at least one cluster more than a FAT sector has entries. For FAT12 with
  // 512-byte sectors and clusters that is 341 + 1 clusters, or 175,104 bytes, so its chain must
  // reach past one FAT sector.
  for (uint32_t i = 0; big.size() < size_t{per_fat_sector + 1} * cluster_bytes; ++i) {
    big += "BIG.BIN line " + std::to_string(i) + "\r\n";
  }
  files["BIG.BIN"] = big;
  Put("BIG.BIN", big);
  // Names are counted here, but entries are what fill a directory. The two agree only while every
  // name takes a single entry, as 8.3 names do.
  const size_t used = Names().size();
  const size_t per_cluster = cluster_bytes / 32;
  const size_t room =
      fixed_entries ? fixed_entries - used : (per_cluster - used % per_cluster) % per_cluster;
  const fs::path local = folder_ / "fill";
  fs::create_directory(local);
  // The small files go over in one mcopy run instead of a Put, and so a process or more, for each.
  std::vector<std::string> argv = {"mcopy", "-i",
                                   image_.string() + (offset_ ? "@@" + std::to_string(offset_) : "")};
  for (size_t i = 1; i <= room; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "FILL%04zu.TXT", i);
    files[name] = std::string("small file ") + name + "\r\n";
    std::ofstream(local / name, std::ios::binary) << files[name];
    argv.push_back((local / name).string());
  }
  argv.push_back("::/");
  // With no room left, the list would hold a target and no source.
  if (room > 0) MustRun(argv);
  fs::remove_all(local);
  return files;
}

std::map<std::string, std::string> TempImage::FillButFirstAndLastFatSector() {
  uint8_t boot[64] = {};
  std::ifstream(image_, std::ios::binary).seekg(static_cast<std::streamoff>(offset_))
      .read(reinterpret_cast<char*>(boot), sizeof boot);
  const uint64_t sector_bytes = boot[11] | boot[12] << 8;
  const uint64_t cluster_bytes = sector_bytes * boot[13];
  const uint64_t reserved = boot[14] | boot[15] << 8;
  const uint64_t fats = boot[16];
  const uint64_t root_entries = boot[17] | boot[18] << 8;
  const uint64_t total16 = boot[19] | boot[20] << 8;
  // The 16-bit total is 0 when the count is in the 32-bit field. The top byte is widened before
  // its shift, as an int could overflow into the sign.
  const uint64_t total = total16 ? total16 : boot[32] | boot[33] << 8 | boot[34] << 16 | uint64_t{boot[35]} << 24;
  const uint64_t fat16_sectors = boot[22] | boot[23] << 8;
  const uint64_t fat_sectors =
      fat16_sectors ? fat16_sectors : boot[36] | boot[37] << 8 | boot[38] << 16 | uint64_t{boot[39]} << 24;
  // The root is rounded up to whole sectors: 512 entries of 32 bytes take 32. On FAT32 the entry
  // count is 0, so this term vanishes.
  const uint64_t data = reserved + fats * fat_sectors + (root_entries * 32 + sector_bytes - 1) / sector_bytes;
  const uint64_t clusters = (total - data) / boot[13];
  // Bytes of FAT per two entries: 3 (FAT12), 4 (FAT16) or 8 (FAT32).
  const uint64_t pair_bytes = clusters < 4085 ? 3 : clusters < 65525 ? 4 : 8;
  // Entries 0 and 1 belong to no cluster but take up space. The added 1 rounds a half byte up:
  // 1365 FAT12 entries are 2047.5 bytes, so 2048.
  const uint64_t used_bytes = ((clusters + 2) * pair_bytes + 1) / 2;
  const uint64_t last_sector_start = (used_bytes - 1) / sector_bytes * sector_bytes;
  // The first cluster whose entry starts in the FAT's last sector.
  const uint64_t first_at_end = (last_sector_start * 2 + pair_bytes - 1) / pair_bytes;
  const uint64_t at_end = clusters + 2 - first_at_end;
  const uint64_t free_clusters = FreeBytes() / cluster_bytes;
  std::map<std::string, std::string> files;
  // Nothing can be filled, and the unsigned subtraction below would wrap. This happens when the
  // FAT is a single sector: with 339 clusters, first_at_end is 0 and at_end is 341, more than can
  // be free.
  if (free_clusters <= at_end + 1) return files;
  // Holds one cluster while FILL.BIN is written, and is removed afterwards to leave the gap near
  // the start. Its cluster is the 1 in the size below.
  Put("HOLE.TMP", "the first free cluster");
  std::string fill;
  // With 4000 clusters free and 255 entries in the last sector, this is 3744 clusters. The text
  // overshoots by part of a line, so resize cuts it to whole clusters.
  const uint64_t fill_bytes = (free_clusters - 1 - at_end) * cluster_bytes;
  for (uint64_t i = 0; fill.size() < fill_bytes; ++i) fill += "FILL.BIN line " + std::to_string(i) + "\r\n";
  fill.resize(fill_bytes);
  Put("FILL.BIN", fill);
  Remove("HOLE.TMP");
  files["FILL.BIN"] = fill;
  return files;
}

std::map<std::string, std::string> TempImage::LeaveStaleEntriesPastTheEnd() {
  uint8_t boot[64] = {};
  std::ifstream(image_, std::ios::binary).seekg(static_cast<std::streamoff>(offset_))
      .read(reinterpret_cast<char*>(boot), sizeof boot);
  const uint64_t sector_bytes = boot[11] | boot[12] << 8;
  const uint64_t reserved = boot[14] | boot[15] << 8;
  const uint64_t fat_sectors = boot[22] | boot[23] << 8;
  if ((boot[17] | boot[18] << 8) == 0) throw std::runtime_error("no fixed root");
  const uint64_t root = offset_ + (reserved + boot[16] * fat_sectors) * sector_bytes;
  const size_t per_sector = sector_bytes / 32;
  std::map<std::string, std::string> files;
  // The names are read again each round, so those already there count too. With 512-byte sectors,
  // 16 entries each, the loop stops at 15 names.
  for (size_t i = 1; Names().size() + 1 < per_sector; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "FILE%02zu.TXT", i);
    files[name] = std::string("file ") + name + "\r\n";
    Put(name, files[name]);
  }
  // Opened for both reading and writing, which keeps the image's contents; an output stream alone
  // would truncate it.
  std::fstream disk(image_, std::ios::in | std::ios::out | std::ios::binary);
  char entry[32] = {};
  disk.seekg(static_cast<std::streamoff>(root + (per_sector - 1) * 32)).read(entry, 32);
  // A first byte of 0 marks the directory's end, and readers stop there. The entries written below
  // stay hidden only while this one is in place.
  if (entry[0] != 0) throw std::runtime_error("the root's first sector holds no end marker last");
  for (int i = 1; i <= 3; ++i) {
    char stale[32] = {};
    std::snprintf(stale, sizeof stale, "STALE%d  TXT", i);
    // Set after the name, not before: the 11 characters of the name put snprintf's closing zero in
    // this very byte. The size and first cluster stay 0, an empty file.
    stale[11] = 0x20;
    disk.seekp(static_cast<std::streamoff>(root + (per_sector - 1 + i) * 32)).write(stale, 32);
  }
  return files;
}

std::string TempImage::Bytes() const {
  std::ifstream in(image_, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Writes the file out whole, zeros included, and so suits small images; CopyTo and RestoreFrom
// keep the holes.
void TempImage::Restore(const std::string& bytes) const {
  std::ofstream(image_, std::ios::binary | std::ios::trunc) << bytes;
}

void TempImage::CopyTo(const fs::path& copy) const {
  MustRun({"cp", "--sparse=always", image_.string(), copy.string()});
}

void TempImage::RestoreFrom(const fs::path& copy) const {
  MustRun({"cp", "--sparse=always", copy.string(), image_.string()});
}

std::vector<std::string> TempImage::Problems() const {
  // fsck.fat reads a volume from the start of its file: the partition is copied out first.
  fs::path volume = image_;
  if (offset_ != 0) {
    volume = folder_ / "volume";
    // dd skips whole blocks of 1 MiB, so the offset is turned into a count: 1,048,576 >> 20 is 1.
    MustRun({"dd", "if=" + image_.string(), "of=" + volume.string(), "bs=1M",
             "skip=" + std::to_string(offset_ >> 20), "status=none"});
  }
  const CommandResult checked = Command({"fsck.fat", "-n", volume.string()});
  if (offset_ != 0) fs::remove(volume);
  std::vector<std::string> problems;
  std::istringstream lines(checked.out);
  for (std::string line; std::getline(lines, line);) {
    // The usual lines are blank ones, the version banner, the closing remark and the summary,
    // which starts with the path of the file checked. That path is the copy's for a partitioned
    // disk.
    const bool usual = line.empty() || line.starts_with("fsck.fat ") ||
                       line == "Leaving filesystem unchanged." ||
                       line.starts_with(volume.string() + ":");
    if (!usual) problems.push_back(line);
  }
  // Status 1 means that errors were found, and the lines kept above name them. A higher one means
  // the check itself did not work, which might leave no line.
  if (checked.status > 1) problems.push_back("fsck.fat exit status " + std::to_string(checked.status));
  return problems;
}

bool LostClustersAtMost(const std::vector<std::string>& problems, bool after_a_stop) {
  static const std::regex lost(R"(Reclaimed (\d+) unused clusters? \(\d+ bytes\)\.)");
  // fsck.fat counts the clusters it reclaims as free, which FSInfo rightly does not.
  static const std::regex count(R"(Free cluster summary wrong \((\d+) vs\. really (\d+)\))");
  long reclaimed = 0;
  for (size_t i = 0; i < problems.size(); ++i) {
    const std::string& line = problems[i];
    std::smatch found;
    if (std::regex_match(line, found, lost)) {
      reclaimed += std::stol(found[1]);
      continue;
    }
    // The count is accepted only if the reclaimed clusters explain the difference. After
    // "Reclaimed 3 unused clusters", 100 against 103 passes and 100 against 104 does not. The
    // reclaim lines have to come first, since the sum is built up in order.
    if (std::regex_match(line, found, count) &&
        std::stol(found[2]) - std::stol(found[1]) == reclaimed) {
      // The remark that follows belongs to the accepted line and would otherwise be rejected as
      // unknown.
      if (i + 1 < problems.size() && problems[i + 1] == "  Auto-correcting.") ++i;
      continue;
    }
    if (after_a_stop && (line == "FATs differ but appear to be intact." ||
                         line == "  Using first FAT." ||
                         line.starts_with("Free cluster summary uninitialized"))) {
      continue;
    }
    // One line of another kind is enough to fail, while an empty list passes.
    return false;
  }
  return true;
}
