// The check list of one call: its path in the temporary directory, the
// download, the parsed contents, and the removal of the file.
#pragma once

#include "list/list_reader.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

class CheckList {
 public:
  CheckList(Files& files, CodePage& codePage)
      : files_(files), codePage_(codePage) {}
  CheckList(const CheckList&) = delete;
  CheckList& operator=(const CheckList&) = delete;
  ~CheckList() { reader_.clear(); }

  // The temporary directory followed by fileName. False, with the empty
  // path, when there is no temporary directory or no room in it.
  bool composePath(const Char* fileName);
  const Char* path() const { return path_; }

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

  // Deletes the file, if a path was composed, and forgets its contents.
  void remove();

 private:
  Files& files_;
  CodePage& codePage_;
  Char path_[kTextSize] = {};
  ListReader reader_;
};

QUORVEN_END_NAMESPACE
