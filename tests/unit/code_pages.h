// Code pages for the rules that depend on one: the host's own is
// Windows-1252, a single-byte code page. The ANSI flavour's rules only: the
// Unicode flavours take nothing from the code page but the conversion of an
// ANSI list.
#pragma once

#include "platform/code_page.h"

#if !defined(QUORVEN_UNICODE)
namespace quorven {

// Hands every call to another code page; tests override what they change.
class ForwardingCodePage : public CodePage {
 public:
  explicit ForwardingCodePage(CodePage& target) : target_(target) {}
  size_t utf8ToWide(const unsigned char* utf8, size_t size,
                    uint16_t* out) override {
    return target_.utf8ToWide(utf8, size, out);
  }
  bool isLeadByte(unsigned char c) override { return target_.isLeadByte(c); }
  size_t wideToAnsi(const uint16_t* wide, size_t count, char* out,
                    size_t outSize) override {
    return target_.wideToAnsi(wide, count, out, outSize);
  }

 protected:
  ~ForwardingCodePage() = default;
  CodePage& target_;
};

// Shift-JIS lead bytes: a double-byte ANSI code page.
class DoubleByteCodePage final : public ForwardingCodePage {
 public:
  using ForwardingCodePage::ForwardingCodePage;
  bool isLeadByte(unsigned char c) override {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
  }
};

}  // namespace quorven
#endif
