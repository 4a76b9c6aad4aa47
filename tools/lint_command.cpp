#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "checks/list_rules.h"
#include "list/list_reader.h"
#include "platform/host/host_files.h"
#include "platform/host/host_platform.h"
#include "tools/cli.h"
#include "tools/lint_rules.h"

namespace quorven::tool {

namespace {

// Fetches a list from a URL as the plug-in does, into a folder of its own.
// Returns kExitOk, or kExitUsage after reporting why not.
int fetchList(const std::string& url, std::string* data) {
  std::string scheme = urlScheme(url);
  if (scheme != "http" && scheme != "https" && scheme != "file") {
    reportError(url + ": only http, https and file URLs can be fetched");
    return kExitUsage;
  }
  char folder[] = "/tmp/quorven-lint-XXXXXX";
  if (!mkdtemp(folder)) {
    reportError(std::string("cannot make a temporary directory: ") +
                strerror(errno));
    return kExitUsage;
  }
  std::string path = std::string(folder) + "/list.ini";
  bool fetched = hostPlatform().download(url.c_str(), path.c_str()) &&
                 readWholeFile(path, data);
  remove(path.c_str());
  rmdir(folder);
  if (!fetched) {
    reportError(url + ": cannot fetch the list");
    return kExitUsage;
  }
  return kExitOk;
}

// Lints one list; returns kExitOk, kExitWarned or kExitUsage.
int lintOne(const std::string& name, ListKind forced) {
  std::string data;
  std::string error;
  if (looksLikeUrl(name)) {
    if (int status = fetchList(name, &data); status != kExitOk) return status;
  } else if (!readInputFile(name, &data, &error)) {
    reportError(name + ": " + error);
    return kExitUsage;
  }

  LineCollector lines;
  ListReader reader;
  if (!reader.parse(data.data(), data.size(), hostPlatform(), &lines)) {
    reader.clear();
    reportError(name + ": out of memory");
    return kExitUsage;
  }
  ListKind kind = forced != ListKind::Unknown ? forced : detectKind(lines, reader);
  if (kind == ListKind::Unknown) {
    bool both = reader.hasSection(kResetSection);
    reader.clear();
    reportError(name +
                (both ? ": has sections of both kinds of list"
                      : ": is neither an install-check list (COUNTER, "
                        "CHECKn, HISTORYREG) nor a reset list "
                        "(ResetInfo)") +
                "; say which with --kind install or --kind reset");
    return kExitUsage;
  }
  std::vector<Warning> warnings = lintList(kind, lines, reader);
  reader.clear();
  for (const Warning& warning : warnings)
    printf("%s:%d: warning: %s\n", name.c_str(), warning.line,
           warning.text.c_str());
  return warnings.empty() ? kExitOk : kExitWarned;
}

}  // namespace

int lintCommand(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  std::string error;
  if (!parseArgs(args, {"--kind"}, {}, &parsed, &error))
    return usageError("lint", error);
  if (parsed.help) {
    printLintHelp(stdout);
    return kExitOk;
  }
  ListKind kind = ListKind::Unknown;
  for (const auto& [name, value] : parsed.options) {
    if (value == "install")
      kind = ListKind::Install;
    else if (value == "reset")
      kind = ListKind::Reset;
    else
      return usageError("lint", "--kind '" + value + "': use install or reset");
  }
  if (parsed.positional.empty()) return usageError("lint", "lint needs a LIST");
  int status = kExitOk;
  for (const std::string& name : parsed.positional)
    status = std::max(status, lintOne(name, kind));
  return status;
}

}  // namespace quorven::tool
