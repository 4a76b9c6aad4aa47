// The NSIS flavours whose rules the tool runs, by the names of their
// Plugins folders, for `run --flavour` and `lint --flavour`.
#pragma once

#include <string>

namespace quorven::tool {

// The two Unicode ones share the Unicode core; a 64-bit plug-in runs on
// 64-bit Windows only, and in its 64-bit registry view.
struct Flavour {
  const char* name;
  bool unicode;
  bool bits64;
};

extern const Flavour kFlavours[3];  // x86-ansi (the default) first

// The flavour of name, or null.
const Flavour* findFlavour(const std::string& name);
// What a usage error says after naming a value that is no flavour.
extern const char kFlavourChoices[];

}  // namespace quorven::tool
