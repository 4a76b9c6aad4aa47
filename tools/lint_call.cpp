// One list's lint on this core: fetched or read, parsed, its kind found
// and its rules run.
#include "tools/lint_call.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/host/host_code_page.h"
#include "platform/host/host_files.h"
#include "tools/cli.h"
#include "tools/lint_list.h"
#include "tools/run_report.h"
#include "tools/tool_system.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

namespace {

// Fetches a list from a URL as the plug-in does, into a folder of its own.
// False after reporting why not, *why set to it.
bool fetchList(const std::string& url, const LintFetch& fetch,
               std::string* data, std::string* why) {
  if (!isFetchableUrl(url)) {
    *why = "only http, https and file URLs can be fetched";
    reportError(url + ": " + *why);
    return false;
  }
  ScratchFolder folder;
  if (!folder.make(defaultTempBase(), why)) {
    reportError(*why);
    return false;
  }
  const std::string path = folder.path() + kPathSeparator + "list.ini";
  ListBody body;
  ToolSystem system;
  system.setDownloads(fetch.caCertFile, fetch.flavour);
  const DownloadResult fetched = system.files().download(
      coreText(url).c_str(), pathText(path).c_str(), &body);
  if (fetched) data->assign(body.data, body.size);
  if (!fetched) {
    *why = "cannot fetch the list: " + downloadOutcome(fetched);
    reportError(url + ": " + *why);
    return false;
  }
  return true;
}

}  // namespace

void lintOnCore(const std::string& name, ListKind forced,
                const LintFetch& fetch, ListLint* result) {
  result->name = name;
  std::string data;
  std::string error;
  if (looksLikeUrl(name)) {
    if (!fetchList(name, fetch, &data, &result->error)) return;
  } else if (!(name == kStandardInputName
                   ? readStandardInput(&data, &error, kMaxListBytes)
                   : readInputFile(name, &data, &error, kMaxListBytes))) {
    result->error = error;
    reportError(name + ": " + error);
    return;
  }

  ListReader reader;
  LineCollector lines(reader);
  HostCodePage codePage;
  bool parsed = reader.parse(data.data(), data.size(), codePage, &lines);
  // The reader keeps what it needs: the file's bytes can go.
  std::string().swap(data);
  if (!parsed) {
    reader.clear();
    result->error = "out of memory";
    reportError(name + ": out of memory");
    return;
  }
  ListKind kind =
      forced != ListKind::Unknown ? forced : detectKind(lines, reader);
  // An empty list is of neither kind, and has a warning of its own.
  if (kind == ListKind::Unknown && lines.hasContent) {
    bool both = reader.hasSection(kResetSection);
    reader.clear();
    result->error =
        std::string(both ? "has sections of both kinds of list"
                         : "is neither an install-check list (COUNTER, "
                           "CHECKn, HISTORYREG) nor a reset list "
                           "(ResetInfo)") +
        "; say which with --kind install or --kind reset";
    reportError(name + ": " + result->error);
    return;
  }
  result->kind = kind;
  result->lint = lintList(kind, lines, reader);
  reader.clear();
}

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
