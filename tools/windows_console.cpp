// Standard output and standard error on a console. The tool writes its text
// in UTF-8 through the C library, which hands bytes to a console in its code
// page; so a stream that is a console gets a pipe in its place, and a
// thread of ours reads that pipe and writes the text to the console with
// WriteConsoleW. When both streams are the same console they share one pipe,
// unbuffered, so that their lines keep their order. A stream that is
// redirected is left alone: it gets the bytes as they are, as on Linux.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <string>

#include "tools/windows.h"

namespace quorven::tool {

namespace {

struct ConsoleRelay {
  HANDLE console = nullptr;
  int pipeRead = -1;
  HANDLE thread = nullptr;
  bool streams[2] = {};  // standard output, standard error
};

ConsoleRelay relay;

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

// The length of the UTF-8 sequence at text, 0 when it is none, -1 when it
// may be one that has not arrived whole.
int sequenceLength(const unsigned char* text, size_t available) {
  const unsigned char lead = text[0];
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<size_t>(i) >= available) return -1;
    const unsigned char c = text[i];
    if (i == 1 ? c < low || c > high : c < 0x80 || c > 0xBF) return 0;
  }
  return length;
}

void writeConsole(const std::wstring& text) {
  size_t done = 0;
  while (done < text.size()) {
    DWORD step = static_cast<DWORD>(text.size() - done < 8192 ? text.size() - done
                                                              : 8192);
    DWORD written = 0;
    if (!WriteConsoleW(relay.console, text.data() + done, step, &written,
                       nullptr) ||
        written == 0)
      return;
    done += written;
  }
}

void appendAnsi(const std::string& bytes, std::wstring* out) {
  if (bytes.empty()) return;
  const int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(),
                                       static_cast<int>(bytes.size()), nullptr, 0);
  if (size <= 0) return;
  const size_t at = out->size();
  out->resize(at + static_cast<size_t>(size));
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                      &(*out)[at], size);
}

// Shows what of pending is whole: UTF-8 as it is, each run of bytes that
// are no UTF-8 as the ANSI code page reads them. What may be the start of a
// sequence still on the way stays in pending, unless final.
void show(std::string* pending, bool final) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(pending->data());
  const size_t size = pending->size();
  std::string utf8, ansi;
  std::wstring text;
  size_t at = 0;
  while (at < size) {
    int length = sequenceLength(bytes + at, size - at);
    if (length < 0 && !final) break;
    if (length <= 0) {
      if (!utf8.empty()) text += wideText(utf8), utf8.clear();
      ansi += static_cast<char>(bytes[at++]);
      continue;
    }
    if (!ansi.empty()) appendAnsi(ansi, &text), ansi.clear();
    utf8.append(pending->data() + at, static_cast<size_t>(length));
    at += static_cast<size_t>(length);
  }
  if (!utf8.empty()) text += wideText(utf8);
  appendAnsi(ansi, &text);
  pending->erase(0, at);
  writeConsole(text);
}

DWORD WINAPI relayText(void*) {
  std::string pending;
  char piece[4096];
  for (;;) {
    const int got = _read(relay.pipeRead, piece, sizeof piece);
    if (got <= 0) break;
    pending.append(piece, static_cast<size_t>(got));
    show(&pending, false);
  }
  show(&pending, true);
  return 0;
}

}  // namespace

void startConsoleOutput() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  relay.streams[0] = isConsole(output);
  relay.streams[1] = isConsole(error);
  if (!relay.streams[0] && !relay.streams[1]) return;
  // A handle of our own: the streams' handles close as the pipe takes
  // their place.
  relay.console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (relay.console == INVALID_HANDLE_VALUE) {
    relay.streams[0] = relay.streams[1] = false;
    return;
  }
  int ends[2];
  if (_pipe(ends, 65536, _O_BINARY) != 0) {
    relay.streams[0] = relay.streams[1] = false;
    return;
  }
  relay.pipeRead = ends[0];
  fflush(stdout);
  fflush(stderr);
  int saved[2] = {-1, -1};
  for (int stream = 0; stream < 2; ++stream) {
    if (!relay.streams[stream]) continue;
    saved[stream] = _dup(stream + 1);
    _dup2(ends[1], stream + 1);
  }
  _close(ends[1]);
  relay.thread = CreateThread(nullptr, 0, relayText, nullptr, 0, nullptr);
  for (int stream = 0; stream < 2; ++stream) {
    if (saved[stream] < 0) continue;
    // Without the thread nothing would read the pipe: the console as it was.
    if (!relay.thread) _dup2(saved[stream], stream + 1);
    _close(saved[stream]);
  }
  if (!relay.thread) {
    _close(relay.pipeRead);
    CloseHandle(relay.console);
    relay.streams[0] = relay.streams[1] = false;
    return;
  }
  setvbuf(stdout, nullptr, _IONBF, 0);
}

void endConsoleOutput() {
  if (!relay.thread) return;
  fflush(stdout);
  fflush(stderr);
  for (int stream = 0; stream < 2; ++stream) {
    if (relay.streams[stream]) _close(stream + 1);
  }
  WaitForSingleObject(relay.thread, INFINITE);
  CloseHandle(relay.thread);
  CloseHandle(relay.console);
  relay.thread = nullptr;
}

}  // namespace quorven::tool
