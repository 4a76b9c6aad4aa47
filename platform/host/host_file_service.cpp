/*
 * Turns the Windows-style paths that the checks compose into host file operations, and hands the
 * checks a temporary directory in their own text. tempPath takes the directory from tempDir,
 * converts it with windowsTempPath and keeps whether characters were lost; refuses later reads
 * that flag to explain a '?' in a path. createFolder, removeFolder and deleteFile ask refuses
 * first and map the path with hostPathFromCore after it, so a refused path never reaches the file
 * system.
 */
#include "platform/host/host_file_service.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/host/ansi_code_page.h"
#include "platform/host/host_text.h"

QUORVEN_BEGIN_NAMESPACE

void HostFiles::setTempDir(const std::string& directory) {
  tempDir_ = directory;
  if (!tempDir_.empty() && tempDir_.back() != '/') tempDir_ += '/';
  // Set for an empty text too, so that tempDir keeps "no directory" instead of making the default
  // one.
  tempDirSet_ = true;
  tempPathLossy_ = false;
}

const std::string& HostFiles::tempDir() {
  if (!tempDirSet_) {
    const char* base = getenv("TMPDIR");
    std::string folder = base && base[0] ? base : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // TMPDIR "/var/tmp//" and user id 1000 give "/var/tmp/quorven-1000", to which setTempDir adds
    // the closing separator; a base of "/" keeps its single slash.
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

CoreString windowsTempPath(const std::string& hostDirectory,
                           CodePage& codePage, bool* lossy) {
  if (lossy) *lossy = false;
  if (hostDirectory.empty()) return CoreString();
  // A unit for each byte is enough room: a four-byte UTF-8 sequence becomes two units, a shorter
  // one a single unit.
  std::vector<uint16_t> wide(hostDirectory.size());
  const size_t units = codePage.utf8ToWide(
      reinterpret_cast<const unsigned char*>(hostDirectory.data()),
      hostDirectory.size(), wide.data());
#if defined(QUORVEN_UNICODE)
  return CoreString(wide.begin(), wide.begin() + units);
#else
  // Three bytes a unit always fit.
  std::string ansi(3 * units, '\0');
  ansi.resize(codePage.wideToAnsi(wide.data(), units, &ansi[0], ansi.size()));
  // Every character of the code page has its host name, and malformed UTF-8
  // none: a directory that does not come back lost characters.
  if (lossy)
    *lossy = hostPathFromCore(ansi.c_str()) != hostPath(hostDirectory.c_str());
  return ansi;
#endif
}

size_t HostFiles::tempPath(Char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  const CoreString directory =
      windowsTempPath(tempDir(), codePage_, &tempPathLossy_);
  // The terminator needs room as well: 20 characters fit size 21 but not 20. A directory that does
  // not fit gives 0 and an empty text, never a cut path.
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

bool HostFiles::refuses(const Char* path) {
  const Char refused = refusedNameCharacter(path);
  if (refused == 0) return false;
  refusedCharacter_ = refused;
  refusal_ = refused == '?' && tempPathLossy_ ? PathRefusal::BeyondCodePage
                                              : PathRefusal::ReservedCharacter;
  return true;
}

// mkdir makes a new folder or fails, and follows no link in the last name.
FolderCreation HostFiles::createFolder(const Char* path) {
  if (!path || refuses(path)) return FolderCreation::Failed;
  if (mkdir(hostPathFromCore(path).c_str(), 0700) == 0)
    return FolderCreation::Created;
  return errno == EEXIST ? FolderCreation::NameTaken : FolderCreation::Failed;
}

void HostFiles::removeFolder(const Char* path) {
  if (path && !refuses(path)) rmdir(hostPathFromCore(path).c_str());
}

void HostFiles::deleteFile(const Char* path) {
  if (path && !refuses(path)) unlink(hostPathFromCore(path).c_str());
}

std::string hostPathFromCore(const Char* windowsPath) {
#if defined(QUORVEN_UNICODE)
  return hostPath(hostText(windowsPath).c_str());
#else
  std::u16string wide;
  // The cast to unsigned char keeps bytes from 0x80 up from turning negative where char is signed:
  // 0xE9 must be looked up as 233, not -23.
  for (const char* c = windowsPath; c && *c; ++c)
    wide += static_cast<char16_t>(ansiToUtf16(static_cast<unsigned char>(*c)));
  return hostPath(utf16ToUtf8(wide.data(), wide.size()).c_str());
#endif
}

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
