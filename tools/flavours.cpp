/*
 * Holds the flavour table and finds a row by its exact, case-sensitive name; lint takes the first
 * row when --flavour is not given.
 */
#include "tools/flavours.h"

namespace quorven::tool {

const Flavour kFlavours[3] = {
    {"x86-ansi", false, false},
    {"x86-unicode", true, false},
    {"amd64-unicode", true, true},
};

const char kFlavourChoices[] = "use x86-ansi, x86-unicode or amd64-unicode";

const Flavour* findFlavour(const std::string& name) {
  for (const Flavour& flavour : kFlavours)
    if (name == flavour.name) return &flavour;
  return nullptr;
}

}  // namespace quorven::tool
