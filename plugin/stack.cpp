#include "plugin/stack.h"

#include <stddef.h>
#include <string.h>

#include "platform/platform.h"

namespace quorven {

CallContext callContext;

uint32_t entryBytes(int32_t stringSize) {
  return static_cast<uint32_t>(offsetof(StackEntry, text)) +
         static_cast<uint32_t>(stringSize) + 4;
}

void popString(char* buffer) {
  buffer[0] = '\0';
  if (!callContext.stackTop || !*callContext.stackTop) return;
  StackEntry* top = *callContext.stackTop;
  size_t field = callContext.stringSize > 0
                     ? static_cast<size_t>(callContext.stringSize)
                     : 0;
  size_t length = strnlen(top->text, field);
  if (length < kTextSize) {
    memcpy(buffer, top->text, length);
    buffer[length] = '\0';
  }
  *callContext.stackTop = top->next;
  platform().freeEntry(top);
}

void pushString(const char* text) {
  if (!callContext.stackTop || callContext.stringSize < 1) return;
  auto* entry = static_cast<StackEntry*>(
      platform().allocEntry(entryBytes(callContext.stringSize)));
  if (!entry) return;
  size_t length = strnlen(text, static_cast<size_t>(callContext.stringSize) - 1);
  memcpy(entry->text, text, length);  // the rest of the block is already zero
  entry->next = *callContext.stackTop;
  *callContext.stackTop = entry;
}

}  // namespace quorven
