// A folder of a test's own below /tmp, made empty and removed with all it
// holds when the object goes.
#pragma once

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace quorven {

class TempFolder {
 public:
  // Throws when there can be none: GoogleTest fails the test before its
  // body, which would otherwise write below "/".
  TempFolder() {
    char pattern[] = "/tmp/quorven-test-XXXXXX";
    if (!mkdtemp(pattern))
      throw std::runtime_error(std::string("mkdtemp: ") + strerror(errno));
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Without a trailing "/".
  const std::string& path() const { return path_; }

  // Writes bytes into the file name (below the folder) and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  std::string path_;
};

}  // namespace quorven
