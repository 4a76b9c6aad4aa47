// One list's lint as `quorven lint` asks for it, made on the core of the
// flavour named (lint_list.cpp, built for each core); the command reads
// its options and prints the results once for both (lint_command.cpp).
#pragma once

#include <string>

#include "tools/lint_rule_table.h"
#include "tools/lint_warnings.h"

namespace quorven::tool {

// One list's lint: its warnings, or the error that kept it from being read.
struct ListLint {
  std::string name;
  ListKind kind = ListKind::Unknown;
  LintResult lint;
  std::string error;  // empty when the list was read
};

// How a list given as a URL is fetched, as `run` fetches it.
struct LintFetch {
  // --cacert's: the CAs that an https server's certificate is checked
  // against, or empty for the system's store.
  std::string caCertFile;
  // The flavour that the User-Agent names (--flavour).
  std::string flavour;
};

// Lints the list of name (a path or a URL) as kind, or as the kind it
// shows (Unknown); an error, already reported, leaves result->error set.
namespace ansi_core {
void lintOnCore(const std::string& name, ListKind kind,
                const LintFetch& fetch, ListLint* result);
}
namespace unicode_core {
void lintOnCore(const std::string& name, ListKind kind,
                const LintFetch& fetch, ListLint* result);
}

}  // namespace quorven::tool
