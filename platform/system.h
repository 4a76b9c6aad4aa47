// The services of the system the build runs on, one of each. The back end
// that the build chose (platform/win32 or platform/host) defines them.
#pragma once

#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/installer_memory.h"
#include "platform/registry.h"
#include "platform/user_messages.h"

QUORVEN_BEGIN_NAMESPACE

struct SystemServices {
  Files& files;
  Registry& registry;
  Clock& clock;
  UserMessages& messages;
  CodePage& codePage;
  InstallerMemory& memory;

  // These services with one replaced: by a wrapper of that one concern,
  // say, which a test puts in front of it.
  SystemServices with(Files& other) const {
    return {other, registry, clock, messages, codePage, memory};
  }
  SystemServices with(Registry& other) const {
    return {files, other, clock, messages, codePage, memory};
  }
  SystemServices with(CodePage& other) const {
    return {files, registry, clock, messages, other, memory};
  }
  SystemServices with(UserMessages& other) const {
    return {files, registry, clock, other, codePage, memory};
  }
};

const SystemServices& systemServices();

QUORVEN_END_NAMESPACE
