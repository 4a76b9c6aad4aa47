// The UserMessages of the host back end: message boxes recorded instead of
// shown.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/user_messages.h"

QUORVEN_BEGIN_NAMESPACE

// Texts are host texts (platform/host/host_text.h): the ANSI flavour's
// bytes, UTF-8 in the Unicode flavours.
struct RecordedMessage {
  std::string text;
  std::string caption;
  uint32_t style;
};

class RecordedMessages final : public UserMessages {
 public:
  // Message boxes shown so far, in order; the caption is the executable's
  // path, the style 0x30.
  const std::vector<RecordedMessage>& shown() const { return shown_; }
  void clear() { shown_.clear(); }

  void showMessage(const Char* text) override;

 private:
  std::vector<RecordedMessage> shown_;
};

QUORVEN_END_NAMESPACE
