// The list author's command-line tool: commands, options and shared helpers.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace quorven::tool {

constexpr int kExitOk = 0;
constexpr int kExitWarned = 1;
constexpr int kExitUsage = 2;

extern const char kVersion[];

// The "format" member of every JSON document the tool prints: raised when
// a member goes or changes its meaning, not when one is added.
constexpr int kJsonFormat = 1;

// The whole command line after the program's name, in UTF-8; the exit
// status. main() of each system calls it with its own arguments.
int toolMain(const std::vector<std::string>& args);

// Each takes the arguments after its command name.
int runCommand(const std::vector<std::string>& args);
int lintCommand(const std::vector<std::string>& args);

void printMainHelp(FILE* out);
void printRunHelp(FILE* out);
void printLintHelp(FILE* out);

// With --json: each error below also comes as a JSON document on standard
// output, {"format", "error": {"kind", "message", "file", "line"}}, so that
// a script reads one document whatever happened.
void reportErrorsAsJson(bool on);

// "quorven: error: text" on standard error, control characters as \xNN;
// file names the file it is about, if any (kind "file" in the JSON
// document, "error" without one).
void reportError(const std::string& text, const std::string& file = "");
// Reports text and where to find the command's help; returns kExitUsage.
int usageError(const std::string& command, const std::string& text);
// An error that a file reader gave as "FILE:LINE: what": printed as
// "FILE:LINE: error: what", which editors can jump to.
void reportFileError(const std::string& file, const std::string& error);

// --cacert FILE of command: kExitOk when this system takes the option and
// FILE can be read; else the usage error, reported, and kExitUsage.
int checkCaCertFile(const std::string& command, const std::string& file);

// True when text begins with a URL scheme and "://".
bool looksLikeUrl(const std::string& text);
// True for a URL of a scheme that the tool fetches as the plug-in does:
// http and https, and file for lists on this machine; in any letter case.
bool isFetchableUrl(const std::string& url);
// A file URL for a local path, made absolute and percent-encoded
// (windows_paths.cpp has the one of Windows: file:///C:/...).
std::string fileUrl(const std::string& path);
// text with every byte but ASCII letters, digits and those of kept written
// as %XX.
std::string percentEncoded(const std::string& text, const char* kept);

// The file named on the command line, read as the host back end reads
// files (platform/host/host_files.h): a regular file only, never a pipe or
// a device, of at most limit bytes; with data null it is only opened.
// False with *error set to "cannot read: reason".
bool readInputFile(const std::string& path, std::string* data,
                   std::string* error, size_t limit = SIZE_MAX);

// The LIST that stands for standard input, and the name messages give it,
// as other linters do.
constexpr char kStandardInputName[] = "-";
// Standard input read whole, as readInputFile reads a file: at most limit
// bytes. False with *error set to "cannot read: reason".
bool readStandardInput(std::string* data, std::string* error,
                       size_t limit = SIZE_MAX);

// text with control characters written as \xNN, so that one text stays on
// one line of output.
std::string visible(const std::string& text);
// The same in double quotes.
std::string quoted(const std::string& text);

// The section of check entry number: CHECK1, CHECK2, ...
std::string entrySection(int32_t number);

// A root text that its author most likely meant as the machine root, though
// it is not exactly "HKLM": hklm, HKEY_LOCAL_MACHINE, "HKLM " and the like.
bool looksLikeMachineRoot(const std::string& text);

}  // namespace quorven::tool
