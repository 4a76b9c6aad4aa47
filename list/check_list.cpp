#include "list/check_list.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

// "quorven-" and number in eight lower-case hex digits, into name
// (kCallFolderNameLength + 1 characters).
void callFolderName(uint32_t number, Char* name) {
  static const char kPrefix[] = "quorven-";
  static const char kDigits[] = "0123456789abcdef";
  static_assert(sizeof kPrefix - 1 + 8 == kCallFolderNameLength,
                "the guides and the tests count on this length");
  size_t at = 0;
  for (; kPrefix[at] != 0; ++at) name[at] = static_cast<Char>(kPrefix[at]);
  for (int shift = 28; shift >= 0; shift -= 4)
    name[at++] = static_cast<Char>(kDigits[(number >> shift) & 0xF]);
  name[at] = 0;
}

}  // namespace

bool CheckList::composePath(const Char* fileName) {
  Char directory[kTextSize] = {};
  remove();
  folder_[0] = 0;
  path_[0] = 0;
  if (files_.tempPath(directory, kTextSize) == 0) return false;
  for (unsigned attempt = 0; attempt < kCallFolderAttempts; ++attempt) {
    uint32_t number = 0;
    Char name[kCallFolderNameLength + 1];
    if (!files_.randomNumber(&number)) break;
    callFolderName(number, name);
    // Every name has the same length: a path that does not fit never will.
    if (!joinText(folder_, directory, name) ||
        !joinText(path_, folder_, fileName)) {
      break;
    }
    const FolderCreation made = files_.createFolder(folder_);
    if (made == FolderCreation::Created) {
      folderMade_ = true;
      return true;
    }
    if (made == FolderCreation::Failed) break;
  }
  folder_[0] = 0;
  path_[0] = 0;
  return false;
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
  if (folderMade_) {
    files_.deleteFile(path_);
    files_.removeFolder(folder_);
    folderMade_ = false;
  }
  reader_.clear();
}

QUORVEN_END_NAMESPACE
