// A temporary directory that plays drive C:, with DOS attributes kept as the host keeps them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class TempDrive {
 public:
  TempDrive();
  ~TempDrive();
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  const std::filesystem::path& Path() const { return root_; }
  std::string Setting() const { return root_.string(); }

  // A file with the given attributes: user.DOSATTRIB, and no write bits when read-only.
  void Put(const std::string& name, const std::string& contents,
           std::optional<uint16_t> attributes = std::nullopt);
  std::string Get(const std::string& name) const;
  bool Has(const std::string& name) const;
  // The attributes as the host reads them back: the extended attribute and the write bits.
  uint16_t Attributes(const std::string& name) const;
  std::vector<std::string> Names() const;  // sorted
  std::vector<std::string> Lines(const std::string& name) const;  // a text file's lines

 private:
  std::filesystem::path root_;
};
