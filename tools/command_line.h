// The options of one command of the tool (`run`, `lint`), read by CLI11
// (command_line.cpp) in the rules that docs/quorven.1 gives: "--name VALUE"
// or "--name=VALUE" (an empty VALUE too), flags without a value, "-h" and
// "--help", options anywhere among the other arguments, "--" ending the
// options; every other argument is positional, as it is, whatever its
// characters. Errors come in our words, never in CLI11's.
//
// A command declares each option with one line, then parses:
//   CommandLine line;
//   line.option("--today", &today);
//   line.repeatable("--registry", &registryFiles);
//   line.flag("--trace", &trace);
//   if (!line.parse(args, &error)) return usageError("run", error);
#pragma once

#include <string>
#include <vector>

namespace quorven::tool {

class CommandLine {
 public:
  CommandLine();  // declares -h and --help
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // An option with a value, given at most once: a second one is a usage
  // error. *given, if given, says whether it was (with an empty value too).
  void option(const char* name, std::string* value, bool* given = nullptr);
  // An option with a value each time it is given, as often as the user
  // likes: all its values, in the order given.
  void repeatable(const char* name, std::vector<std::string>* values);
  // An option without a value; a value given to it is a usage error.
  void flag(const char* name, bool* on);

  // Reads args, those after the command's name, into what the declarations
  // point to and into positional() and help(). False with *error set to a
  // usage error: an unknown option, a value given to a flag, an option
  // without its value, an option of one value given twice.
  bool parse(const std::vector<std::string>& args, std::string* error);

  const std::vector<std::string>& positional() const { return positional_; }
  // -h or --help was given; the other options are read all the same.
  bool help() const { return help_; }

 private:
  enum class Kind { Single, Repeatable, Flag };
  struct Declared {
    std::string name;
    Kind kind;
    std::string* value;
    bool* given;
    std::vector<std::string>* values;
    bool* on;
  };
  const Declared* find(const std::string& name) const;

  std::vector<Declared> declared_;
  std::vector<std::string> positional_;
  bool help_ = false;
};

}  // namespace quorven::tool
