#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>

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

void reportError(const std::string& text, const std::string& file) {
  fprintf(stderr, "quorven: error: %s\n", text.c_str());
  printErrorJson(file.empty() ? "error" : "file", text, file, 0);
}

int usageError(const std::string& command, const std::string& text) {
  fprintf(stderr, "quorven: error: %s\n", text.c_str());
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

bool ParsedArgs::has(const std::string& name) const {
  for (const auto& option : options)
    if (option.first == name) return true;
  return false;
}

bool parseArgs(const std::vector<std::string>& args,
               const std::vector<std::string>& withValue,
               const std::vector<std::string>& flags, ParsedArgs* parsed,
               std::string* error) {
  auto listed = [](const std::vector<std::string>& names,
                   const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed->positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      parsed->help = true;
      continue;
    }
    std::string name = arg;
    std::string value;
    bool inlineValue = false;
    size_t equals = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      inlineValue = true;
    }
    if (listed(withValue, name)) {
      if (!inlineValue) {
        if (i + 1 >= args.size()) {
          *error = "option " + name + " needs a value";
          return false;
        }
        value = args[++i];
      }
      parsed->options.emplace_back(name, value);
    } else if (listed(flags, name)) {
      if (inlineValue) {
        *error = "option " + name + " takes no value";
        return false;
      }
      parsed->options.emplace_back(name, "");
    } else {
      *error = "unknown option " + name;
      return false;
    }
  }
  return true;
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

}  // namespace quorven::tool
