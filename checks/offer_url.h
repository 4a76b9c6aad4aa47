// The reset list's offer URL, divided as a file path is.
#pragma once

#include "platform/code_page.h"
#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// The part up to and including the last "/" or "\", and the name after it;
// each piece at most 255 characters.
struct SplitUrl {
  Char directory[256];
  Char name[512];
};

// Drops a leading "x:"; a double-byte character of the code page is never
// taken for a separator or a dot, nor cut in two.
void splitOfferUrl(CodePage& codePage, const Char* text, SplitUrl* parts);

QUORVEN_END_NAMESPACE
