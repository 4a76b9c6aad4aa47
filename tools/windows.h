// What only the Windows build of the tool has: texts between UTF-8 (the
// tool's own texts, its arguments among them) and UTF-16 (the system's), and
// the console (windows_console.cpp).
#pragma once

#include <string>

namespace quorven::tool {

// UTF-16 of UTF-8 text, and back; malformed UTF-8 and lone surrogates become
// U+FFFD, as the system's converter makes them.
std::wstring wideText(const std::string& utf8);
std::string utf8Text(const wchar_t* text, size_t length);
inline std::string utf8Text(const std::wstring& text) {
  return utf8Text(text.data(), text.size());
}

// Standard output and standard error, when they are a console, go to it
// through WriteConsoleW from here on, so that any character shows as it is
// whatever the console's code page; redirected, they stay the bytes the tool
// writes. Text that is not UTF-8 (the x86-ansi flavour's bytes beyond
// ASCII) shows as the machine's ANSI code page reads it.
void startConsoleOutput();
// Writes out what is on the way to the console and gives the streams back.
void endConsoleOutput();

}  // namespace quorven::tool
