// A folder of a test's own below /tmp, made empty and removed with all it
// holds when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace quorven {

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/quorven-test-XXXXXX";
    if (mkdtemp(pattern)) {
      path_ = pattern;
    } else {
      ADD_FAILURE() << "no temporary folder could be made";
    }
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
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
