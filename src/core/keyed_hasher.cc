/*
 * Hashes byte strings under a two-word key. fresh_hash_keys draws a random key pair once per
 * thread and then steps its first word on each call. KeyedHasher seeds four state words from the
 * key, and write_bytes feeds its input as little-endian words through write_packed. finish mixes
 * the pending tail and the total length into a copy of the state, so it changes nothing and may be
 * called again after more writes.
 */
#include "core/keyed_hasher.h"

#include <bit>
#include <cstring>
#include <random>

namespace vesk {
namespace {

using keyed_hasher_detail::sip_round;

// The hash reads its input as little-endian words on every host.
uint64_t little_endian(uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(word);
  return word;
}

struct ThreadHashKeys {
  HashKeys next;
  ThreadHashKeys() {
    std::random_device device;
    auto draw = [&device] {
      // Each key word combines two draws, the first shifted up by 32 bits.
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
  // Stepping k0 makes the next call on this thread return a pair different from this one.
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
  const char* at = bytes.data();
  size_t left = bytes.size();
  // Whole words go in eight bytes at a time, whatever the pending tail
  // holds; write_packed splices them onto it.
  while (left >= 8) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    write_packed(little_endian(word), 8);
    at += 8;
    left -= 8;
  }
  // The last one to seven bytes go in as a zero-padded word together with their count.
  if (left > 0) {
    uint64_t word = 0;
    std::memcpy(&word, at, left);
    write_packed(little_endian(word), left);
  }
}

uint64_t KeyedHasher::finish() const {
  uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // Only the low byte of the length goes into the top byte: a total length of 300 gives 300 & 0xff
  // = 44, shifted to 44 << 56.
  const uint64_t last = tail_ | ((total_length_ & 0xff) << 56);
  v3 ^= last;
  sip_round(v0, v1, v2, v3);
  v0 ^= last;
  // This constant is mixed into v2 before the last three rounds.
  v2 ^= 0xff;
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace vesk
