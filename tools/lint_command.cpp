// `quorven lint`: its options, and the results printed as text or JSON.
// Each list is linted on the core of the flavour asked for (lint_call.h).
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/cli.h"
#include "tools/command_line.h"
#include "tools/flavours.h"
#include "tools/lint_call.h"

namespace quorven::tool {

namespace {

// Null stands for a list of no known kind, such as an empty one; printJson() writes it as a JSON
// null.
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

// Only a count of 1 goes without the plural "s": "0 lists", "1 list", "2 lists".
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

// Prints the whole run as one document, after all lists are linted. Lists stay in the order of the
// command line, and one that could not be read keeps its place with its error instead of a kind
// and warnings.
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
    // Reached only by lists without an error, so listsNotRead below is the rest: of 3 lists with
    // one unreadable, 2 are read and 1 is not.
    ++listsRead;
    const char* kind = kindName(result.kind);
    list["kind"] = kind ? Json(kind) : Json(nullptr);
    Json warnings = Json::array();
    for (const Warning& warning : result.lint.warnings)
      warnings.push_back({{"line", warning.line},
                          {"column", warning.column},
                          {"code", lintRule(warning.rule).code},
                          {"text", warning.text}});
    // Totals come from lint.count, as in the text format, not from the number of warnings in the
    // array, so both formats report the same sums.
    warningCount += result.lint.count;
    listsWarned += result.lint.count == 0 ? 0 : 1;
    list["warnings"] = warnings;
    // The member is there only when some code had more warnings than are shown; a reader of the
    // document must take its absence as nothing left out.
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

// --select and --ignore, each given as lists of codes, every time it is
// given; false after a usage error.
bool chooseRules(const std::vector<std::string>& selected,
                 const std::vector<std::string>& ignored, RuleChoice* choice) {
  // Every --select reaches choice before the first --ignore, whatever their order on the command
  // line. The first value with a bad code ends the reading, after its usage error is reported.
  for (bool select : {true, false}) {
    for (const std::string& value : select ? selected : ignored) {
      std::vector<Rule> rules;
      std::string error;
      if (!readRuleCodes(value, &rules, &error)) {
        usageError("lint", std::string(select ? "--select" : "--ignore") +
                               " '" + value + "': " + error);
        return false;
      }
      if (select)
        choice->select(rules);
      else
        choice->ignore(rules);
    }
  }
  return true;
}

}  // namespace

// Works in stages: parse the options, answer --help or --rules, check every value, and only then
// read lists. A usage error in the options thus ends the command before any list is fetched or any
// warning printed.
int lintCommand(const std::vector<std::string>& args) {
  std::string kindText, format, flavourName, caCertFile;
  bool kindGiven = false, formatGiven = false, flavourGiven = false,
       caCertGiven = false, quiet = false, rules = false;
  CommandLine line;
  // The "given" flags tell an option left out from one with an empty value: without --format the
  // output is text, but "--format=" is a usage error.
  line.option("--kind", &kindText, &kindGiven);
  line.option("--format", &format, &formatGiven);
  line.option("--flavour", &flavourName, &flavourGiven);
  line.option("--cacert", &caCertFile, &caCertGiven);
  std::vector<std::string> selected, ignored;
  line.repeatable("--select", &selected);
  line.repeatable("--ignore", &ignored);
  line.flag("--quiet", &quiet);
  line.flag("--rules", &rules);
  std::string error;
  if (!line.parse(args, &error)) return usageError("lint", error);
  // Comes before the values are checked, so help is printed even beside a wrong --kind. --rules
  // below likewise needs no LIST.
  if (line.help()) {
    printLintHelp(stdout);
    return kExitOk;
  }
  if (rules) {
    for (size_t i = 0; i < kLintRuleCount; ++i)
      printf("%s  %s\n", kLintRules[i].code,
             ruleSummary(kLintRules[i]).c_str());
    return kExitOk;
  }
  ListKind kind = ListKind::Unknown;
  if (kindGiven) {
    if (kindText == "install")
      kind = ListKind::Install;
    else if (kindText == "reset")
      kind = ListKind::Reset;
    else
      return usageError("lint",
                        "--kind '" + kindText + "': use install or reset");
  }
  LintFetch fetch;
  if (caCertGiven) {
    // Any status but 0 ends the command with that status.
    if (int status = checkCaCertFile("lint", caCertFile)) return status;
    fetch.caCertFile = caCertFile;
  }
  bool json = false;
  if (formatGiven) {
    if (format == "json")
      json = true;
    else if (format != "text")
      return usageError("lint", "--format '" + format + "': use text or json");
  }
  const Flavour* flavour = &kFlavours[0];
  if (flavourGiven) {
    flavour = findFlavour(flavourName);
    if (!flavour)
      return usageError("lint",
                        "--flavour '" + flavourName + "': " + kFlavourChoices);
  }
  if (quiet && json)
    return usageError("lint",
                      "--quiet is for the text format: the JSON "
                      "document is one whole");
  const std::vector<std::string>& lists = line.positional();
  if (lists.empty()) return usageError("lint", "lint needs a LIST");
  // The first read would use up standard input and leave nothing for a second list of that name.
  if (std::count(lists.begin(), lists.end(), kStandardInputName) > 1)
    return usageError("lint",
                      "- names standard input, which can be read once");
  RuleChoice choice;
  if (!chooseRules(selected, ignored, &choice)) return kExitUsage;

  fetch.flavour = flavour->name;
  std::vector<ListLint> results(lists.size());
  int status = kExitOk;
  size_t warningCount = 0, listsWarned = 0;
  // results[i] belongs to lists[i]. Both cores take the same arguments and fill the same ListLint,
  // so everything after the call is common to them.
  for (size_t i = 0; i < results.size(); ++i) {
    ListLint& result = results[i];
    if (flavour->unicode)
      unicode_core::lintOnCore(lists[i], kind, fetch, &result);
    else
      ansi_core::lintOnCore(lists[i], kind, fetch, &result);
    // The core has already reported the error. The other lists are still linted, but the exit
    // status stays that of a usage error.
    if (!result.error.empty()) {
      status = kExitUsage;
      continue;
    }
    // Has to run before lint.count is looked at, so that the exit status, the totals and the
    // output follow --select and --ignore.
    keepChosenRules(choice, &result.lint);
    // The maximum, not a plain assignment, so that a warning in this list cannot lower a status
    // set by an earlier one.
    if (result.lint.count != 0) status = std::max(status, kExitWarned);
    warningCount += result.lint.count;
    listsWarned += result.lint.count == 0 ? 0 : 1;
    // JSON waits for printJson(), since warnings printed here would break up the document.
    if (json) continue;
    for (const Warning& warning : result.lint.warnings)
      printf("%s:%d:%d: warning: %s [%s]\n", result.name.c_str(),
             warning.line, warning.column, warning.text.c_str(),
             lintRule(warning.rule).code);
    for (const auto& [rule, count] : result.lint.leftOut)
      printf("%s\n", leftOutLine(result.name, rule, count).c_str());
  }
  if (json) {
    // --quiet drops only this summary; the warnings above are printed all the same.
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
