// Whole-file reads for the host back end.
#pragma once

#include <string>

namespace quorven {

// Reads the regular file at path into bytes; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string* bytes);

}  // namespace quorven
