#include "list/check_list.h"

#include <stdlib.h>

QUORVEN_BEGIN_NAMESPACE

bool CheckList::composePath(const Char* fileName) {
  Char directory[kTextSize] = {};
  path_[0] = 0;
  return files_.tempPath(directory, kTextSize) > 0 &&
         joinText(path_, directory, fileName);
}

bool CheckList::download(const Char* url) {
  reader_.clear();
  if (path_[0] == 0 || url[0] == 0) return false;
  if (!files_.download(url, path_)) return false;
  char* data = nullptr;
  size_t size = 0;
  if (files_.readFile(path_, &data, &size)) {
    reader_.parse(data, size, codePage_);
    free(data);
  }
  return true;
}

void CheckList::remove() {
  if (path_[0] != 0) files_.deleteFile(path_);
  reader_.clear();
}

QUORVEN_END_NAMESPACE
