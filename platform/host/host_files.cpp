/*
 * Reads a regular file through one descriptor, in pieces of at most 64 KiB and under a size limit.
 * readWholeFile calls readRegularFile, which collects the pieces that readRegularFileInPieces
 * hands to its callback; the type and size are checked on the open descriptor before the first
 * read.
 */
#include "platform/host/host_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(_WIN32)
#include <windows.h>

#include <string>
#endif

QUORVEN_BEGIN_NAMESPACE

namespace {

#if defined(_WIN32)
// The Windows helpers of the tests (tests/wine) and the tool read .reg files
// too; names are UTF-8, opened through their UTF-16 form, so that names
// beyond the code page open.
constexpr int kOpenFlags = O_RDONLY | O_BINARY;

int openFile(const std::string& path) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, path.data(),
                                       static_cast<int>(path.size()), nullptr, 0);
  // An empty path converts to size 0 and is reported as a missing file, so errno is set here as a
  // failed open would set it.
  if (size <= 0) {
    errno = ENOENT;
    return -1;
  }
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                      &wide[0], size);
  return _wopen(wide.c_str(), kOpenFlags);
}
#else
// O_NONBLOCK: the open of a FIFO would otherwise wait for a writer.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// O_NOCTTY keeps a terminal at this path from becoming the controlling one, and O_CLOEXEC keeps
// the descriptor out of programs started by exec.
int openFile(const std::string& path) { return open(path.c_str(), kOpenFlags); }
#endif

}  // namespace

FileRead readRegularFileInPieces(
    const std::string& path,
    const std::function<bool(const char* piece, size_t size)>& take,
    size_t limit) {
  int file = openFile(path);
  if (file < 0) return FileRead::NotOpened;
  struct stat info;
  FileRead result = FileRead::Done;
  if (fstat(file, &info) != 0) {
    result = FileRead::Failed;
  } else if (!S_ISREG(info.st_mode)) {
    result = FileRead::NotRegular;
  } else if (static_cast<uintmax_t>(info.st_size) > limit) {
    result = FileRead::TooLarge;
  } else if (take) {
    char piece[65536];
    size_t total = 0;
    for (;;) {
      auto got = read(file, piece, sizeof piece);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        result = FileRead::Failed;
        break;
      }
      if (got == 0) break;
      // The file may grow after fstat.
      if (static_cast<size_t>(got) > limit - total) {
        result = FileRead::TooLarge;
        break;
      }
      total += static_cast<size_t>(got);
      if (!take(piece, static_cast<size_t>(got))) break;
    }
  }
  // close may change errno, and a caller that gets Failed may want the error of the fstat or read.
  int saved = errno;
  close(file);
  errno = saved;
  return result;
}

FileRead readRegularFile(const std::string& path, std::string* bytes,
                         size_t limit) {
  if (bytes) bytes->clear();
  // Left empty when bytes is null, which makes the reader skip its loop: the file is then only
  // opened and checked.
  std::function<bool(const char*, size_t)> append;
  if (bytes) {
    append = [bytes](const char* piece, size_t size) {
      bytes->append(piece, size);
      return true;
    };
  }
  FileRead result = readRegularFileInPieces(path, append, limit);
  // Pieces appended before a failure or an overrun are dropped, so the caller never sees part of a
  // file.
  if (result != FileRead::Done && bytes) bytes->clear();
  return result;
}

bool readWholeFile(const std::string& path, std::string* bytes, size_t limit) {
  return readRegularFile(path, bytes, limit) == FileRead::Done;
}

QUORVEN_END_NAMESPACE
