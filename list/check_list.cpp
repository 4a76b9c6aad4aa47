#include "list/check_list.h"

QUORVEN_BEGIN_NAMESPACE

bool CheckList::composePath(const Char* fileName) {
  Char directory[kTextSize] = {};
  path_[0] = 0;
  return files_.tempPath(directory, kTextSize) > 0 &&
         joinText(path_, directory, fileName);
}

DownloadResult CheckList::download(const Char* url) {
  reader_.clear();
  DownloadResult result = {};
  if (path_[0] == 0 || url[0] == 0) {
    result.failure = DownloadFailure::Other;
    return result;
  }
  ListBody body;
  result = files_.download(url, path_, &body);
  // A list that could not be read whole (no memory) is no list at all.
  if (result && !reader_.parse(body.data, body.size, codePage_))
    result.failure = DownloadFailure::Other;
  return result;
}

void CheckList::remove() {
  if (path_[0] != 0) files_.deleteFile(path_);
  reader_.clear();
}

QUORVEN_END_NAMESPACE
