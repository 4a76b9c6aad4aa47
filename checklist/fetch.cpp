#include "checklist/fetch.h"

#include <stdlib.h>
#include <string.h>

#include "checklist/list_reader.h"
#include "platform/platform.h"

namespace quorven {

char tempDir[260];
char listPath[260];

namespace {

ListReader currentList;

void loadFetchedList() {
  char* data = nullptr;
  size_t size = 0;
  if (platform().readFile(listPath, &data, &size)) {
    currentList.parse(data, size);
    free(data);
  }
}

}  // namespace

bool fetchCheckList(const char* url, const char* listFileName,
                    void (*beforeDownload)()) {
  memset(tempDir, 0, sizeof tempDir);
  size_t dirLength = platform().tempPath(tempDir, sizeof tempDir);
  size_t nameLength = strlen(listFileName);
  bool composed = dirLength > 0 && dirLength + nameLength < kTextSize;
  if (composed) {
    memcpy(listPath, tempDir, dirLength);
    memcpy(listPath + dirLength, listFileName, nameLength + 1);
  } else {
    listPath[0] = '\0';
  }
  if (beforeDownload) beforeDownload();
  currentList.clear();
  if (!composed || url[0] == '\0') return false;
  if (!platform().download(url, listPath)) return false;
  loadFetchedList();
  return true;
}

void readListKey(const char* section, const char* key, char* buffer) {
  currentList.read(section, key, buffer);
}

void deleteCheckList() {
  if (listPath[0] != '\0') platform().deleteFile(listPath);
  currentList.clear();
}

const ListReader& fetchedList() { return currentList; }

}  // namespace quorven
