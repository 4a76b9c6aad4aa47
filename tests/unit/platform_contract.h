// What the platform contract test (platform_contract_test.cpp) needs of a
// back end beyond its services: a folder of the test's own, a registry it
// may fill, and an address from which a file in that folder downloads.
// The host build runs the cases on the host back end; the Windows test
// program (tests/unit/win32) runs the same cases on the Win32 back end.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/system.h"

namespace quorven {

struct BackEnd {
  virtual ~BackEnd() = default;
  virtual SystemServices services() = 0;
  // Puts the keys and values of a .reg text where the back end's registry
  // reads them.
  virtual bool loadRegistry(const std::string& regText) = 0;
  // What download() takes for the file called name in the test's folder:
  // its path where the back end reads files, an http URL where it
  // downloads from servers only.
  virtual std::string sourceOf(const std::string& name) = 0;
};

struct BackEndFactory {
  const char* name;
  // An empty folder of the test's own (its path without a trailing
  // separator), or the empty text when the back end cannot run here, with
  // the reason in *why.
  std::function<std::string(std::string* why)> newFolder;
  // The back end on that folder (the path with a trailing separator).
  std::function<std::unique_ptr<BackEnd>(const std::string& folder)> make;
};

// GoogleTest names a failed case's back end by this.
inline void PrintTo(const BackEndFactory& factory, std::ostream* out) {
  *out << factory.name;
}

#if defined(_WIN32)
// tests/unit/win32/win32_contract_back_end.cpp
BackEndFactory win32BackEnd();
#endif

}  // namespace quorven
