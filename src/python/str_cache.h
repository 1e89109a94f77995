// Python strs for texts that repeat, above all mapping keys.
//
// Documents repeat the same few keys in every record; handing out the str
// made for the last occurrence saves decoding the text again and, since a
// str keeps its hash, hashing it again in the dict. StrCache is a
// direct-mapped table: a slot holds the last text that fell into it, and a
// miss just makes a new str. LazyStrCache sets one up only once a conversion
// has asked for enough strs to win from it. Both need the interpreter lock.
#ifndef VESK_PYTHON_STR_CACHE_H_
#define VESK_PYTHON_STR_CACHE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/shared_text.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"

namespace vesk::py {

class StrCache {
 public:
  // A miss shares the node's text: no copy of its bytes.
  PyResult<PyRef> str_for(const SharedText& text);
  // For a text that is no SharedText: a miss copies it into the slot.
  PyResult<PyRef> str_for(std::string_view text);

 private:
  static constexpr size_t kSlots = 256;
  // Longer texts are seldom repeated and costly to compare.
  static constexpr size_t kMostCachedLength = 48;

  // A text's length and the bytes at its two ends, which spell out a text
  // of up to 16 bytes (the ends overlap on shorter texts): such texts are
  // told apart without comparing their bytes, and the same words place
  // them in a slot.
  struct Fingerprint {
    uint64_t head = 0;
    uint64_t tail = 0;
    size_t size = 0;
    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
  };
  static constexpr size_t kFingerprintedLength = 16;

  struct Slot {
    Fingerprint print;
    SharedText text;  // compared only beyond kFingerprintedLength bytes
    PyRef str;
  };

  template <typename Text>
  PyResult<PyRef> lookup(std::string_view view, const Text& keep);
  static Fingerprint fingerprint(std::string_view text);
  static size_t slot_index(const Fingerprint& print);

  std::array<Slot, kSlots> slots_;
};

// A StrCache made only once a conversion has asked for kUncachedTexts strs:
// a small document, which could win little from it, does not pay for
// setting it up.
class LazyStrCache {
 public:
  PyResult<PyRef> str_for(const SharedText& text);
  PyResult<PyRef> str_for(std::string_view text);

 private:
  static constexpr size_t kUncachedTexts = 32;
  bool use_cache();

  std::unique_ptr<StrCache> cache_;
  size_t uncached_ = 0;
};

// The process's StrCache for the mapping keys of safe_load's direct road,
// kept from one load to the next: a program that loads many small files
// (CI pipelines, manifests) meets the same keys in each, so even a text too
// short to set up a cache of its own finds its keys' strs made and hashed.
// Made on first use and never destroyed (dropping its strs at exit would need
// the interpreter lock). Needs the interpreter lock, which a lookup never
// gives up: making or dropping a str runs no Python code.
StrCache& process_key_strs();

// Text values longer than this are seldom repeated; these also need no
// allocation of their own in the cache (SharedText keeps them inline).
inline constexpr size_t kMostCachedValueLength = SharedText::kInlineCapacity;

}  // namespace vesk::py

#endif  // VESK_PYTHON_STR_CACHE_H_
