#include "core/tree/keyed_hasher.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vesk {
namespace {

constexpr HashKeys kKeys{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
constexpr std::string_view kText = "the quick brown fox jumps over the lazy dog 0123456789";

// `lead` single bytes, the first `length` bytes of kText, then a u64: the
// text lands at every alignment against the hasher's 8-byte words.
uint64_t hash_of(size_t lead, size_t length) {
  KeyedHasher h(kKeys);
  for (size_t i = 0; i < lead; ++i) h.write_u8(static_cast<uint8_t>(0xA0 + i));
  h.write_bytes(kText.substr(0, length));
  h.write_u64(0x1122334455667788ULL);
  return h.finish();
}

TEST(KeyedHasher, KnownValuesAtEveryAlignment) {
  // Values of the byte-at-a-time SipHash-1-3 this hasher started as: the
  // word-wise feeding must not change a single output.
  struct Case {
    size_t lead, length;
    uint64_t hash;
  };
  const Case cases[] = {
      {0, 0, 0x1740a6d6ec8ccd29ULL},  {0, 9, 0xf100258d411e8702ULL},
      {1, 9, 0x3328d4571d3d7be5ULL},  {3, 8, 0xb147bef5322601bbULL},
      {3, 40, 0xc90406bc242ccab2ULL}, {7, 40, 0x5ca61184874c7ea5ULL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hash_of(c.lead, c.length), c.hash) << c.lead << " " << c.length;
  }
}

TEST(KeyedHasher, TextsOfEveryLengthAndAlignmentMatchByteByByteFeeding) {
  for (size_t lead = 0; lead < 8; ++lead) {
    for (size_t length = 0; length <= kText.size(); ++length) {
      KeyedHasher bytes(kKeys);
      for (size_t i = 0; i < lead; ++i) bytes.write_u8(static_cast<uint8_t>(i));
      for (char c : kText.substr(0, length)) bytes.write_u8(static_cast<uint8_t>(c));
      KeyedHasher text(kKeys);
      for (size_t i = 0; i < lead; ++i) text.write_u8(static_cast<uint8_t>(i));
      text.write_bytes(kText.substr(0, length));
      EXPECT_EQ(text.finish(), bytes.finish()) << lead << " " << length;
    }
  }
}

TEST(KeyedHasher, SlicesOfTheSameBytesHashAlike) {
  KeyedHasher whole(kKeys);
  whole.write_bytes(kText);
  for (size_t first : {1, 5, 8, 13}) {
    for (size_t second : {0, 2, 7, 8, 9, 20}) {
      KeyedHasher sliced(kKeys);
      sliced.write_bytes(kText.substr(0, first));
      sliced.write_bytes(kText.substr(first, second));
      for (char c : kText.substr(first + second)) sliced.write_u8(static_cast<uint8_t>(c));
      EXPECT_EQ(sliced.finish(), whole.finish()) << first << " " << second;
    }
  }
  KeyedHasher packed(kKeys);
  packed.write_packed(0x6874, 2);  // "th"
  packed.write_bytes(kText.substr(2, 5));
  packed.write_packed(0x6220206b63, 3);  // "ck " and a byte beyond the count
  packed.write_bytes(kText.substr(10));
  EXPECT_EQ(packed.finish(), whole.finish());
}

}  // namespace
}  // namespace vesk
