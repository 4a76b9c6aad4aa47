// The installer's string stack and the arguments of the current call.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/installer_memory.h"
#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// One entry of the installer's string stack: a block of global memory whose
// text field is CallContext::stringSize characters long.
struct StackEntry {
  StackEntry* next;
  Char text[1];
};
// The installer's layout on 32 and 64 bits: the text right after the
// pointer, which leaves it aligned for any Char.
static_assert(offsetof(StackEntry, text) == sizeof(void*));

// The arguments of one call, as the installer passed them.
struct CallContext {
  int32_t stringSize;
  StackEntry** stackTop;  // address of the installer's top-of-stack pointer
  void* variables;        // stored, never read
};

// Bytes of an entry that we create: the next pointer, the text field and
// four more zero bytes.
uint32_t entryBytes(int32_t stringSize);

// Takes the top entry off the stack and frees it. Its text is copied into
// buffer (kTextSize) only when it fits there; otherwise, and when there is
// nothing to pop, buffer is left holding the empty text, which no download
// accepts. A URL cut to fit would name another resource.
void popString(const CallContext& call, InstallerMemory& memory, Char* buffer);

// Pushes text, cut to stringSize - 1 characters. Does nothing when there is
// no stack, the string size is below 1 or the allocation fails.
void pushString(const CallContext& call, InstallerMemory& memory,
                const Char* text);

QUORVEN_END_NAMESPACE
