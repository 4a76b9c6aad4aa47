#include "platform/host/host_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QUORVEN_BEGIN_NAMESPACE

namespace {

#if defined(_WIN32)
// The Windows helpers of the tests (tests/wine) read .reg files too.
constexpr int kOpenFlags = O_RDONLY | O_BINARY;
#else
// O_NONBLOCK: the open of a FIFO would otherwise wait for a writer.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
#endif

}  // namespace

FileRead readRegularFile(const std::string& path, std::string* bytes,
                         size_t limit) {
  if (bytes) bytes->clear();
  int file = open(path.c_str(), kOpenFlags);
  if (file < 0) return FileRead::NotOpened;
  struct stat info;
  FileRead result = FileRead::Done;
  if (fstat(file, &info) != 0) {
    result = FileRead::Failed;
  } else if (!S_ISREG(info.st_mode)) {
    result = FileRead::NotRegular;
  } else if (static_cast<uintmax_t>(info.st_size) > limit) {
    result = FileRead::TooLarge;
  } else if (bytes) {
    char chunk[65536];
    for (;;) {
      auto got = read(file, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        result = FileRead::Failed;
        break;
      }
      if (got == 0) break;
      if (static_cast<size_t>(got) > limit - bytes->size()) {
        result = FileRead::TooLarge;
        break;
      }
      bytes->append(chunk, static_cast<size_t>(got));
    }
  }
  int saved = errno;
  close(file);
  errno = saved;
  if (result != FileRead::Done && bytes) bytes->clear();
  return result;
}

bool readWholeFile(const std::string& path, std::string* bytes, size_t limit) {
  return readRegularFile(path, bytes, limit) == FileRead::Done;
}

QUORVEN_END_NAMESPACE
