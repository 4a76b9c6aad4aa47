// Texts between the core and the host. The core's texts are Char strings;
// the host keeps its texts (paths, URLs, message boxes, .reg names and the
// tests' texts) in std::string: in the ANSI flavour the core's bytes as
// they are (Windows-1252), in the Unicode flavours UTF-8, which Linux
// paths, libcurl and the terminal take.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

using CoreString = std::basic_string<Char>;

// The host text of a core text; null gives the empty text. A lone
// surrogate becomes U+FFFD.
std::string hostText(const Char* text);
std::string hostText(const Char* text, size_t length);
// The core text of a host text. Malformed UTF-8 decodes as Windows'
// converter decodes it (platform/utf8.h).
CoreString coreText(const std::string& text);

QUORVEN_END_NAMESPACE
