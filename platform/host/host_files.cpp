#include "platform/host/host_files.h"

#include <stdio.h>
#include <sys/stat.h>

QUORVEN_BEGIN_NAMESPACE

bool readWholeFile(const std::string& path, std::string* bytes, size_t limit) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  struct stat info;
  bool ok = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
  bytes->clear();
  if (ok) {
    char chunk[4096];
    size_t got = 0;
    while (ok && (got = fread(chunk, 1, sizeof chunk, file)) > 0) {
      ok = got <= limit - bytes->size();
      if (ok) bytes->append(chunk, got);
    }
    ok = ok && !ferror(file);
  }
  fclose(file);
  return ok;
}

QUORVEN_END_NAMESPACE
