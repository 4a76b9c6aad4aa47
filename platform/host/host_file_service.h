// The Files service of the host back end: the temporary directory, downloads
// with libcurl (platform/host/host_download.cpp), removal. Apart from the
// whole-file reads (platform/host/host_files.h), which the Windows helpers
// of the tests build too.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// Texts given and returned here are host texts (platform/host/host_text.h).
class HostFiles final : public Files {
 public:
  // The temporary directory handed to the checks, with a trailing "/" (one
  // is added). By default "quorven-<uid>" below $TMPDIR (or /tmp), made on
  // first use. An empty text means there is none: tempPath then gives 0.
  void setTempDir(const std::string& directory);
  const std::string& tempDir();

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
  // The flavour that the User-Agent names: the tool sends what the plug-in
  // of the flavour it runs as sends, so that a server that answers by it
  // answers the tool as it answers that plug-in ("host" until set).
  void setUserAgentFlavour(const std::string& flavour);

  // Paths of the list files the checks downloaded successfully, as the
  // checks gave them, in order (for tools).
  const std::vector<std::string>& downloads() const { return downloads_; }

  // Numbers that randomNumber gives next, in order, before it goes back to
  // the system's source: a test names the folder a call makes ahead.
  void queueRandomNumbers(const std::vector<uint32_t>& numbers) {
    randomNumbers_.insert(randomNumbers_.end(), numbers.begin(), numbers.end());
  }

  size_t tempPath(Char* buffer, size_t size) override;
  bool randomNumber(uint32_t* number) override;
  FolderCreation createFolder(const Char* path) override;
  void removeFolder(const Char* path) override;
  DownloadResult download(const Char* url, const Char* path,
                          ListBody* body) override;
  void deleteFile(const Char* path) override;

 private:
  std::string tempDir_;
  bool tempDirSet_ = false;
  long stallSeconds_ = kStallSeconds;
  long deadlineSeconds_ = kDeadlineSeconds;
  std::string caCertFile_;
  std::string userAgent_;
  std::vector<std::string> downloads_;
  std::vector<uint32_t> randomNumbers_;
};

// Host paths: the checks compose Windows paths, so a backslash is taken as
// a path separator, and separators in a row after the first character
// count as one. The first takes a host text, the second a path that the
// checks composed.
std::string hostPath(const char* windowsPath);
#if defined(QUORVEN_UNICODE)
std::string hostPath(const Char* windowsPath);
#endif

QUORVEN_END_NAMESPACE
