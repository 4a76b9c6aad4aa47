// The host's ANSI code page. The checks see 8-bit ANSI text, as they do on a
// western Windows installation: Windows-1252, a single-byte code page.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// The UTF-16 character of one Windows-1252 byte; each of the five bytes
// that the code page leaves unassigned stands for the C1 control of the
// same number.
uint16_t ansiToUtf16(unsigned char c);

// Converts count UTF-16 code units to Windows-1252. A character outside it,
// a surrogate pair included, becomes one '?', as does a lone surrogate.
// Writes at most outSize bytes, no terminator; returns how many it wrote.
size_t utf16ToAnsi(const uint16_t* wide, size_t count, char* out,
                   size_t outSize);
std::string utf16ToAnsi(const uint16_t* wide, size_t count);

// Converts size bytes of Windows-1252 to UTF-16 into out (room for size
// units); returns the count, which is size.
size_t ansiToUtf16(const char* ansi, size_t size, uint16_t* out);

// The same for UTF-8 text, decoded as the system's converter does it
// (platform/utf8.h): a malformed sequence becomes one '?'.
std::string utf8ToAnsi(const std::string& text);

// What utf16ToUtf8 makes of a surrogate without its partner: U+FFFD, or
// the three bytes that UTF-8's rule gives its unit (which no UTF-8 decoder
// takes), for a writer that shows the exact unit, as --json does ("\ud800").
enum class LoneSurrogates : uint8_t { Replaced, Kept };

// UTF-16 and UTF-8, whatever the flavour: the host's texts of the Unicode
// flavours (platform/host/host_text.h). A lone surrogate becomes U+FFFD
// unless kept; malformed UTF-8 decodes as above.
std::string utf16ToUtf8(const char16_t* units, size_t count,
                        LoneSurrogates lone = LoneSurrogates::Replaced);
std::u16string utf8ToUtf16(const std::string& text);

QUORVEN_END_NAMESPACE
