/*
 * Makes a uniquely named directory for a test, moves file bytes in and out of it unchanged, and
 * deletes it on destruction. The constructor fixes the path that every later call builds on. Names
 * are relative to it, so the snapshot can hand its own keys back to the reader.
 */
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace vestralo::test {

TempDir::TempDir() {
  // A name no other test has taken: create_directory says whether this one made it.
  std::random_device random;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / ("vestralo-" + std::to_string(random()));
    // False means the name already exists, so another is drawn; any other failure throws at once.
    if (std::filesystem::create_directory(candidate)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all);
      path_ = candidate.generic_string();
      return;
    }
  }
  throw std::runtime_error("no temporary directory could be made");
}

TempDir::~TempDir() {
  // Tests make files and directories read-only; the owner can still remove them once each is
  // writable again.
  std::error_code ignored;
  // The root comes first, since the walk below must be able to open it. The error_code overloads
  // matter here: an exception leaving a destructor would end the test program.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Changing permissions follows links, so without this test a link's target outside the
    // directory would be altered.
    if (!it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream file(*this / name, std::ios::binary | std::ios::trunc);
  file << bytes;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream file(*this / name, std::ios::binary);
  std::stringstream bytes;
  // A missing file and an empty one both give an empty string.
  bytes << file.rdbuf();
  return bytes.str();
}

std::map<std::string, std::string> TempDir::Snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
    // is_regular_file also follows links, hence the second test.
    if (entry.is_regular_file() && !entry.is_symlink()) {
      std::string relative = std::filesystem::relative(entry.path(), path_).generic_string();
      files[relative] = Read(relative);
    }
  }
  return files;
}

}  // namespace vestralo::test
