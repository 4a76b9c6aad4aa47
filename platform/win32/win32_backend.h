// The Windows back end: one class for each service, each defined in a file
// of its own (win32_files.cpp, win32_registry.cpp, ...). They hold no
// state, and their objects (win32_system.cpp) are constant-initialised, so
// nothing runs when the module is loaded or unloaded.
#pragma once

#include "platform/system.h"

QUORVEN_BEGIN_NAMESPACE

class Win32Files final : public Files {
 public:
  size_t tempPath(Char* buffer, size_t size) override;
  bool randomNumber(uint32_t* number) override;
  FolderCreation createFolder(const Char* path) override;
  void removeFolder(const Char* path) override;
  DownloadResult download(const Char* url, const Char* path,
                          ListBody* body) override;
  void deleteFile(const Char* path) override;
};

class Win32Registry final : public Registry {
 public:
  long openKey(RegRoot root, const Char* path, uint32_t access,
               RegHandle* key) override;
  long queryValue(RegHandle key, const Char* name, uint32_t* type,
                  uint8_t* data, uint32_t* size) override;
  long enumRootSubkey(RegRoot root, uint32_t index, Char* name,
                      uint32_t* nameSize) override;
  long enumSubkey(RegHandle key, uint32_t index, Char* name,
                  uint32_t* nameSize) override;
  void closeKey(RegHandle key) override;
};

class Win32Clock final : public Clock {
 public:
  void localDate(Char* buffer, size_t size) override;
};

class Win32Messages final : public UserMessages {
 public:
  void showMessage(const Char* text) override;
};

class Win32CodePage final : public CodePage {
 public:
  size_t utf8ToWide(const unsigned char* utf8, size_t size,
                    uint16_t* out) override;
#if defined(QUORVEN_UNICODE)
  size_t ansiToWide(const char* ansi, size_t size, uint16_t* out) override;
#else
  bool isLeadByte(unsigned char c) override;
  size_t wideToAnsi(const uint16_t* wide, size_t count, char* out,
                    size_t outSize) override;
#endif
};

class Win32Memory final : public InstallerMemory {
 public:
  void* allocEntry(size_t size) override;
  void freeEntry(void* entry) override;
  bool isReadable(const void* address, size_t size) override;
};

QUORVEN_END_NAMESPACE
