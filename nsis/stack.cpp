#include "nsis/stack.h"

#include <stddef.h>

QUORVEN_BEGIN_NAMESPACE

uint32_t entryBytes(int32_t stringSize) {
  return static_cast<uint32_t>(offsetof(StackEntry, text)) +
         static_cast<uint32_t>(stringSize) * sizeof(Char) + 4;
}

void popString(const CallContext& call, InstallerMemory& memory, Char* buffer) {
  buffer[0] = 0;
  if (!call.stackTop || !*call.stackTop) return;
  StackEntry* top = *call.stackTop;
  size_t field = call.stringSize > 0 ? static_cast<size_t>(call.stringSize) : 0;
  size_t length = textLength(top->text, field);
  if (length < kTextSize) {
    copyChars(buffer, top->text, length);
    buffer[length] = 0;
  }
  *call.stackTop = top->next;
  memory.freeEntry(top);
}

void pushString(const CallContext& call, InstallerMemory& memory,
                const Char* text) {
  if (!call.stackTop || call.stringSize < 1) return;
  auto* entry = static_cast<StackEntry*>(
      memory.allocEntry(entryBytes(call.stringSize)));
  if (!entry) return;
  size_t length =
      textLength(text, static_cast<size_t>(call.stringSize) - 1);
  copyChars(entry->text, text, length);  // the rest is already zero
  entry->next = *call.stackTop;
  *call.stackTop = entry;
}

QUORVEN_END_NAMESPACE
