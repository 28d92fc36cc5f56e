/*
 * Creates a fresh directory under the system's temporary path and removes it with the object. Put
 * stores a file's bytes, then its DOS attributes as hex text in an extended attribute, with
 * read-only also shown by the mode; Attributes joins the two again. Get returns the raw bytes, and
 * Lines is built on it.
 */
#include "tests/drive.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {
constexpr char AttributeName[] = "user.DOSATTRIB";
}

TempDrive::TempDrive() {
  std::string pattern = (fs::temp_directory_path() / "tolverin-drive-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's, so pattern must be a buffer it can change.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = pattern;
}

TempDrive::~TempDrive() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void TempDrive::Put(const std::string& name, const std::string& contents,
                    std::optional<uint16_t> attributes) {
  fs::path path = root_ / name;
  // Over a read-only file as root does it, for any user: made writable for the write and the
  // attribute, then given the mode it had.
  const bool existed = fs::is_regular_file(path);
  const fs::perms before = existed ? fs::status(path).permissions() : fs::perms::none;
  if (existed) fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  std::ofstream(path, std::ios::binary) << contents;
  if (attributes) {
    // Room for the longest form, 0xffff and its terminator.
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", *attributes);  // the host's own form
    if (setxattr(path.c_str(), AttributeName, text, std::char_traits<char>::length(text), 0) != 0)
      throw std::runtime_error("setxattr");
  }
  if (existed) fs::permissions(path, before);
  // Comes last, since the write and setxattr above need a writable file for an ordinary user.
  if (attributes && (*attributes & 0x01)) chmod(path.c_str(), 0444);
}

std::string TempDrive::Get(const std::string& name) const {
  std::ifstream in(root_ / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool TempDrive::Has(const std::string& name) const { return fs::exists(root_ / name); }

uint16_t TempDrive::Attributes(const std::string& name) const {
  fs::path path = root_ / name;
  char text[64] = {};
  ssize_t n = getxattr(path.c_str(), AttributeName, text, sizeof text - 1);
  // Base 16 accepts the 0x prefix, so the text "0x27" gives 0x27. A file without the attribute
  // counts as 0.
  uint16_t attributes = n > 0 ? static_cast<uint16_t>(std::strtoul(text, nullptr, 16)) : 0;
  struct stat st {};
  stat(path.c_str(), &st);
  // Read-only means no write bit for anyone, whatever the text says: mode 0444 adds 0x01.
  if ((st.st_mode & 0222) == 0) attributes |= 0x01;
  return attributes;
}

std::vector<std::string> TempDrive::Names() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(root_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> TempDrive::Lines(const std::string& name) const {
  std::vector<std::string> lines;
  std::istringstream in(Get(name));
  // Only \n ends a line, so one that ended in \r\n keeps its \r.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
