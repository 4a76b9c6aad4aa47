// The services that the checks take from the operating system, behind one
// interface. The build picks one back end: platform/win32 for the DLL,
// platform/host for tests and tools. Tests may put another implementation
// in place (for instance a wrapper that injects faults).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace quorven {

// Every text the checks read or compose lives in a buffer of this size:
// at most 259 characters and a terminating zero.
constexpr size_t kTextSize = 260;

enum class RegRoot : uint8_t { LocalMachine, CurrentUser, Users };

// An open registry key; null when none is open.
using RegHandle = void*;

// Registry access masks and results, with their Windows values.
constexpr uint32_t kKeyRead = 0x20019;
constexpr long kRegSuccess = 0;
constexpr long kRegFileNotFound = 2;
constexpr long kRegAccessDenied = 5;
constexpr long kRegInvalidHandle = 6;
constexpr long kRegMoreData = 234;
constexpr long kRegNoMoreItems = 259;

// Registry value types, with their Windows values.
constexpr uint32_t kRegNone = 0;
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegMultiSz = 7;
constexpr uint32_t kRegQword = 11;

// Redirects that one download follows; the one after them fails it. A loop
// of redirects must not hold the installer.
constexpr unsigned kMaxRedirects = 10;

class Platform {
 public:
  // Stack entries: fixed, zero-filled blocks of the given size; null when
  // the allocation fails. freeEntry releases a block made by allocEntry or
  // by the installer.
  virtual void* allocEntry(size_t size) = 0;
  virtual void freeEntry(void* entry) = 0;

  // Writes the temporary directory, ending with a separator, into buffer
  // (size bytes). Returns its length; 0, with the buffer left empty, when
  // there is none or it does not fit.
  virtual size_t tempPath(char* buffer, size_t size) = 0;

  // Downloads url and, only when the whole body has arrived, stores it at
  // path. False for any failure: no connection, an HTTP status of 400 or
  // more, nothing received for 30 seconds, a file that cannot be written,
  // more than kMaxRedirects redirects, and an HTTP body that did not come
  // whole under a Content-Length: one shorter than it, or one without it
  // (chunked, or ended by the connection's close), whose end nothing tells
  // from a cut. Always a fresh copy, never a cached one.
  virtual bool download(const char* url, const char* path) = 0;

  // Reads the whole file at path into a block from malloc, which the caller
  // releases with free. False when the file cannot be read.
  virtual bool readFile(const char* path, char** data, size_t* size) = 0;

  // Removes the file at path if it exists; failures go unnoticed.
  virtual void deleteFile(const char* path) = 0;

  // Read-only registry access, with the results of the Windows calls.
  // openKey leaves *key null unless it succeeds. queryValue writes at most
  // *size bytes into data and sets *size to the length of the data.
  // enumKey names the subkey at index of root itself; *nameSize holds the
  // capacity (terminator included) and receives the name's length.
  virtual long openKey(RegRoot root, const char* path, uint32_t access,
                       RegHandle* key) = 0;
  virtual long queryValue(RegHandle key, const char* name, uint32_t* type,
                          uint8_t* data, uint32_t* size) = 0;
  virtual long enumKey(RegRoot root, uint32_t index, char* name,
                       uint32_t* nameSize) = 0;
  virtual void closeKey(RegHandle key) = 0;

  // Today's local date formatted "%Y%m%d" into buffer; the empty text when
  // the date cannot be had.
  virtual void localDate(char* buffer, size_t size) = 0;

  // A modal message box: no owner, the executable's path as caption,
  // MB_OK | MB_ICONEXCLAMATION. Returns when it is dismissed.
  virtual void showMessage(const char* text) = 0;

  // True when size bytes at address can be read. Guards what an installer
  // may or may not have passed.
  virtual bool isReadable(const void* address, size_t size) = 0;

  // True when c starts a double-byte character in the ANSI code page.
  virtual bool isLeadByte(unsigned char c) = 0;

  // Converts count UTF-16 code units to the ANSI code page. Writes at most
  // outSize bytes, no terminator, and returns how many were written.
  virtual size_t wideToAnsi(const uint16_t* wide, size_t count, char* out,
                            size_t outSize) = 0;

 protected:
  ~Platform() = default;
};

// The platform in use: the build's default unless a test put another one
// in place. usePlatform(nullptr) restores the default.
Platform& platform();
void usePlatform(Platform* replacement);

// Defined by the back end that the build chose.
Platform& defaultPlatform();

}  // namespace quorven
