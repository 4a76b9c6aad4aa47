// The host back end: the platform services on Linux, for tests and tools.
// An in-memory registry loaded from .reg files, downloads with libcurl, a
// temporary directory of our own, a date that can be set, and message boxes
// recorded instead of shown: one class a service, in a file of its own.
#pragma once

#include "platform/host/host_clock.h"
#include "platform/host/host_code_page.h"
#include "platform/host/host_file_service.h"
#include "platform/host/host_installer_memory.h"
#include "platform/host/memory_registry.h"
#include "platform/host/recorded_messages.h"
#include "platform/system.h"

QUORVEN_BEGIN_NAMESPACE

// One of each service, set up in one place by whatever runs checks: a tool
// run, a test, a fuzz target. A test that needs another behaviour of one
// service wraps that interface alone (tests/unit/forwarding_registry.h,
// tests/unit/code_pages.h).
class HostSystem {
 public:
  HostSystem() = default;
  HostSystem(const HostSystem&) = delete;
  HostSystem& operator=(const HostSystem&) = delete;

  // Every service, the registry included.
  SystemServices services();

  HostFiles& files() { return files_; }
  MemoryRegistry& registry() { return registry_; }
  HostClock& clock() { return clock_; }
  RecordedMessages& messages() { return messages_; }
  HostCodePage& codePage() { return codePage_; }
  HostInstallerMemory& installerMemory() { return installerMemory_; }

 private:
  HostFiles files_;
  MemoryRegistry registry_;
  HostClock clock_;
  RecordedMessages messages_;
  HostCodePage codePage_;
  HostInstallerMemory installerMemory_;
};

// The build's own services, which systemServices() gives: the exports
// (nsis/plugin_entry.cpp) take them from there, since an installer's call
// carries none. They live as long as the program, as the DLL's live as long
// as the module. Only the tests of the exports themselves set it up; every
// other run builds a HostSystem of its own.
HostSystem& hostSystem();

QUORVEN_END_NAMESPACE
