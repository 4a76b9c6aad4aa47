// The host back end: the platform services on Linux, for tests and tools.
// An in-memory registry loaded from .reg files, downloads with libcurl, a
// temporary directory of our own, a date that can be set, and message boxes
// recorded instead of shown.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/host/memory_registry.h"
#include "platform/installer_memory.h"
#include "platform/system.h"
#include "platform/user_messages.h"

QUORVEN_BEGIN_NAMESPACE

// Texts are host texts (platform/host/host_text.h): the ANSI flavour's
// bytes, UTF-8 in the Unicode flavours.
struct RecordedMessage {
  std::string text;
  std::string caption;
  uint32_t style;
};

// One object serves every concern: tests and tools set it up in one place.
// A test that needs another behaviour of one concern wraps that interface
// alone (tests/unit/fault_wrappers.h).
class HostPlatform final : public Files,
                           public Clock,
                           public UserMessages,
                           public CodePage,
                           public InstallerMemory {
 public:
  HostPlatform();
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  // Every service, the registry included.
  SystemServices services();

  MemoryRegistry& registry() { return registry_; }

  // Texts given and returned here are host texts.
  //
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

  // Seconds without any data after which a download is abandoned
  // (kStallSeconds); also the limit for making the connection. The body is
  // held in memory and written only when complete, so a failed or killed
  // download leaves no file and keeps one that was there.
  void setDownloadStallSeconds(long seconds);
  // Seconds that a download may take in all (kDeadlineSeconds); settable so
  // that a test need not wait a minute.
  void setDownloadDeadlineSeconds(long seconds) { deadlineSeconds_ = seconds; }
  // A file of CA certificates that https downloads trust in place of the
  // system's store (curl's --cacert); empty for the system's.
  void setCaCertFile(const std::string& path) { caCertFile_ = path; }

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

  // Files
  size_t tempPath(Char* buffer, size_t size) override;
  DownloadResult download(const Char* url, const Char* path,
                          ListBody* body) override;
  void deleteFile(const Char* path) override;
  // Clock
  void localDate(Char* buffer, size_t size) override;
  // UserMessages
  void showMessage(const Char* text) override;
  // CodePage: Windows-1252, a single-byte code page; UTF-8 by the decoder
  // that models the system's (platform/utf8.h).
  size_t utf8ToWide(const unsigned char* utf8, size_t size,
                    uint16_t* out) override;
#if defined(QUORVEN_UNICODE)
  size_t ansiToWide(const char* ansi, size_t size, uint16_t* out) override;
#else
  bool isLeadByte(unsigned char c) override;
  size_t wideToAnsi(const uint16_t* wide, size_t count, char* out,
                    size_t outSize) override;
#endif
  // InstallerMemory
  void* allocEntry(size_t size) override;
  void freeEntry(void* entry) override;
  bool isReadable(const void* address, size_t size) override;

 private:
  MemoryRegistry registry_;
  std::string tempDir_;
  bool tempDirSet_ = false;
  bool todaySet_ = false;
  std::string today_;
  long stallSeconds_ = kStallSeconds;
  long deadlineSeconds_ = kDeadlineSeconds;
  std::string caCertFile_;
  std::vector<RecordedMessage> messages_;
  std::vector<std::string> downloads_;
  size_t entriesAllocated_ = 0;
  size_t entriesFreed_ = 0;
  size_t failAllocations_ = 0;
};

// The build's own services (systemServices()), as their concrete type.
HostPlatform& hostPlatform();

// Host paths: the checks compose Windows paths, so a backslash is taken as
// a path separator, and separators in a row after the first character
// count as one. The first takes a host text, the second a path that the
// checks composed.
std::string hostPath(const char* windowsPath);
#if defined(QUORVEN_UNICODE)
std::string hostPath(const Char* windowsPath);
#endif

QUORVEN_END_NAMESPACE
