#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <nlohmann/json.hpp>

#include "checks/list_rules.h"
#include "platform/host/host_files.h"
#include "tools/cli.h"

namespace quorven::tool {

namespace {

bool errorsAsJson = false;

// The error document of --json; line 0 when there is none.
void printErrorJson(const char* kind, const std::string& message,
                    const std::string& file, long line) {
  if (!errorsAsJson) return;
  nlohmann::ordered_json json;
  json["format"] = kJsonFormat;
  json["error"]["kind"] = kind;
  // Messages name files and texts as given: bytes that are no UTF-8 are
  // replaced rather than fail the document.
  json["error"]["message"] = message;
  json["error"]["file"] =
      file.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(file);
  json["error"]["line"] = line > 0 ? nlohmann::ordered_json(line)
                                   : nlohmann::ordered_json();
  fputs((json.dump(2, ' ', false,
                   nlohmann::ordered_json::error_handler_t::replace) +
         "\n")
            .c_str(),
        stdout);
}

}  // namespace

void reportErrorsAsJson(bool on) { errorsAsJson = on; }

// Messages name files and arguments as given: a tab or a line feed in a
// name is shown escaped, so that one message stays one line; the JSON
// document has the exact text.
void reportError(const std::string& text, const std::string& file) {
  fprintf(stderr, "quorven: error: %s\n", visible(text).c_str());
  printErrorJson(file.empty() ? "error" : "file", text, file, 0);
}

int usageError(const std::string& command, const std::string& text) {
  fprintf(stderr, "quorven: error: %s\n", visible(text).c_str());
  printErrorJson("usage", text, "", 0);
  fprintf(stderr, "Try 'quorven %s--help'.\n",
          command.empty() ? "" : (command + " ").c_str());
  return kExitUsage;
}

void reportFileError(const std::string& file, const std::string& error) {
  // "FILE:LINE: what" becomes "FILE:LINE: error: what".
  if (error.compare(0, file.size(), file) == 0) {
    size_t colon = error.find(": ", file.size());
    if (colon != std::string::npos) {
      // The message may quote the file's own bytes: shown escaped, so that
      // a terminal takes no control sequence from them.
      fprintf(stderr, "%s: error: %s\n", error.substr(0, colon).c_str(),
              visible(error.substr(colon + 2)).c_str());
      const std::string where = error.substr(file.size(), colon - file.size());
      long line = where.size() > 1 && where[0] == ':'
                      ? strtol(where.c_str() + 1, nullptr, 10)
                      : 0;
      printErrorJson("file", error.substr(colon + 2), file, line);
      return;
    }
  }
  fprintf(stderr, "%s: error: %s\n", file.c_str(), visible(error).c_str());
  printErrorJson("file", error, file, 0);
}

bool looksLikeUrl(const std::string& text) {
  return urlSchemeLength(text.c_str()) != 0;
}

bool isFetchableUrl(const std::string& url) {
  std::string scheme = url.substr(0, urlSchemeLength(url.c_str()));
  for (char& c : scheme) c = foldAsciiCase(c);
  return scheme == "http" || scheme == "https" || scheme == "file";
}

std::string percentEncoded(const std::string& text, const char* kept) {
  std::string encoded;
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (isalnum(c) || strchr(kept, c)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

#if !defined(_WIN32)
std::string fileUrl(const std::string& path) {
  std::error_code ignored;
  std::string absolute =
      std::filesystem::absolute(path, ignored).lexically_normal().string();
  if (absolute.empty()) absolute = path;
  return "file://" + percentEncoded(absolute, "/-._~");
}
#endif

bool readInputFile(const std::string& path, std::string* data,
                   std::string* error, size_t limit) {
  errno = 0;
  switch (readRegularFile(path, data, limit)) {
    case FileRead::Done:
      return true;
    case FileRead::NotRegular: {
      std::error_code code;
      *error = std::filesystem::is_directory(std::filesystem::u8path(path), code)
                   ? "cannot read: it is a directory"
                   : "cannot read: not a regular file";
      return false;
    }
    case FileRead::TooLarge:
      *error = "cannot read: it has more than " + std::to_string(limit) +
               " bytes, the most that the plug-in downloads";
      return false;
    case FileRead::NotOpened:
    case FileRead::Failed: {
      *error = std::string("cannot read: ") + strerror(errno);
      // Windows opens no folder as a file and says only EACCES.
      std::error_code code;
      if (std::filesystem::is_directory(std::filesystem::u8path(path), code))
        *error = "cannot read: it is a directory";
      return false;
    }
  }
  return false;
}

bool readStandardInput(std::string* data, std::string* error, size_t limit) {
#if defined(_WIN32)
  // A list's bytes as they come: no CR LF made LF, no ^Z taken as the end.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  errno = 0;
  data->clear();
  char buffer[65536];
  for (;;) {
    size_t got = fread(buffer, 1, sizeof buffer, stdin);
    if (got > limit - data->size()) {
      *error = "cannot read: it has more than " + std::to_string(limit) +
               " bytes, the most that the plug-in downloads";
      return false;
    }
    data->append(buffer, got);
    if (got < sizeof buffer) break;
  }
  if (ferror(stdin)) {
    *error = std::string("cannot read: ") + strerror(errno);
    return false;
  }
  return true;
}

std::string visible(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string quoted(const std::string& text) {
  return "\"" + visible(text) + "\"";
}

std::string entrySection(int32_t number) {
  Char section[kTextSize];
  formatEntrySection(section, number);
  return section;
}

bool looksLikeMachineRoot(const std::string& text) {
  std::string bare;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '"' && c != '\'')
      bare += foldAsciiCase(c);
  return selectRoot(text.c_str()) != RegRoot::LocalMachine &&
         (bare == "hklm" || bare == "hkey_local_machine");
}

// Why --cacert is refused, or null where it is taken: the Windows build
// fetches through WinINet, as the plug-in does, which trusts the machine's
// certificate store alone.
#if defined(_WIN32)
constexpr const char* kCaCertRefused =
    "--cacert is for the Linux tool: on Windows lists are fetched as the "
    "plug-in fetches them, trusting the CAs of the machine's certificate "
    "store";
#else
constexpr const char* kCaCertRefused = nullptr;
#endif

int checkCaCertFile(const std::string& command, const std::string& file) {
  if (kCaCertRefused) return usageError(command, kCaCertRefused);
  std::string why;
  if (!readInputFile(file, nullptr, &why))
    return usageError(command, "--cacert '" + file + "': " + why);
  return kExitOk;
}

}  // namespace quorven::tool
