#include "platform/host/host_file_service.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/host_text.h"

QUORVEN_BEGIN_NAMESPACE

void HostFiles::setTempDir(const std::string& directory) {
  tempDir_ = directory;
  if (!tempDir_.empty() && tempDir_.back() != '/') tempDir_ += '/';
  tempDirSet_ = true;
}

const std::string& HostFiles::tempDir() {
  if (!tempDirSet_) {
    const char* base = getenv("TMPDIR");
    std::string folder = base && base[0] ? base : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder != "/") folder += '/';
    folder += "quorven-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);  // an existing folder is fine
    setTempDir(folder);
  }
  return tempDir_;
}

void HostFiles::setDownloadStallSeconds(long seconds) {
  stallSeconds_ = seconds;
}

size_t HostFiles::tempPath(Char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  const CoreString directory = coreText(tempDir());
  if (directory.empty() || directory.size() > size - 1) {
    buffer[0] = 0;
    return 0;
  }
  copyChars(buffer, directory.c_str(), directory.size() + 1);
  return directory.size();
}

bool HostFiles::randomNumber(uint32_t* number) {
  if (!randomNumbers_.empty()) {
    *number = randomNumbers_.front();
    randomNumbers_.erase(randomNumbers_.begin());
    return true;
  }
  return getrandom(number, sizeof *number, 0) ==
         static_cast<ssize_t>(sizeof *number);
}

// mkdir makes a new folder or fails, and follows no link in the last name.
FolderCreation HostFiles::createFolder(const Char* path) {
  if (mkdir(hostPath(path).c_str(), 0700) == 0) return FolderCreation::Created;
  return errno == EEXIST ? FolderCreation::NameTaken : FolderCreation::Failed;
}

void HostFiles::removeFolder(const Char* path) {
  if (path) rmdir(hostPath(path).c_str());
}

void HostFiles::deleteFile(const Char* path) {
  if (path) unlink(hostPath(path).c_str());
}

#if defined(QUORVEN_UNICODE)
std::string hostPath(const Char* windowsPath) {
  return hostPath(hostText(windowsPath).c_str());
}
#endif

std::string hostPath(const char* windowsPath) {
  std::string path;
  for (const char* c = windowsPath; c && *c; ++c) {
    char next = *c == '\\' ? '/' : *c;
    // The checks join the temporary directory, which ends in a separator,
    // and "\\instpage.ini": one separator between them on the host.
    if (next == '/' && path.size() > 1 && path.back() == '/') continue;
    path += next;
  }
  return path;
}

QUORVEN_END_NAMESPACE
