// Names that Windows refuses in files and folders, which the host back end
// refuses too, and which the Windows tool names when Windows refused one.
#pragma once

#include <stdint.h>

#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// Why a path that the checks gave was refused: on Windows no such name can
// be made. The host back end refuses it before the host's file system sees
// it; the Windows tool finds it after Windows refused it.
enum class PathRefusal : uint8_t {
  None,
  // A name holds a character that Windows refuses in file names
  // (refusedNameCharacter).
  ReservedCharacter,
  // The same, a '?' that stands for a character of the temporary
  // directory's name that the ANSI code page lacks: tempPath gave the ANSI
  // flavour the name as Windows gives it to an ANSI program.
  BeyondCodePage,
};

// The first character of a name in path that Windows refuses in file
// names, or 0. Those of Windows' own list: < > : " | ? * and the controls 1
// to 31; the colon of a drive ("C:\" at the start) is the drive's. '?' and
// '*' are its wildcards, and '?' is what the ANSI flavour gets for a
// character beyond the code page. Names that Windows takes and changes (a
// trailing dot or space) or keeps for devices (NUL, CON) are not modelled:
// the temporary directory, the one name the host gives the checks, is a
// folder that exists.
Char refusedNameCharacter(const Char* path);

QUORVEN_END_NAMESPACE
