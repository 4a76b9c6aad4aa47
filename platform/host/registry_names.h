// Names in the in-memory registry: how Windows compares them, and the
// conversions between the model's UTF-16 and the texts it is given.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// The form a character is compared and ordered by: its upper-case form in
// UTF-16, as Windows compares key and value names.
char16_t foldedUnit(char16_t c);

// Negative, zero or positive as a sorts before, with or after b, by the
// folded forms of their characters (then by length). Equal names are the
// same name to the registry.
int compareNames(std::u16string_view a, std::u16string_view b);
inline bool sameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && compareNames(a, b) == 0;
}

// A host text (the argument of a helper of the model, a message) in UTF-16
// and back: Windows-1252 in the ANSI flavour, UTF-8 in the Unicode ones.
std::u16string wideOfHostText(const std::string& text);
std::string hostTextOfWide(std::u16string_view text);

// A name given to one of the Windows calls, in UTF-16; null is the empty
// name.
std::u16string wideOfCallText(const Char* text);

// A name as the flavour's calls give it: the A calls in the ANSI code page
// (a character it lacks becomes '?'), the W calls as they are.
std::basic_string<Char> callTextOfWide(std::u16string_view text);

// Text data as the model keeps them.
void appendUtf16le(std::u16string_view text, std::vector<uint8_t>* bytes);

#if !defined(QUORVEN_UNICODE)
// Text data as the A calls see them: UTF-16LE bytes converted to the ANSI
// code page. A dangling odd byte is half a character and is dropped.
std::vector<uint8_t> ansiBytes(const uint8_t* utf16le, size_t size);
#endif

QUORVEN_END_NAMESPACE
