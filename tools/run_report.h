// The outputs of `quorven run`, all made from one RunRecord: what the
// installer gets (plain), the explanation (--trace, run_text_report.cpp)
// and the same as one document (--json, run_json_report.cpp).
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "tools/run_record.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

const char* rootName(RegRoot root);
// Why a download failed, by the name that both reports give it:
// "http_status", "no_connection", ...
const char* downloadFailureName(DownloadFailure failure);
// Why a download failed, in words: "the download failed (http_status): the
// server answered HTTP status 404".
std::string downloadOutcome(const DownloadResult& result);

// What became of the fetch, in words: "downloaded", or why not (the words
// of downloadOutcome, or that there was no URL or no room for the list).
std::string fetchOutcome(const RunRecord& record);

// What a run's author should know beyond the verdict, each a line of its
// own: printed on standard error without --trace or --json, in the trace,
// and in the document's "notes" as {"code", "text"}.
struct RunNote {
  const char* code;  // not_fetched, wrong_kind, windows_assumed
  std::string text;
};
std::vector<RunNote> runNotes(const RunRecord& record);

// What the installer gets, as `run` prints it without --trace or --json.
void printResult(const RunRecord& record, FILE* out);
// The explanation of --trace, as lines of text.
void printTrace(const RunRecord& record, FILE* out);
// The check's outcome in one sentence: the last line of --trace, and the
// verdict of --json.
std::string verdictText(const RunRecord& record);
// The document of --json.
std::string runJson(const RunRecord& record);

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
