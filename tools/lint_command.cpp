#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "checks/list_rules.h"
#include "list/list_reader.h"
#include "platform/host/host_files.h"
#include "platform/host/host_platform.h"
#include "tools/cli.h"
#include "tools/lint_rules.h"
#include "tools/run_report.h"

namespace quorven::tool {

namespace {

// Fetches a list from a URL as the plug-in does, into a folder of its own.
// Returns kExitOk, or kExitUsage after reporting why not, *why set to it.
int fetchList(const std::string& url, std::string* data, std::string* why) {
  std::string scheme = urlScheme(url);
  if (scheme != "http" && scheme != "https" && scheme != "file") {
    *why = "only http, https and file URLs can be fetched";
    reportError(url + ": " + *why);
    return kExitUsage;
  }
  char folder[] = "/tmp/quorven-lint-XXXXXX";
  if (!mkdtemp(folder)) {
    *why = std::string("cannot make a temporary directory: ") + strerror(errno);
    reportError(*why);
    return kExitUsage;
  }
  std::string path = std::string(folder) + "/list.ini";
  ListBody body;
  const DownloadResult fetched =
      hostPlatform().download(url.c_str(), path.c_str(), &body);
  if (fetched) data->assign(body.data, body.size);
  remove(path.c_str());
  rmdir(folder);
  if (!fetched) {
    *why = "cannot fetch the list: " + QUORVEN_TOOL_CORE::downloadOutcome(fetched);
    reportError(url + ": " + *why);
    return kExitUsage;
  }
  return kExitOk;
}

// One list's lint: its warnings, or the error that kept it from being read.
struct ListLint {
  std::string name;
  ListKind kind = ListKind::Unknown;
  LintResult lint;
  std::string error;  // empty when the list was read
};

const char* kindName(ListKind kind) {
  switch (kind) {
    case ListKind::Install:
      return "install";
    case ListKind::Reset:
      return "reset";
    default:
      return nullptr;
  }
}

// Lints one list; an error, already reported, leaves result->error set.
void lintOne(const std::string& name, ListKind forced, ListLint* result) {
  result->name = name;
  std::string data;
  std::string error;
  if (looksLikeUrl(name)) {
    if (fetchList(name, &data, &result->error) != kExitOk) return;
  } else if (!readInputFile(name, &data, &error, kMaxListBytes)) {
    result->error = error;
    reportError(name + ": " + error);
    return;
  }

  LineCollector lines;
  ListReader reader;
  bool parsed = reader.parse(data.data(), data.size(), hostPlatform(), &lines);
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

std::string counted(size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// "2 warnings in 1 of 3 lists", "no warnings in 3 lists".
std::string summaryLine(size_t warnings, size_t listsWarned, size_t lists) {
  if (warnings == 0) return "no warnings in " + counted(lists, "list");
  return counted(warnings, "warning") + " in " +
         (listsWarned == lists
              ? counted(lists, "list")
              : std::to_string(listsWarned) + " of " + counted(lists, "list"));
}

// After a list's warnings, for each code that had more than it shows.
std::string leftOutLine(const std::string& list, Rule rule, size_t count) {
  return list + ": note: " + counted(count, "more warning") + " [" +
         lintRule(rule).code + "] left out: lint shows the first " +
         std::to_string(kShownWarningsPerCode) + " of each code in a list";
}

void printJson(const std::vector<ListLint>& results) {
  using Json = nlohmann::ordered_json;
  Json document;
  document["format"] = kLintJsonFormat;
  Json lists = Json::array();
  size_t warningCount = 0, listsWarned = 0, listsRead = 0;
  for (const ListLint& result : results) {
    Json list;
    list["list"] = result.name;
    if (!result.error.empty()) {
      list["error"] = result.error;
      lists.push_back(list);
      continue;
    }
    ++listsRead;
    const char* kind = kindName(result.kind);
    list["kind"] = kind ? Json(kind) : Json(nullptr);
    Json warnings = Json::array();
    for (const Warning& warning : result.lint.warnings)
      warnings.push_back({{"line", warning.line},
                          {"code", lintRule(warning.rule).code},
                          {"text", warning.text}});
    warningCount += result.lint.count;
    listsWarned += result.lint.count == 0 ? 0 : 1;
    list["warnings"] = warnings;
    if (!result.lint.leftOut.empty()) {
      Json leftOut = Json::object();
      for (const auto& [rule, count] : result.lint.leftOut)
        leftOut[lintRule(rule).code] = count;
      list["leftOut"] = leftOut;
    }
    lists.push_back(list);
  }
  document["lists"] = lists;
  document["summary"] = {{"warnings", warningCount},
                         {"listsWarned", listsWarned},
                         {"listsRead", listsRead},
                         {"listsNotRead", results.size() - listsRead}};
  // A list's bytes need not be UTF-8: the document stays valid all the same.
  puts(document.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
}

}  // namespace

int lintCommand(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  std::string error;
  if (!parseArgs(args, {"--kind", "--format", "--cacert"}, {"--quiet", "--rules"},
                 &parsed, &error))
    return usageError("lint", error);
  if (parsed.help) {
    printLintHelp(stdout);
    return kExitOk;
  }
  if (parsed.has("--rules")) {
    for (size_t i = 0; i < kLintRuleCount; ++i)
      printf("%s  %s\n", kLintRules[i].code, kLintRules[i].summary);
    return kExitOk;
  }
  ListKind kind = ListKind::Unknown;
  bool json = false;
  for (const auto& [name, value] : parsed.options) {
    if (name == "--kind") {
      if (value == "install")
        kind = ListKind::Install;
      else if (value == "reset")
        kind = ListKind::Reset;
      else
        return usageError("lint",
                          "--kind '" + value + "': use install or reset");
    } else if (name == "--cacert") {
      std::string why;
      if (!readInputFile(value, nullptr, &why))
        return usageError("lint", "--cacert '" + value + "': " + why);
      hostPlatform().setCaCertFile(value);
    } else if (name == "--format") {
      if (value == "json")
        json = true;
      else if (value == "text")
        json = false;
      else
        return usageError("lint", "--format '" + value + "': use text or json");
    }
  }
  bool quiet = parsed.has("--quiet");
  if (quiet && json)
    return usageError("lint",
                      "--quiet is for the text format: the JSON "
                      "document is one whole");
  if (parsed.positional.empty()) return usageError("lint", "lint needs a LIST");

  std::vector<ListLint> results(parsed.positional.size());
  int status = kExitOk;
  size_t warningCount = 0, listsWarned = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    ListLint& result = results[i];
    lintOne(parsed.positional[i], kind, &result);
    if (!result.error.empty()) {
      status = kExitUsage;
      continue;
    }
    if (result.lint.count != 0) status = std::max(status, kExitWarned);
    warningCount += result.lint.count;
    listsWarned += result.lint.count == 0 ? 0 : 1;
    if (json) continue;
    for (const Warning& warning : result.lint.warnings)
      printf("%s:%d: warning: %s [%s]\n", result.name.c_str(), warning.line,
             warning.text.c_str(), lintRule(warning.rule).code);
    for (const auto& [rule, count] : result.lint.leftOut)
      printf("%s\n", leftOutLine(result.name, rule, count).c_str());
  }
  if (json) {
    printJson(results);
  } else if (!quiet && status != kExitUsage) {
    // A run that could not read every list has no whole summary: its
    // errors tell what went wrong.
    printf("%s\n",
           summaryLine(warningCount, listsWarned, results.size()).c_str());
  }
  return status;
}

}  // namespace quorven::tool
