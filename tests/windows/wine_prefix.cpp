/*
 * Gives each WinePrefix object its own throwaway Wine prefix under /tmp, runs programs in it and
 * cleans it up at the end. Commands meant for the prefix's user pass through AsUser, while those
 * that prepare files go through RootShell as the tests' own user. A run points C: at the given
 * drive, hands that drive over if a user is set, then starts wine and reads back the transcript.
 * HandTo, PutWineboot and SetVersion change state kept for later runs, so they come before the run
 * they should affect.
 */
#include "tests/windows/wine_prefix.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "host/dos_files/dos_files.h"
#include "tests/drive_c.h"
#include "tests/process.h"

namespace fs = std::filesystem;

namespace {

// Keeps spaces and wildcards literal to the shell; the path itself must hold no apostrophe.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The shell command's exit status, run as the tests' own user.
int RootShell(const std::string& command) {
  // Never goes through AsUser, so it can still change owners after HandTo.
  return RunProcess("/bin/sh", {}, {"-c", command}).exit_code;
}

}  // namespace

int WinePrefix::Shell(const std::map<std::string, std::string>& environment,
                      const std::string& command) const {
  std::vector<std::string> line = AsUser({"/bin/sh", "-c", command});
  const std::string binary = line.front();
  line.erase(line.begin());
  return RunProcess(binary, environment, line).exit_code;
}

// With user nobody and group 65534, {"/bin/sh", "-c", X} becomes setpriv --reuid=nobody
// --regid=65534 --clear-groups /bin/sh -c X.
std::vector<std::string> WinePrefix::AsUser(std::vector<std::string> command) const {
  if (user_.empty()) return command;
  std::vector<std::string> line = {"/usr/bin/setpriv", "--reuid=" + user_,
                                   "--regid=" + std::to_string(group_), "--clear-groups"};
  line.insert(line.end(), command.begin(), command.end());
  return line;
}

std::string WhyNoWine() {
  if (!fs::exists(WINE_BINARY)) return "wine is not installed (packages wine, wine32)";
  if (!fs::exists(TOLVERIN_EXE)) return "tolverin.exe was not built (MinGW-w64 missing)";
  if (!fs::exists(fs::path(WINE_PREFIX) / "system.reg")) {
    return "the test run's Wine prefix " + std::string(WINE_PREFIX) + " was not made";
  }
  return "";
}

WinePrefix::WinePrefix() {
  // A writable array, since mkdtemp replaces the X's in place.
  char name[] = "/tmp/tolverin-wine-XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
  root_ = name;
  // Linked, not copied, but for the registry, which Wine rewrites; the rest it only reads.
  const std::string copy = "cp -al " + Quoted(fs::path(WINE_PREFIX) / ".") + " " + Quoted(root_) +
                           " && cp --remove-destination " + Quoted(WINE_PREFIX) + "/*.reg " +
                           Quoted(root_);
  // After cp -al each .reg is the same inode as the original, which plain cp refuses as the same
  // file; --remove-destination unlinks it first.
  if (RootShell(copy) != 0) throw std::runtime_error("cannot copy the Wine prefix");
}

WinePrefix::~WinePrefix() {
  // -k stops the server and -w waits until it is gone, so nothing still writes to the tree being
  // removed.
  Shell(Environment(), "'" WINESERVER_BINARY "' -k 2>/dev/null; '" WINESERVER_BINARY "' -w");
  std::error_code ignored;
  // Symbolic links are removed, not followed, so the drive behind C: keeps its files.
  fs::remove_all(root_, ignored);
}

std::map<std::string, std::string> WinePrefix::Environment() const {
  std::map<std::string, std::string> environment = {
      {"WINEPREFIX", root_.string()},
      {"WINEDEBUG", "-all"},
      {"WINEDLLOVERRIDES",
       wineboot_native_ ? "winemenubuilder.exe=d;wineboot.exe=n" : "winemenubuilder.exe=d"}};
  if (!user_.empty()) environment["HOME"] = root_.string();
  return environment;
}

void WinePrefix::HandTo(const std::string& user) {
  // user_ is still the old one here, so the server stopped is the one that user's runs started.
  Shell(Environment(), "'" WINESERVER_BINARY "' -k 2>/dev/null; '" WINESERVER_BINARY "' -w");
  // The tmpdir Debian's Wine notes in the prefix is root's; the user's own is made anew.
  std::error_code ignored;
  fs::remove(root_ / "wineserver", ignored);
  // Not recursive: the other files are hard links, and a new owner would show in the made prefix
  // too. The wildcard stays outside the quotes for the shell to expand.
  const std::string chown = "chown " + user + " " + Quoted(root_) + " " + Quoted(root_) +
                            "/*.reg " + Quoted(root_ / "dosdevices");
  if (RootShell(chown) != 0) throw std::runtime_error("cannot hand the Wine prefix to " + user);
  const passwd* entry = getpwnam(user.c_str());
  if (!entry) throw std::runtime_error("no user " + user);
  group_ = entry->pw_gid;
  user_ = user;
}

