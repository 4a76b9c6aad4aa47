// quorven: try a check list the way the plug-in reads it, and lint it.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "checks/list_rules.h"
#include "platform/files.h"
#include "tools/cli.h"

namespace quorven::tool {

// QUORVEN_VERSION has to expand to a string literal, quotes included, because a char array is
// initialised from it.
const char kVersion[] = QUORVEN_VERSION;  // project() in CMakeLists.txt

// The one text of the help, with the lines that differ on Windows, where
// the tool reads the machine's registry and fetches through WinINet.
#if defined(_WIN32)
#define QUORVEN_ON_SYSTEM(onLinux, onWindows) onWindows
#else
// The preprocessor picks one argument, and the compiler joins it with the literals before and
// after it, so a variant can begin or end in the middle of a sentence. An argument may be several
// literals in a row, as long as no comma stands between them outside the quotes; such a comma
// would start a third argument. Both arguments must be literals, since a variable cannot be joined
// this way.
#define QUORVEN_ON_SYSTEM(onLinux, onWindows) onLinux
#endif

// The caller picks the stream: toolMain passes stdout when help was asked for and stderr when the
// command is missing, so that a pipe reading the output gets no help text in place of data.
void printMainHelp(FILE* out) {
  // The whole text is one literal by the time fputs sees it. fputs reads no % conversions and adds
  // no line end, so the text brings its own last \n. Where a source line breaks without \n, as
  // after "QUORVEN4 on a ", the output line goes on.
  fputs(
      "Usage: quorven COMMAND [OPTIONS] ...\n"
      "\n"
      QUORVEN_ON_SYSTEM(
          "Try the check lists of the Quorven installer plug-in without Windows:\n"
          "the same checks as the plug-in, on a registry loaded from regedit\n"
          "exports.\n",
          "Try the check lists of the Quorven installer plug-in: the same checks\n"
          "as the plug-in, on this machine's registry or on one loaded from\n"
          "regedit exports.\n")
      "\n"
      "Commands:\n"
      "  run EXPORT LIST   run QUORVEN, QUORVEN2, QUORVEN3 or QUORVEN4 on a "
      "list\n"
      "                    and print what the installer would pop\n"
      "  lint LIST...      warn about what in a list will not read as meant\n"
      "  help [COMMAND]    this text, or the options of a command\n"
      "\n"
      "Options:\n"
      "  -h, --help        this text; 'quorven COMMAND --help' for a command\n"
      "  --version         the tool's version\n"
      "\n"
      "Examples:\n"
      "  quorven run QUORVEN2 instpage.ini --registry machine.reg --trace\n"
      "  quorven lint instpage.ini resetpage.ini\n",
      out);
}

// Written in three calls, because only the paragraph on fetching takes numbers from constants.
// That one goes through fprintf, where a literal % would have to be doubled, in both system
// variants too; its two %u take kStallSeconds first and kDeadlineSeconds second. The calls must
// stay in this order on the same stream to read as one text.
void printRunHelp(FILE* out) {
  // Several variants continue a sentence begun in the shared text: "Without" ends the line before
  // the first one, and both of its variants start with "it". Changing the shared words means
  // checking both variants, and each must end its own lines with \n. Numbers such as 512 MiB and
  // the default of 1024, and the names of the fetch failures, are typed in here, so nothing
  // updates them when the code that they describe changes. A backslash is doubled to print once:
  // "\\xNN" shows as \xNN, while a single one would start a hex escape.
  fputs(
      "Usage: quorven run EXPORT LIST [OPTIONS]\n"
      "\n"
      "Runs the check EXPORT exactly as the plug-in does: LIST is pushed on "
      "an\n"
      "installer's string stack, the check fetches it into the temporary\n"
      "directory, reads the registry and pushes its verdict. Prints the\n"
      "strings that the installer pops, top first, one per line. QUORVEN4\n"
      "also shows message boxes: they come first, one per line, as\n"
      "'box N: TEXT'.\n"
      "\n"
      "EXPORT  QUORVEN, QUORVEN2, QUORVEN3 or QUORVEN4\n"
      "LIST    an http, https or file URL, or the path of a list file\n"
      "\n"
      "Options:\n"
      "  --registry FILE.reg  load the machine's registry from a regedit "
      "export\n"
      "                       (REGEDIT4 or version 5.00); repeat for several\n"
      "                       files, later ones add to earlier ones. Without\n"
      QUORVEN_ON_SYSTEM(
          "                       it the registry is empty. A file of more than\n"
          "                       512 MiB is refused: the registry it makes takes\n"
          "                       a few times the file in memory.\n",
          "                       it this machine's registry, read only. A file\n"
          "                       of more than 512 MiB is refused: the registry\n"
          "                       it makes takes a few times the file in memory.\n")
      "                         --registry hklm.reg --registry users.reg\n"
      "  --today YYYYMMDD     the date for the uninstall-history test of\n"
      "                       QUORVEN2 and QUORVEN3 (default: today)\n"
      "                         --today 20240131\n"
      "  --temp DIR           where the run makes its temporary directory:\n"
      "                       a fresh folder DIR/quorven-run-XXXXXX that the\n"
      "                       list is fetched into, removed afterwards with\n"
      "                       all in it; nothing else in DIR is touched\n"
      QUORVEN_ON_SYSTEM(
          "                       (default: $TMPDIR or /tmp)\n",
          "                       (default: GetTempPath's folder, from TMP or\n"
          "                       TEMP)\n")
      "                         --temp /tmp/quorven\n"
      "  --string-size N      the installer's string size (default 1024);\n"
      "                       pushed strings are cut to N - 1 characters\n"
      "                         --string-size 256\n"
      "  --flavour F          the plug-in flavour whose rules run, as NSIS\n"
      "                       names its Plugins folders: x86-ansi (default),\n"
      "                       x86-unicode or amd64-unicode. The Unicode ones\n"
      "                       keep UTF-16 lists and registry texts as they\n"
      QUORVEN_ON_SYSTEM(
          "                       are; x86-ansi converts them to Windows-1252, so\n"
          "                       a character it lacks reads as '?'\n",
          "                       are; x86-ansi converts them to this machine's\n"
          "                       ANSI code page, as the installer does here, so\n"
          "                       a character it lacks reads as '?'\n")
      "                         --flavour x86-unicode\n"
      "  --reg-view 32|64     SetRegView: the registry view of every key the\n"
      "                       checks open. On 64-bit Windows (amd64-unicode, or\n"
      "                       a registry holding HKLM\\SOFTWARE\\WOW6432Node) the\n"
      "                       x86 flavours read HKLM\\SOFTWARE in the 32-bit view,\n"
      "                       at HKLM\\SOFTWARE\\WOW6432Node, amd64-unicode in the\n"
      "                       64-bit view, unless this names the other one. On\n"
      "                       32-bit Windows it changes nothing\n"
      "                         --reg-view 64\n"
      "  --windows 32|64      the Windows the registry stands for. Without it\n"
      "                       amd64-unicode runs on 64-bit Windows, the x86\n"
      "                       flavours on 64-bit Windows when the registry\n"
      "                       holds HKLM\\SOFTWARE\\WOW6432Node, else on 32-bit\n"
      "                       Windows, which a note says when --registry\n"
      QUORVEN_ON_SYSTEM(
          "                       loaded one\n",
          "                       loaded one. Not with this machine's registry,\n"
          "                       which is the Windows it is\n")
      "                         --windows 64\n"
      QUORVEN_ON_SYSTEM(
          "  --cacert FILE        trust the CA certificates in FILE (PEM), as curl\n"
          "                       does, in place of the system's store, for https\n"
          "                       lists. Certificates are always checked\n"
          "                         --cacert test-ca.pem\n",
          "  --cacert FILE        Linux only: on Windows https lists are checked\n"
          "                       against the machine's certificate store, as\n"
          "                       the plug-in checks them\n")
      "  --silent             the installer runs silent: QUORVEN4 shows no\n"
      "                       boxes\n"
      "  --trace              explain the verdict step by step: the fetch\n"
      "                       (or why it failed: http_status with the status,\n"
      "                       no_connection, stalled, deadline, not_a_url,\n"
      "                       bad_answer, cut_body, no_length, encoded,\n"
      "                       bad_redirect, downgrade, too_many_redirects,\n"
      "                       too_large, unknown_issuer, expired,\n"
      "                       name_mismatch, bad_certificate, proxy_refused,\n"
      "                       unreadable, not_written), each entry read with\n"
      "                       its key, value and match, the profile key and\n"
      "                       its candidates, the history stamp and\n"
      "                       difference, the reset values\n"
      "  --json               the same as --trace, as one JSON document with\n"
      "                       \"format\": 1; an error, too, is then a document\n"
      "                       on standard output, {\"format\", \"error\": {\"kind\",\n"
      "                       \"message\", \"file\", \"line\"}}, its message also on\n"
      "                       standard error\n"
      "  -h, --help           this text\n"
      "\n"
      "Without --trace or --json, notes go to standard error as 'quorven:\n"
      "note: TEXT': a list not fetched, and why; a list of the other kind\n"
      "than EXPORT reads; a registry taken for 32-bit Windows.\n"
      "\n"
      "Each option but --registry is given at most once; '--' ends the\n"
      "options.\n"
      "\n"
      "Texts are shown as the plug-in sees them, control characters as\n"
      "\\xNN; --json has the exact texts. The Unicode flavours' texts are\n"
      "shown in UTF-8, the ANSI flavour's bytes as they are.\n"
      QUORVEN_ON_SYSTEM("",
          "On a console every text shows as it is, the ANSI flavour's bytes\n"
          "read in this machine's ANSI code page.\n")
      "\n",
      out);
  // The limits as the back ends have them (platform/files.h).
  fprintf(out,
          "URLs are fetched as the plug-in fetches them: by the same rules for\n"
          "every answer, never from https to http, within the same limits (no\n"
          "data for %u seconds, %u seconds in all), "
          QUORVEN_ON_SYSTEM(
              "through the proxy that\n"
              "https_proxy, http_proxy, all_proxy and no_proxy name, as for curl\n"
              "(the plug-in takes the proxy Windows is set to use).\n",
              "by the plug-in's own\n"
              "downloader (WinINet), through the proxy Windows is set to use.\n")
          "\n",
          kStallSeconds, kDeadlineSeconds);
  // Plain fputs again, so a % added to an example here would print as it is. In the examples
  // "\\\n" prints a backslash and then a line end, which a shell reads as a continued line, so the
  // command can be pasted whole. The exit statuses are typed as digits and have to be kept in step
  // with the constants that the commands return.
  fputs(
      "Exit status: 0 when the check ran (also when the list could not be\n"
      "fetched from a URL: that is a verdict too), 2 for bad usage, a bad "
      ".reg\n"
      "file or a list path that cannot be read.\n"
      "\n"
      "Examples:\n"
      "  quorven run QUORVEN instpage.ini --registry machine.reg\n"
      "  quorven run QUORVEN2 https://example.com/instpage.ini \\\n"
      "      --registry machine.reg --today 20240131 --trace\n"
      "  quorven run QUORVEN4 resetpage.ini --registry machine.reg --json\n"
      "  quorven run QUORVEN instpage.ini --registry machine.reg \\\n"
      "      --flavour x86-unicode\n",
      out);
}

// Has the same three steps as printRunHelp: plain text, the lines with limits from constants,
// plain text. The cuts fall inside the list of findings, so the three calls together print one
// unbroken list.
void printLintHelp(FILE* out) {
  // This part stops just before the finding on lengths, the one that needs numbers. Its last line
  // has to end with \n, or the next call would go on in the same line. The quotes in (hklm, HKCR,
  // "") are escaped so that they print and do not end the literal.
  fputs(
      "Usage: quorven lint [OPTIONS] LIST...\n"
      "\n"
      "Reports what in a check list will not read the way its author most\n"
      "likely meant, one warning per line as 'FILE:LINE:COL: warning: TEXT "
      "[CODE]',\n"
      "then a summary ('2 warnings in 1 of 3 lists', 'no warnings in 3 "
      "lists'):\n"
      "  - an empty list (no section, no key);\n"
      "  - CHECK sections that NUM never reaches, that have leading zeros\n"
      "    (CHECK01), or that are missing below NUM;\n"
      "  - a NUM with text after its digits, blanks or a sign, or no COUNTER;\n"
      "  - an empty REGVALUE, which matches where the key or value is "
      "missing;\n"
      "    an empty or missing REGPATH, a missing REGNAME;\n"
      "  - an HKEY or Key other than exactly HKLM or HKCU: only HKLM selects\n"
      "    the machine root, every other text (hklm, HKCR, \"\") the user "
      "root;\n",
      out);
  // The three %zu take the REGPATH limit, the name limit and the limit of any value, in the order
  // of the sentence. Swapped arguments would still compile and print wrong limits. Each has to be
  // a size_t, because a variadic call does not convert an argument to the type its conversion
  // expects.
  fprintf(out,
          "  - a REGPATH over %zu characters, a name over %zu, any value over "
          "%zu\n"
          "    (it is cut);\n",
          kMaxRegPathLength, kMaxResetNameLength, kTextLimit);
  fputs(
      "  - repeated sections or keys (only the first counts), lines that are\n"
      "    not keys, keys and sections that no check reads;\n"
      "  - in a reset list: a missing key, a date that is not YYYYMMDD or no\n"
      "    day of the calendar (month 13, 30 February), a url without \"/\".\n"
      "\n"
      "LINE and COL count from 1. COL counts the characters of the line as\n"
      "the list is read: a UTF-16 unit in a UTF-8 or UTF-16 list (two for a\n"
      "character beyond U+FFFF), a character of the code page in an ANSI list\n"
      "(one for a double-byte character); a tab is one. A warning points at\n"
      "the header, key or value it is about.\n"
      "\n"
      "LIST    a list file, an http, https or file URL, or - for standard\n"
      "        input (named - in what lint prints)\n"
      "\n"
      "A list with COUNTER, CHECKn or HISTORYREG is an install-check list\n"
      "(instpage.ini); one with ResetInfo is a reset list (resetpage.ini).\n"
      "\n"
      "Options:\n"
      "  --kind install|reset  lint every LIST as this kind of list\n"
      "                          --kind reset\n"
      "  --format text|json    text (default), or one JSON document with\n"
      "                        each list's warnings (line, column, code,\n"
      "                        text) and the summary; its \"format\" member\n"
      "                        is its version\n"
      "  --flavour F           lint in the rules of the plug-in flavour F, as\n"
      "                        run does: x86-ansi (default), x86-unicode or\n"
      "                        amd64-unicode. The Unicode ones read a UTF-16\n"
      "                        list as it is; x86-ansi converts it to\n"
      "                        Windows-1252, where names that differ only in\n"
      "                        characters it lacks are one name\n"
      "                          --flavour x86-unicode\n"
      "  --select CODE,...     report only the rules of these codes\n"
      "  --ignore CODE,...     report no warning of these codes (over\n"
      "                        --select); both may be given again, and the\n"
      "                        codes add up. An unknown code is an error\n"
      "                          --select Q003,Q105\n"
      "  --quiet               the warnings without the summary line\n"
      "  --rules               the code of each rule and what it warns "
      "about\n"
      QUORVEN_ON_SYSTEM(
          "  --cacert FILE         trust the CA certificates in FILE for https\n"
          "                        lists, as run --cacert does\n",
          "  --cacert FILE         Linux only, as for run\n")
      "  -h, --help            this text\n"
      "\n"
      "Each option is given at most once; '--' ends the options.\n"
      "\n"
      "A comment line silences a rule, by its code ([Q003] in a warning):\n"
      "  ; quorven-lint: disable=Q003        on the next line that is no "
      "comment\n"
      "  ; quorven-lint: disable-file=Q003   in the whole list\n"
      "Name several codes with commas. The checks read such a line as a key\n"
      "that none of them asks for, so it changes nothing for them.\n"
      "\n"
      "Exit status: 0 when no list gave a warning, 1 when one did, 2 for bad\n"
      "usage or a list that cannot be read (then no summary is printed).\n"
      "\n"
      "Examples:\n"
      "  quorven lint instpage.ini\n"
      "  quorven lint --kind reset offers/*.ini\n"
      "  quorven lint --flavour x86-unicode instpage.ini\n"
      "  quorven lint --format json lists/*.ini > lint.json\n"
      "  quorven lint --ignore Q007,Q008 lists/*.ini\n"
      "  generate-list | quorven lint -\n",
      out);
}

// Picks the command from the first argument and returns the process's exit status. args comes
// without the program's name. For {"help", "lint"} the command is "help" and rest is {"lint"}, so
// the lint help goes to stdout and kExitOk comes back. For {"lint", "a.ini"} lintCommand gets
// {"a.ini"} and its result is returned unchanged.
int toolMain(const std::vector<std::string>& args) {
  if (args.empty()) {
    // A call without a command is a usage error, so the help goes to stderr here and the status is
    // not kExitOk, unlike for --help.
    printMainHelp(stderr);
    return kExitUsage;
  }
  // The check above guarantees one argument, which both args[0] and begin() + 1 rely on. With
  // exactly one, the range is empty and so is rest.
  const std::string command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // Matches only as the first argument, and what follows is ignored: "--help run" prints the main
  // help. In "run --help" the command is "run", and the option is left to runCommand.
  if (command == "--help" || command == "-h") {
    printMainHelp(stdout);
    return kExitOk;
  }
  // Prints one line on stdout and, like --help, ignores further arguments.
  if (command == "--version") {
    printf("quorven %s\n", kVersion);
    return kExitOk;
  }
  // Only the first word after help counts, so "help run lint" prints the run help. rest[0] is read
  // after the test for an empty rest, because indexing an empty vector is undefined. A new command
  // needs a branch here as well as in the dispatch below.
  if (command == "help") {
    if (rest.empty()) {
      printMainHelp(stdout);
    } else if (rest[0] == "run") {
      printRunHelp(stdout);
    } else if (rest[0] == "lint") {
      printLintHelp(stdout);
    } else {
      // Returns at once, since falling through would reach kExitOk and report success for a topic
      // that has no help.
      return usageError("", "unknown command '" + rest[0] + "'");
    }
    return kExitOk;
  }
  // The commands get the arguments after their own name and parse them themselves; toolMain checks
  // none of them. What they return becomes the exit status, which is how lint can end with 1 for
  // warnings, a status that toolMain does not set itself.
  if (command == "run") return runCommand(rest);
  if (command == "lint") return lintCommand(rest);
  // Whatever matched nothing above ends here, also an option placed before its command: "--trace
  // run" is reported as unknown command '--trace'.
  return usageError("", "unknown command '" + command + "'");
}

}  // namespace quorven::tool

// Windows has its own entry, which takes the arguments in UTF-16
// (windows_main.cpp).
#if !defined(_WIN32)
int main(int argc, char** argv) {
  // Starts at argv + 1 to leave out the program's name, which toolMain would otherwise take for
  // the command. With nothing typed after the name the range is empty, and toolMain answers with
  // the main help on stderr.
  return quorven::tool::toolMain(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
