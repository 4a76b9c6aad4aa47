#include "tools/command_line.h"

#include <algorithm>

#include <CLI/CLI.hpp>

namespace quorven::tool {

namespace {
const char kHelp[] = "--help";
}  // namespace

CommandLine::CommandLine() { flag(kHelp, &help_); }

void CommandLine::option(const char* name, std::string* value, bool* given) {
  declared_.push_back({name, Kind::Single, value, given, nullptr, nullptr});
}

void CommandLine::repeatable(const char* name,
                             std::vector<std::string>* values) {
  declared_.push_back(
      {name, Kind::Repeatable, nullptr, nullptr, values, nullptr});
}

void CommandLine::flag(const char* name, bool* on) {
  declared_.push_back({name, Kind::Flag, nullptr, nullptr, nullptr, on});
}

const CommandLine::Declared* CommandLine::find(const std::string& name) const {
  for (const Declared& option : declared_)
    if (option.name == name) return &option;
  return nullptr;
}

bool CommandLine::parse(const std::vector<std::string>& args,
                        std::string* error) {
  error->clear();
  positional_.clear();

  // CLI11 2.1 reads "--name=" as "--name" and takes the next argument for
  // its value, and would report a flag's value in its own words. So each
  // option's value is set apart first, as CLI11 itself takes values: the
  // argument after "--name", whatever it is, or what follows the "=".
  // An option that errs here is left out; its error comes after those of
  // unknown options, which CLI11 finds.
  std::vector<std::string> tokens;
  std::string ownError;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name, inlineValue;
    if (optionsEnded || !CLI::detail::split_long(arg, name, inlineValue)) {
      if (arg == "--") optionsEnded = true;
      tokens.push_back(arg);
      continue;
    }
    const Declared* option = find("--" + name);
    const bool hasInlineValue = arg.find('=') != std::string::npos;
    if (!option) {
      tokens.push_back(arg);
    } else if (option->kind == Kind::Flag) {
      if (!hasInlineValue)
        tokens.push_back(arg);
      else if (ownError.empty())
        ownError = "option " + option->name + " takes no value";
    } else if (hasInlineValue || i + 1 < args.size()) {
      tokens.push_back(option->name);
      tokens.push_back(hasInlineValue ? inlineValue : args[++i]);
    } else if (ownError.empty()) {
      ownError = "option " + option->name + " needs a value";
    }
  }

  CLI::App app;
  app.set_help_flag();     // the command prints its own help
  app.allow_extras(true);  // unknown options and positional arguments
  app.allow_windows_style_options(false);  // "/x" is a path
  std::vector<CLI::Option*> read;
  for (const Declared& option : declared_) {
    if (option.kind == Kind::Flag) {
      read.push_back(
          app.add_flag(option.name == kHelp ? "-h,--help" : option.name));
    } else {
      // One value a time, taken as it is: with extra arguments allowed
      // CLI11 would take "[a,b]" for the two values a and b.
      read.push_back(
          app.add_option(option.name)
              ->type_size(1)
              ->expected(1)
              ->allow_extra_args(false)
              ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
    }
  }
  std::reverse(tokens.begin(), tokens.end());  // CLI11 takes them last first
  try {
    app.parse(tokens);
  } catch (const CLI::ParseError& failure) {
    // CLI11 throws for a value missing or given to a flag, which the pass
    // above has refused already: this is kept for what it may add.
    *error = std::string("cannot read the options: ") + failure.what();
    return false;
  }

  // What CLI11 left: the positional arguments, unknown options, and the
  // "--" that ended the options.
  optionsEnded = false;
  for (const std::string& arg : app.remaining()) {
    std::string name, rest;
    if (optionsEnded) {
      positional_.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (CLI::detail::split_long(arg, name, rest) ||
               CLI::detail::split_short(arg, name, rest)) {
      // Named as far as "=": "--verbose=3" is the option --verbose.
      const bool isLong = arg.compare(0, 2, "--") == 0;
      if (error->empty())
        *error =
            "unknown option " + (isLong ? arg.substr(0, arg.find('=')) : arg);
    } else {
      positional_.push_back(arg);
    }
  }
  if (error->empty()) *error = ownError;
  for (size_t i = 0; i < declared_.size() && error->empty(); ++i)
    if (declared_[i].kind == Kind::Single && read[i]->count() > 1)
      *error = "option " + declared_[i].name +
               " is given more than once: it takes one value";
  if (!error->empty()) return false;

  for (size_t i = 0; i < declared_.size(); ++i) {
    const Declared& option = declared_[i];
    const std::vector<std::string>& values = read[i]->results();
    switch (option.kind) {
      case Kind::Single:
        if (option.given) *option.given = !values.empty();
        if (!values.empty()) *option.value = values.front();
        break;
      case Kind::Repeatable:
        option.values->insert(option.values->end(), values.begin(),
                              values.end());
        break;
      case Kind::Flag:
        *option.on = read[i]->count() > 0;
        break;
    }
  }
  return true;
}

}  // namespace quorven::tool
