// Fetching the check list into the temporary directory, reading its keys
// and deleting it again.
#pragma once

namespace quorven {

extern char tempDir[260];
extern char listPath[260];

// Composes listPath from the temporary directory and listFileName, calls
// beforeDownload (may be null) and downloads url to listPath. True when the
// download succeeded; the list is then parsed, once, for readListKey.
// Fails without downloading when url is empty or when there is no temporary
// directory with room for the file name (listPath is then empty).
bool fetchCheckList(const char* url, const char* listFileName,
                    void (*beforeDownload)());

// Reads key of section from the fetched list into buffer (260 bytes): the
// value cut to 259 characters, or the empty text.
void readListKey(const char* section, const char* key, char* buffer);

// Deletes the list file and forgets its contents.
void deleteCheckList();

class ListReader;
// The parsed list of the current call.
const ListReader& fetchedList();

}  // namespace quorven