void WinePrefix::PutWineboot(const std::string& exe) {
  const fs::path wineboot = root_ / "drive_c" / "windows" / "system32" / "wineboot.exe";
  // The prefix's file is a link to the made prefix's: unlinked, never written.
  fs::remove(wineboot);
  if (!exe.empty()) fs::copy_file(exe, wineboot);
  // Set even when exe is empty: the override "n" then keeps Wine from falling back to its builtin
  // wineboot.
  wineboot_native_ = true;
}

void WinePrefix::SetVersion(const std::string& version) {
  // Wine's own tools need its C:, which a run may have left on a drive since removed.
  std::error_code ignored;
  const fs::path c = root_ / "dosdevices" / "c:";
  fs::remove(c, ignored);
  // Relative to dosdevices, so it means this prefix's own drive_c; the next Run points C: at its
  // drive again.
  fs::create_directory_symlink("../drive_c", c);
  const int status = Shell(Environment(), "'" WINE_BINARY "' reg add 'HKCU\\Software\\Wine' /v Version /d " +
                                              version + " /f >/dev/null 2>&1");
  if (status != 0) throw std::runtime_error("cannot set the Windows version " + version);
}

void WinePrefix::UseDrive(const TempDrive& drive) {
  std::error_code ignored;
  // A drive run on before keeps its link, as creating it twice would throw.
  if (!fs::exists(drive.Path() / "windows", ignored)) {
    fs::create_directory_symlink(root_ / "drive_c" / "windows", drive.Path() / "windows");
  }
  const fs::path c = root_ / "dosdevices" / "c:";
  fs::remove(c, ignored);
  fs::create_directory_symlink(drive.Path(), c);
}

RunRecord WinePrefix::Run(const TempDrive& drive, const std::string& answers,
                          std::map<std::string, std::string> settings,
                          const WineCommand& command) {
  UseDrive(drive);
  TempDrive logs;
  if (!user_.empty()) {
    // chown -R does not walk through the windows link that UseDrive made.
    RootShell("chown -R " + user_ + " " + Quoted(drive.Path()) + " " + Quoted(logs.Path()));
  }
  // try_emplace leaves names the caller has set, so settings win over the defaults.
  for (const auto& [name, value] : Environment()) settings.try_emplace(name, value);
  // Wine's drive Z: is the Linux root.
  settings.try_emplace("TOLVERIN_TRANSCRIPT", "Z:" + (logs.Path() / "transcript").string());
  settings.try_emplace("TOLVERIN_ANSWERS", answers);
  std::vector<std::string> line = command.before;
  line.push_back(WINE_BINARY);
  line.insert(line.end(), command.program.begin(), command.program.end());
  // setpriv goes outermost, so a program in before runs as the user too.
  line = AsUser(line);
  const std::string binary = line.front();
  line.erase(line.begin());
  RunResult result = RunProcess(binary, settings, line);
  return {result, logs.Has("transcript") ? logs.Lines("transcript") : Lines{}};
}

uint16_t WinePrefix::WineAttributes(const std::string& name) {
  // On the drive of the last run.
  std::vector<std::string> line = AsUser({WINE_BINARY, "attrib", "C:\\" + name});
  const std::string binary = line.front();
  line.erase(line.begin());
  RunResult result = RunProcess(binary, Environment(), line);
  // "A  SHR       C:\MSDOS.SYS": the letters before the path.
  const std::string letters = result.out.substr(0, result.out.find("C:"));
  // "A  SHR" gives 0x20 + 0x04 + 0x02 + 0x01 = 0x27.
  uint16_t attributes = 0;
  for (char c : letters) {
    if (c == 'R') attributes |= 0x01;
    if (c == 'H') attributes |= 0x02;
    if (c == 'S') attributes |= 0x04;
    if (c == 'A') attributes |= 0x20;
  }
  return attributes;
}

bool WinePrefix::EndsWithin(int seconds) {
  // timeout exits nonzero when the limit passes, which gives false; nothing is told to stop,
  // unlike in the destructor.
  return Shell(Environment(), "timeout " + std::to_string(seconds) + " '" WINESERVER_BINARY "' -w") == 0;
}

std::vector<std::string> NamesLeft(const TempDrive& drive) {
  std::vector<std::string> names;
  for (const std::string& name : drive.Names()) {
    if (name != "windows" && name != "users") names.push_back(name);
  }
  return names;
}

uint16_t LinuxAttributes(const TempDrive& drive, const std::string& name) {
  const std::unique_ptr<DirectoryDrive> c = DirectoryDriveAt(drive.Path());
  DosFiles files{*c};
  FoundFile found;
  // 0xFFFF marks a file not found; WineAttributes never exceeds 0x27, so the two cannot match by
  // accident.
  if (files.FindFirst(("c:\\" + name).c_str(), 0x3F, &found) != 0) return 0xFFFF;
  return found.attributes;
}
