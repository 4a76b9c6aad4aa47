/*
 * Serves files, clock, messages, code page and installer memory from one HostPlatform object, with
 * the registry as a member beside it. Setters store state that the service calls read later:
 * setToday decides what localDate writes, and setTempDir what tempPath gives. Texts are kept as
 * host texts and converted to the core's characters on the way out, while showMessage converts the
 * other way and records the box. systemServices hands out the services of the single instance
 * behind hostPlatform.
 */
#include "platform/host/host_platform.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <errno.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/ansi_code_page.h"
#include "platform/host/calendar.h"
#include "platform/host/host_files.h"
#include "platform/utf8.h"
#include "platform/host/host_text.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

constexpr uint32_t kMessageStyle = 0x30;  // MB_OK | MB_ICONEXCLAMATION

// Copies text into buffer, cut to size - 1 characters.
void copyCut(const CoreString& text, Char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  // One place is kept for the terminator: size 9 takes at most 8 characters. The return above for
  // size 0 keeps size - 1 from wrapping.
  size_t length = text.size() < size - 1 ? text.size() : size - 1;
  copyChars(buffer, text.data(), length);
  buffer[length] = 0;
}

std::string executablePath() {
  char path[4096];
  // readlink writes no terminator and cuts a long target silently, so the text is built from the
  // returned length, at most 4095 bytes. A failure gives an empty path.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  return std::string(path, static_cast<size_t>(length));
}

}  // namespace

HostPlatform::HostPlatform() = default;

SystemServices HostPlatform::services() {
  return {*this, registry_, *this, *this, *this, *this};
}

void HostPlatform::setTempDir(const std::string& directory) {
  tempDir_ = directory;
  if (!tempDir_.empty() && tempDir_.back() != '/') tempDir_ += '/';
  tempDirSet_ = true;
}

const std::string& HostPlatform::tempDir() {
  // The environment is read and the folder made only while no directory is set; the setTempDir
  // call at the end sets the flag, so later calls return the stored text.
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

void HostPlatform::setToday(const std::string& stamp) {
  todaySet_ = true;
  // A text that is no date is stored as empty while todaySet_ stays true, so localDate gives an
  // empty text instead of falling back to the real clock.
  today_ = isDateStamp(stamp) ? stamp : std::string();
}

void HostPlatform::clearToday() {
  todaySet_ = false;
  today_.clear();
}

void HostPlatform::setDownloadStallSeconds(long seconds) {
  stallSeconds_ = seconds;
}

void* HostPlatform::allocEntry(size_t size) {
  // Each requested failure is used up by one call and leaves entriesAllocated_ unchanged.
  if (failAllocations_ > 0) {
    --failAllocations_;
    return nullptr;
  }
  void* entry = calloc(1, size);
  if (entry) ++entriesAllocated_;
  return entry;
}

void HostPlatform::freeEntry(void* entry) {
  if (!entry) return;
  free(entry);
  ++entriesFreed_;
}

size_t HostPlatform::tempPath(Char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  const CoreString directory = coreText(tempDir());
  // Compared with size - 1 because the copy below includes the terminator. Too small a buffer gets
  // an empty text and 0, the same answer as having no directory.
  if (directory.empty() || directory.size() > size - 1) {
    buffer[0] = 0;
    return 0;
  }
  copyChars(buffer, directory.c_str(), directory.size() + 1);
  return directory.size();
}

bool HostPlatform::randomNumber(uint32_t* number) {
  if (!randomNumbers_.empty()) {
    *number = randomNumbers_.front();
    randomNumbers_.erase(randomNumbers_.begin());
    return true;
  }
  return getrandom(number, sizeof *number, 0) ==
         static_cast<ssize_t>(sizeof *number);
}

// mkdir makes a new folder or fails, and follows no link in the last name.
FolderCreation HostPlatform::createFolder(const Char* path) {
  if (mkdir(hostPath(path).c_str(), 0700) == 0) return FolderCreation::Created;
  return errno == EEXIST ? FolderCreation::NameTaken : FolderCreation::Failed;
}

void HostPlatform::removeFolder(const Char* path) {
  if (path) rmdir(hostPath(path).c_str());
}

void HostPlatform::deleteFile(const Char* path) {
  if (path) unlink(hostPath(path).c_str());
}

void HostPlatform::localDate(Char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  // Emptied first, so that each early return below, for a small buffer or a failed clock call,
  // leaves a terminated empty text.
  buffer[0] = 0;
  // A date cut to fit would be another number: none at all, as on Windows.
  if (size < 9) return;
  if (todaySet_) {
    copyCut(coreText(today_), buffer, size);
    return;
  }
  time_t now = time(nullptr);
  struct tm local;
  if (now == static_cast<time_t>(-1) || !localtime_r(&now, &local)) return;
  char stamp[32];
  // Month and day are padded with zeros, so a four-digit year gives eight characters, which with
  // the terminator are the 9 that the size check asks for.
  if (strftime(stamp, sizeof stamp, "%Y%m%d", &local) == 0) return;
  copyCut(coreText(stamp), buffer, size);
}

void HostPlatform::showMessage(const Char* text) {
  // The caption is cut to 259 characters of the flavour.
  CoreString caption = coreText(executablePath());
  // Cut while still in the core's characters, before hostText: in the Unicode flavours the limit
  // counts UTF-16 units, not the UTF-8 bytes that are recorded.
  if (caption.size() > kTextLimit) caption.resize(kTextLimit);
  messages_.push_back(
      RecordedMessage{hostText(text), hostText(caption.c_str()), kMessageStyle});
}

bool HostPlatform::isReadable(const void* address, size_t) {
  return address != nullptr;
}

size_t HostPlatform::utf8ToWide(const unsigned char* utf8, size_t size,
                                uint16_t* out) {
  return decodeUtf8(utf8, size, out);
}

#if defined(QUORVEN_UNICODE)
size_t HostPlatform::ansiToWide(const char* ansi, size_t size, uint16_t* out) {
  return ansiToUtf16(ansi, size, out);
}
#else
// Windows-1252, the host's ANSI code page, has no double-byte characters.
bool HostPlatform::isLeadByte(unsigned char) { return false; }

size_t HostPlatform::wideToAnsi(const uint16_t* wide, size_t count, char* out,
                                size_t outSize) {
  // One byte a unit in Windows-1252.
  if (count > outSize) return 0;
  // Reached only when the whole text fits: 5 units with an outSize of 4 have already given 0, with
  // nothing written.
  return utf16ToAnsi(wide, count, out, outSize);
}
#endif

HostPlatform& hostPlatform() {
  // Made on the first call, so code that runs during static initialisation can use it too.
  static HostPlatform instance;
  return instance;
}

const SystemServices& systemServices() {
  static const SystemServices services = hostPlatform().services();
  return services;
}

#if defined(QUORVEN_UNICODE)
std::string hostPath(const Char* windowsPath) {
  // The converted text is a const char*, which selects the overload below, where the separators
  // are handled.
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
