// The host back end: the platform services on Linux, for tests and tools.
// An in-memory registry loaded from .reg files, downloads with libcurl, a
// temporary directory of our own, a date that can be set, and message boxes
// recorded instead of shown.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host/memory_registry.h"
#include "platform/platform.h"

namespace quorven {

struct RecordedMessage {
  std::string text;
  std::string caption;
  uint32_t style;
};

class HostPlatform final : public Platform {
 public:
  HostPlatform();

  MemoryRegistry& registry() { return registry_; }

  // The temporary directory handed to the checks, with a trailing "/" (one
  // is added). By default "quorven-<uid>" below $TMPDIR (or /tmp), made on
  // first use. An empty text means there is none: tempPath then gives 0.
  void setTempDir(const std::string& directory);
  const std::string& tempDir();

  // "YYYYMMDD" (eight digits naming a calendar date) to fix today's date,
  // any other text to make it unknown (localDate then gives the empty
  // text); clearToday() returns to the real local date.
  void setToday(const std::string& stamp);
  void clearToday();

  // Seconds without any data after which a download is abandoned (30);
  // also the limit for making the connection. Downloads take http://,
  // https://, file:// and plain paths (copied); the body is written beside
  // the target and renamed into place only when complete, so a failed
  // download leaves no file and keeps one that was there.
  void setDownloadStallSeconds(long seconds);

  // Message boxes shown so far, in order; the caption is the executable's
  // path, the style 0x30.
  const std::vector<RecordedMessage>& messages() const { return messages_; }
  void clearMessages() { messages_.clear(); }

  // Stack entries made and released through allocEntry/freeEntry.
  size_t entriesAllocated() const { return entriesAllocated_; }
  size_t entriesFreed() const { return entriesFreed_; }
  // Makes the next n allocations fail.
  void failNextAllocations(size_t n) { failAllocations_ = n; }

  // Paths of the list files the checks downloaded successfully, as the
  // checks gave them, in order (for tools).
  const std::vector<std::string>& downloads() const { return downloads_; }

  // Platform
  void* allocEntry(size_t size) override;
  void freeEntry(void* entry) override;
  size_t tempPath(char* buffer, size_t size) override;
  bool download(const char* url, const char* path) override;
  bool readFile(const char* path, char** data, size_t* size) override;
  void deleteFile(const char* path) override;
  long openKey(RegRoot root, const char* path, uint32_t access,
               RegHandle* key) override;
  long queryValue(RegHandle key, const char* name, uint32_t* type,
                  uint8_t* data, uint32_t* size) override;
  long enumKey(RegRoot root, uint32_t index, char* name,
               uint32_t* nameSize) override;
  void closeKey(RegHandle key) override;
  void localDate(char* buffer, size_t size) override;
  void showMessage(const char* text) override;
  bool isReadable(const void* address, size_t size) override;
  bool isLeadByte(unsigned char c) override;
  size_t wideToAnsi(const uint16_t* wide, size_t count, char* out,
                    size_t outSize) override;

 private:
  MemoryRegistry registry_;
  std::string tempDir_;
  bool tempDirSet_ = false;
  bool todaySet_ = false;
  std::string today_;
  long stallSeconds_ = 30;
  std::vector<RecordedMessage> messages_;
  std::vector<std::string> downloads_;
  size_t entriesAllocated_ = 0;
  size_t entriesFreed_ = 0;
  size_t failAllocations_ = 0;
};

// The build's default platform, as its concrete type.
HostPlatform& hostPlatform();

// Host paths: the checks compose Windows paths, so a backslash is taken as
// a path separator.
std::string hostPath(const char* windowsPath);

}  // namespace quorven
