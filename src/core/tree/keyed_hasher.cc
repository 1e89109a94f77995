#include "core/tree/keyed_hasher.h"

#include <bit>
#include <cstring>
#include <random>

namespace vesk {
namespace {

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
      return (static_cast<uint64_t>(device()) << 32) ^ static_cast<uint64_t>(device());
    };
    next.k0 = draw();
    next.k1 = draw();
  }
};

uint64_t read_u32(const char* at) {
  uint32_t word;
  std::memcpy(&word, at, 4);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word;
}

// The 1 to 7 bytes at `at` as a little-endian word, without a memcpy of
// variable length (a library call): two overlapping fixed-size loads, or
// three single bytes, that together cover every byte exactly where it goes.
uint64_t read_short(const char* at, size_t length) {
  if (length >= 4) return read_u32(at) | read_u32(at + length - 4) << (8 * (length - 4));
  auto byte = [at](size_t i) { return uint64_t{static_cast<uint8_t>(at[i])}; };
  return byte(0) | byte(length / 2) << (8 * (length / 2)) | byte(length - 1) << (8 * (length - 1));
}

}  // namespace

HashKeys fresh_hash_keys() {
  thread_local ThreadHashKeys keys;
  HashKeys out = keys.next;
  ++keys.next.k0;
  return out;
}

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
  if (left > 0) write_packed(read_short(at, left), left);
}

}  // namespace vesk
