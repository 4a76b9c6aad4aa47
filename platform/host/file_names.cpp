#include "platform/host/file_names.h"

QUORVEN_BEGIN_NAMESPACE

Char refusedNameCharacter(const Char* path) {
  if (!path) return 0;
  // A drive's colon: "C:\" at the start (a host folder "a:b" is none).
  const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') ||
                      (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' &&
                     (path[2] == '\\' || path[2] == '/' || path[2] == 0);
  for (const Char* c = drive ? path + 2 : path; *c; ++c) {
    const Char character = *c;
    if ((character >= 1 && character <= 31) || character == '<' ||
        character == '>' || character == ':' || character == '"' ||
        character == '|' || character == '?' || character == '*')
      return character;
  }
  return 0;
}

QUORVEN_END_NAMESPACE
