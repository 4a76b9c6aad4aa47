#include "platform/win32/win32_backend.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

const Win32Files files;
const Win32Registry registry;
const Win32Clock clock;
const Win32Messages messages;
const Win32CodePage codePage;
const Win32Memory memory;

// Nothing ever writes to these objects: casting their constness away for
// the interfaces' sake is safe.
template <typename Service>
constexpr Service& service(const Service& object) {
  return const_cast<Service&>(object);
}

const SystemServices kServices = {service(files),    service(registry),
                                  service(clock),    service(messages),
                                  service(codePage), service(memory)};

}  // namespace

const SystemServices& systemServices() { return kServices; }

QUORVEN_END_NAMESPACE
