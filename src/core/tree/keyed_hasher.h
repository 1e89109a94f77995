// A keyed hash for mapping keys, so that hash-flooding input cannot be
// prepared in advance: every process draws its own secret keys.
#ifndef VESK_CORE_TREE_KEYED_HASHER_H_
#define VESK_CORE_TREE_KEYED_HASHER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk {

// The two secret 64-bit keys of one hash map.
struct HashKeys {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
};

// Keys for a new map: random keys drawn once per thread, the first of them
// advanced by one for every map, so no two maps of a thread share keys.
HashKeys fresh_hash_keys();

namespace keyed_hasher_detail {

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void sip_round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

}  // namespace keyed_hasher_detail

// SipHash-1-3 over a stream of bytes: a keyed pseudo-random function that is
// fast on short inputs. Feeding the same bytes in different slices gives the
// same result.
class KeyedHasher {
 public:
  explicit KeyedHasher(HashKeys keys)
      : keys_(keys),
        v0_(keys.k0 ^ 0x736f6d6570736575ULL),
        v1_(keys.k1 ^ 0x646f72616e646f6dULL),
        v2_(keys.k0 ^ 0x6c7967656e657261ULL),
        v3_(keys.k1 ^ 0x7465646279746573ULL) {}

  void write_bytes(std::string_view bytes);
  void write_u8(uint8_t byte) { write_packed(byte, 1); }
  void write_u64(uint64_t value) { write_packed(value, 8); }
  // Feeds the low `count` bytes of `bytes` (1 to 8), lowest first: several
  // small fields in one step instead of one write per byte.
  void write_packed(uint64_t bytes, size_t count) {
    if (count < 8) bytes &= (uint64_t{1} << (8 * count)) - 1;
    total_length_ += count;
    const size_t filled = tail_length_ + count;
    tail_ |= bytes << (8 * tail_length_);
    if (filled < 8) {
      tail_length_ = filled;
      return;
    }
    absorb(tail_);
    // The bytes that did not fit in the word just absorbed start the next.
    tail_length_ = filled - 8;
    tail_ = tail_length_ == 0 ? 0 : bytes >> (8 * (count - tail_length_));
  }
  // The hash of everything written so far; the hasher stays usable.
  uint64_t finish() const {
    using keyed_hasher_detail::sip_round;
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
  // The keys the hasher was made with, for sub-hashes of the same family.
  HashKeys keys() const { return keys_; }

 private:
  void absorb(uint64_t word) {
    v3_ ^= word;
    keyed_hasher_detail::sip_round(v0_, v1_, v2_, v3_);
    v0_ ^= word;
  }

  HashKeys keys_;
  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;        // bytes not yet forming a whole word, low first
  size_t tail_length_ = 0;   // 0..7
  uint64_t total_length_ = 0;
};

}  // namespace vesk

#endif  // VESK_CORE_TREE_KEYED_HASHER_H_
