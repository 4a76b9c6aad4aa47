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
#include "platform/host/file_names.h"
#include "platform/host/host_code_page.h"
#include "platform/host/host_text.h"
#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// Texts given and returned here are host texts (platform/host/host_text.h),
// except the paths that the checks give and get, which are the core's
// (hostPathFromCore).
class HostFiles final : public Files {
 public:
  // The temporary directory handed to the checks, with a trailing "/" (one
  // is added): the host's name of it, in UTF-8. By default "quorven-<uid>"
  // below $TMPDIR (or /tmp), made on first use. An empty text means there is
  // none: tempPath then gives 0.
  void setTempDir(const std::string& directory);
  const std::string& tempDir();

  // Why the last path that the checks gave and this refused was refused,
  // and the character that refused it (0 with None). Kept past the call
  // for a tool that tells why no list was fetched, as downloads() is.
  PathRefusal refusal() const { return refusal_; }
  Char refusedCharacter() const { return refusedCharacter_; }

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

  // The temporary directory as windowsTempPath gives it to this core.
  size_t tempPath(Char* buffer, size_t size) override;
  bool randomNumber(uint32_t* number) override;
  // A path whose names hold a character that Windows refuses in file names
  // is refused here, as Windows refuses it: no folder (Failed), no file
  // (NotWritten), nothing removed.
  FolderCreation createFolder(const Char* path) override;
  void removeFolder(const Char* path) override;
  DownloadResult download(const Char* url, const Char* path,
                          ListBody* body) override;
  void deleteFile(const Char* path) override;

 private:
  // True, and the refusal kept, when Windows would refuse a name in path.
  bool refuses(const Char* path);

  HostCodePage codePage_;
  PathRefusal refusal_ = PathRefusal::None;
  Char refusedCharacter_ = 0;
  // The temporary directory's name lost characters to the code page the
  // last time tempPath gave it.
  bool tempPathLossy_ = false;
  std::string tempDir_;
  bool tempDirSet_ = false;
  long stallSeconds_ = kStallSeconds;
  long deadlineSeconds_ = kDeadlineSeconds;
  std::string caCertFile_;
  std::string userAgent_;
  std::vector<std::string> downloads_;
  std::vector<uint32_t> randomNumbers_;
};

// The temporary directory hostDirectory (a host text) as a program of this
// core's flavour gets it from Windows: the Unicode flavours in UTF-16, as
// it is; the ANSI flavour in the code page, through codePage, as
// GetTempPathA gives it, where each character that the code page lacks
// reads as '?' (*lossy says whether one did).
CoreString windowsTempPath(const std::string& hostDirectory,
                           CodePage& codePage, bool* lossy = nullptr);

// Host paths: the checks compose Windows paths, so a backslash is taken as
// a path separator, and separators in a row after the first character
// count as one. hostPath takes a host text; hostPathFromCore a path that
// the checks composed, in the core's text: UTF-16, or in the ANSI flavour
// the code page, each character of which has its own name on the host.
std::string hostPath(const char* windowsPath);
std::string hostPathFromCore(const Char* windowsPath);

QUORVEN_END_NAMESPACE
