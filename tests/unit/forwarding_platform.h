// Hands every call to another platform; tests override the calls they
// want to change (another code page, injected faults).
#pragma once

#include "platform/platform.h"

namespace quorven {

// Arguments, results and output buffers pass through untouched, so a subclass replaces just the
// calls it overrides and the rest behave as target_ does. Calls that target_ makes on itself do
// not come back through the subclass, since they dispatch on the target's own type.
class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(Platform& target) : target_(target) {}

  void* allocEntry(size_t size) override { return target_.allocEntry(size); }
  void freeEntry(void* entry) override { target_.freeEntry(entry); }
  size_t tempPath(char* buffer, size_t size) override {
    return target_.tempPath(buffer, size);
  }
  bool download(const char* url, const char* path) override {
    return target_.download(url, path);
  }
  bool readFile(const char* path, char** data, size_t* size) override {
    return target_.readFile(path, data, size);
  }
  void deleteFile(const char* path) override { target_.deleteFile(path); }
  long openKey(RegRoot root, const char* path, uint32_t access,
               RegHandle* key) override {
    return target_.openKey(root, path, access, key);
  }
  long queryValue(RegHandle key, const char* name, uint32_t* type,
                  uint8_t* data, uint32_t* size) override {
    return target_.queryValue(key, name, type, data, size);
  }
  long enumKey(RegRoot root, uint32_t index, char* name,
               uint32_t* nameSize) override {
    return target_.enumKey(root, index, name, nameSize);
  }
  void closeKey(RegHandle key) override { target_.closeKey(key); }
  void localDate(char* buffer, size_t size) override {
    target_.localDate(buffer, size);
  }
  void showMessage(const char* text) override { target_.showMessage(text); }
  bool isReadable(const void* address, size_t size) override {
    return target_.isReadable(address, size);
  }
  bool isLeadByte(unsigned char c) override { return target_.isLeadByte(c); }
  size_t wideToAnsi(const uint16_t* wide, size_t count, char* out,
                    size_t outSize) override {
    return target_.wideToAnsi(wide, count, out, outSize);
  }

 protected:
  // Protected, so outside code cannot destroy a forwarder through this type; target_ is a
  // reference and is not destroyed with it.
  ~ForwardingPlatform() = default;
  // Must outlive the forwarder. Subclasses reach it to call the real platform from their own
  // overrides.
  Platform& target_;
};

// Shift-JIS lead bytes: a double-byte ANSI code page for the rules that
// depend on one.
class DoubleBytePlatform final : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  // 0x83 is a lead byte here, while 0x80 and the range 0xA0 to 0xDF, which holds the single-byte
  // katakana, are not. Only this answer changes: wideToAnsi still converts as target_ does.
  bool isLeadByte(unsigned char c) override {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
  }
};

}  // namespace quorven
