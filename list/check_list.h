// The check list of one call: a folder of the call's own in the temporary
// directory, the list's path in it, the download, the parsed contents, and
// the removal of the file and the folder.
//
// Installers mostly run elevated, while the temporary directory stays
// writable by the user's other programs: a name there that the call did
// not make may be anything (a link to a file that the user could not touch,
// a file of the user's), so it is never written, followed or deleted. The
// call makes a folder of a random name, new, and creates the list in it as
// a new file.
#pragma once

#include "list/list_reader.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// A call's folder is named "quorven-" and eight hex digits of a random
// number: 16 characters.
constexpr size_t kCallFolderNameLength = 16;
// Random names tried when the one before was taken; then the call fails.
constexpr unsigned kCallFolderAttempts = 16;

class CheckList {
 public:
  CheckList(Files& files, CodePage& codePage)
      : files_(files), codePage_(codePage) {}
  CheckList(const CheckList&) = delete;
  CheckList& operator=(const CheckList&) = delete;
  ~CheckList() { reader_.clear(); }

  // Makes the call's folder in the temporary directory and composes the
  // list's path in it: the folder followed by fileName (which begins with a
  // separator), at most kTextLimit characters. False, with the empty path
  // and no folder made, when there is no temporary directory, no room for
  // the path, or no new folder could be made.
  bool composePath(const Char* fileName);
  const Char* path() const { return path_; }
  const Char* folder() const { return folder_; }

  // Downloads url to the path and parses what arrived, once. A failure
  // when the download failed, and Other when there is no path or url is
  // empty, which the caller tells apart, or when there was no memory to
  // parse the list.
  DownloadResult download(const Char* url);

  // The value of key in section, cut to 259 characters, into buffer
  // (kTextSize): the empty text when either is missing.
  void read(const Char* section, const Char* key, Char* buffer) const {
    reader_.read(section, key, buffer);
  }
  const ListReader& reader() const { return reader_; }

  // Deletes the file and then the folder, once: after that the names are
  // no longer the call's, and may be anyone's. Forgets the contents. The
  // path stays for what reports it.
  void remove();

 private:
  Files& files_;
  CodePage& codePage_;
  bool folderMade_ = false;
  Char folder_[kTextSize] = {};
  Char path_[kTextSize] = {};
  ListReader reader_;
};

QUORVEN_END_NAMESPACE
