// UTF-8 text as the system's converter reads it. The one decoder of the
// project: lists, .reg files and the tool all go through it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// UTF-8 to UTF-16 as Windows' converter does it: a malformed sequence is one
// U+FFFD that takes the bytes up to the first one that cannot continue it
// (the second byte goes with it when it makes an overlong form, a surrogate
// or a code point above U+10FFFF); a sequence that the end cuts short takes
// the rest. out needs room for size units.
size_t decodeUtf8(const unsigned char* in, size_t size, uint16_t* out);

QUORVEN_END_NAMESPACE
