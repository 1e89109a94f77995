#include "core/keyed_hasher.h"

#include <random>

namespace vesk {
namespace {

using keyed_hasher_detail::sip_round;

struct ThreadHashKeys {
  HashKeys next;
  ThreadHashKeys() {
    std::random_device device;
    auto draw = [&device] {
      return (static_cast<uint64_t>(device()) << 32) ^ static_cast<uint64_t>(device());
    };
    next.k0 = draw();
    next.k1 = draw();
  }
};

}  // namespace

HashKeys fresh_hash_keys() {
  thread_local ThreadHashKeys keys;
  HashKeys out = keys.next;
  ++keys.next.k0;
  return out;
}

KeyedHasher::KeyedHasher(HashKeys keys)
    : keys_(keys),
      v0_(keys.k0 ^ 0x736f6d6570736575ULL),
      v1_(keys.k1 ^ 0x646f72616e646f6dULL),
      v2_(keys.k0 ^ 0x6c7967656e657261ULL),
      v3_(keys.k1 ^ 0x7465646279746573ULL) {}

void KeyedHasher::write_bytes(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  // Fill the pending tail first, then whole words straight from the input.
  while (tail_length_ != 0 && i < n) write_u8(static_cast<uint8_t>(bytes[i++]));
  for (; i + 8 <= n; i += 8) {
    uint64_t word = 0;
    for (int b = 0; b < 8; ++b) {
      word |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[i + b])) << (8 * b);
    }
    absorb(word);
    total_length_ += 8;
  }
  for (; i < n; ++i) write_u8(static_cast<uint8_t>(bytes[i]));
}

void KeyedHasher::write_u64(uint64_t value) {
  for (int b = 0; b < 8; ++b) write_u8(static_cast<uint8_t>(value >> (8 * b)));
}

uint64_t KeyedHasher::finish() const {
  uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  const uint64_t last = tail_ | ((total_length_ & 0xff) << 56);
  v3 ^= last;
  sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace vesk
