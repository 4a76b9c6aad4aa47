// Whole-file reads for the host back end.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

enum class FileRead {
  Done,
  NotOpened,   // the open failed: errno says why
  NotRegular,  // a folder, a pipe, a device, a socket
  TooLarge,    // more than the limit
  Failed,      // a read failed
};

// Reads the regular file at path into bytes (or, with bytes null, only
// opens it). Anything else is refused at the open, before a read: the open
// never waits, so a FIFO without a writer cannot hold the caller, and a
// stream is never taken for a list.
FileRead readRegularFile(const std::string& path, std::string* bytes,
                         size_t limit = SIZE_MAX);

// The same, a piece at a time: take gets each piece of the file as it is
// read and returns false to stop the reading there (which is Done).
FileRead readRegularFileInPieces(
    const std::string& path,
    const std::function<bool(const char* piece, size_t size)>& take,
    size_t limit = SIZE_MAX);

// The same, true when the file was read whole.
bool readWholeFile(const std::string& path, std::string* bytes,
                   size_t limit = SIZE_MAX);

QUORVEN_END_NAMESPACE
