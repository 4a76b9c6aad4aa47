/*
 * Finds a folded name or adds it in one walk over an open-addressed table. firstLine folds the
 * name into folded_, makes room through grow, hashes the folded text and walks the slots until it
 * meets the same name or a free slot. Names and lines live in text_ and entries_; slots_ and tags_
 * are an index that grow rebuilds from them.
 */
#include "tools/name_set.h"

#include <string.h>

#include <algorithm>
#include <random>

namespace quorven::tool::QUORVEN_TOOL_CORE {

namespace {

// A list's author chooses its names: the hash is keyed at random for each
// run (SipHash-1-3), so that no list can make its names collide.
struct HashKey {
  uint64_t k0;
  uint64_t k1;
};

const HashKey& hashKey() {
  static const HashKey key = [] {
    std::random_device random;
    auto word = [&random] {
      return static_cast<uint64_t>(random()) << 32 | random();
    };
    return HashKey{word(), word()};
  }();
  return key;
}

uint64_t rotate(uint64_t x, int bits) { return x << bits | x >> (64 - bits); }

struct SipState {
  uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotate(v1, 13) ^ v0;
    v0 = rotate(v0, 32);
    v2 += v3;
    v3 = rotate(v3, 16) ^ v2;
    v0 += v3;
    v3 = rotate(v3, 21) ^ v0;
    v2 += v1;
    v1 = rotate(v1, 17) ^ v2;
    v2 = rotate(v2, 32);
  }
  void absorb(uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  }
};

uint64_t littleEndianWord(const unsigned char* bytes, size_t count) {
  uint64_t word = 0;
  for (size_t i = 0; i < count; ++i) word |= uint64_t{bytes[i]} << (8 * i);
  return word;
}

// Sized so that a section of few keys, the usual case, keeps its table.
constexpr size_t kKeptSlots = 1024;

}  // namespace

uint64_t NameSet::hash(const Char* folded, size_t units) const {
  const HashKey& key = hashKey();
  SipState state{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
                 key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(folded);
  const size_t length = units * sizeof(Char);
  size_t whole = length - length % 8;
  for (size_t i = 0; i < whole; i += 8) state.absorb(littleEndianWord(bytes + i, 8));
  // This last word is absorbed even when no bytes are left over. A name of 10 bytes gives one
  // whole word, then its last 2 bytes in bits 0 to 15 and the length 10 in bits 56 to 63.
  state.absorb(littleEndianWord(bytes + whole, length - whole) |
               uint64_t{length} << 56);
  state.v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

void NameSet::grow() {
  // The size stays a power of two, which the mask needs to wrap a slot number.
  size_t size = tags_.empty() ? 16 : 2 * tags_.size();
  slots_.assign(size, 0);
  tags_.assign(size, 0);
  size_t mask = size - 1;
  for (size_t index = 0; index < entries_.size(); ++index) {
    uint64_t hashed = hash(text_.data() + entries_[index].text, lengthOf(index));
    size_t slot = hashed & mask;
    while (tags_[slot] != 0) slot = (slot + 1) & mask;
    tags_[slot] = tagOf(hashed);
    slots_[slot] = static_cast<uint32_t>(index);
  }
}

int NameSet::firstLine(const Char* name, size_t length, int line) {
  folded_.assign(name, length);
  reader_->foldName(&folded_[0], length);
  // Room is made before the mask is taken, and a free slot is left to end the loop below. With 16
  // slots the 12th name compares 48 > 48 and fits; the 13th compares 52 > 48 and doubles the
  // table.
  if (4 * (entries_.size() + 1) > 3 * tags_.size()) grow();
  size_t mask = tags_.size() - 1;
  uint64_t hashed = hash(folded_.data(), length);
  uint8_t tag = tagOf(hashed);
  for (size_t slot = hashed & mask;; slot = (slot + 1) & mask) {
    if (tags_[slot] == 0) {
      tags_[slot] = tag;
      slots_[slot] = static_cast<uint32_t>(entries_.size());
      entries_.push_back({static_cast<uint32_t>(text_.size()), line});
      text_ += folded_;
      return 0;
    }
    if (tags_[slot] != tag) continue;
    size_t index = slots_[slot];
    if (lengthOf(index) == length &&
        memcmp(text_.data() + entries_[index].text, folded_.data(),
               length * sizeof(Char)) == 0)
      return entries_[index].line;
  }
}

void NameSet::clear() {
  if (tags_.size() > kKeptSlots) {
    *this = NameSet(*reader_);
    return;
  }
  // Zero tags alone free the slots: a stale number in slots_ is overwritten before it is read
  // again.
  std::fill(tags_.begin(), tags_.end(), 0);
  entries_.clear();
  text_.clear();
}

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
