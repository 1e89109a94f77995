// Python strs for texts that repeat, above all mapping keys.
//
// Documents repeat the same few keys in every record; handing out the str
// made for the last occurrence saves decoding the text again and, since a
// str keeps its hash, hashing it again in the dict. StrCache is a
// direct-mapped table: a slot holds the last text that fell into it, and a
// miss just makes a new str. LazyStrCache sets one up only once a conversion
// has asked for enough strs to win from it. Both need the interpreter lock.
#ifndef VESK_PYTHON_BRIDGE_STR_CACHE_H_
#define VESK_PYTHON_BRIDGE_STR_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/tree/shared_text.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"

namespace vesk::py {

class StrCache {
 public:
  // 2^slot_bits slots: the default suits one conversion; a cache kept across
  // loads, which meets the keys of several kinds of files, takes more.
  explicit StrCache(unsigned slot_bits = 8)
      : slot_bits_(slot_bits), slots_(std::make_unique<Slot[]>(size_t{1} << slot_bits)) {}

  // A miss shares the node's text: no copy of its bytes.
  PyResult<PyRef> str_for(const SharedText& text) { return lookup(text.view(), text); }
  // For a text that is no SharedText: a miss copies it into the slot.
  [[gnu::always_inline]] PyResult<PyRef> str_for(std::string_view text) {
    return lookup(text, text);
  }
  // As str_for(std::string_view), as a new reference, or null with the
  // exception set: for the loops that make a value per node, where handing
  // a PyResult back costs about as much as the hit itself.
  [[gnu::always_inline]] PyObject* new_reference_for(std::string_view text) {
    if (text.size() > kMostCachedLength) return new_str_reference(text);
    const Fingerprint print = fingerprint(text);
    Slot& slot = slots_[slot_index(print)];
    if (slot.str && slot.print == print &&
        (text.size() <= kFingerprintedLength || slot.text == text)) {
      return Py_NewRef(slot.str.get());
    }
    return filled_reference(slot, print, text);
  }

 private:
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

  // A hit is made here, inlined into the callers' loops: a call, and the
  // result handed back through memory, cost as much as the hit itself.
  template <typename Text>
  [[gnu::always_inline]] PyResult<PyRef> lookup(std::string_view view, const Text& keep) {
    if (view.size() > kMostCachedLength) return new_str(view);
    const Fingerprint print = fingerprint(view);
    Slot& slot = slots_[slot_index(print)];
    if (slot.str && slot.print == print &&
        (view.size() <= kFingerprintedLength || slot.text == view)) {
      return PyRef::borrow(slot.str.get());
    }
    return fill(slot, print, view, SharedText(keep));
  }
  static PyResult<PyRef> fill(Slot& slot, const Fingerprint& print, std::string_view view,
                              SharedText keep);
  static PyResult<PyRef> new_str(std::string_view text);
  // The same as new references, or null with the exception set.
  static PyObject* filled_reference(Slot& slot, const Fingerprint& print, std::string_view view);
  static PyObject* new_str_reference(std::string_view text);

  // Reads each byte of a text of up to 16 bytes with at most two loads from
  // each end; beyond that the first and last eight bytes.
  static Fingerprint fingerprint(std::string_view text) {
    const char* bytes = text.data();
    const size_t size = text.size();
    Fingerprint print;
    print.size = size;
    if (size >= 8) {
      print.head = load<uint64_t>(bytes);
      print.tail = load<uint64_t>(bytes + size - 8);
    } else if (size >= 4) {
      print.head = load<uint32_t>(bytes);
      print.tail = load<uint32_t>(bytes + size - 4);
    } else if (size > 0) {
      const auto byte = [&](size_t i) {
        return static_cast<uint64_t>(static_cast<uint8_t>(bytes[i]));
      };
      print.head = byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16;
    }
    return print;
  }
  template <typename Word>
  static Word load(const char* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }

  // Only spreads texts over the slots (colliding texts just miss more):
  // mixes the fingerprint's words with multiplications and takes the top
  // bits.
  size_t slot_index(const Fingerprint& print) const {
    const uint64_t mixed =
        (print.head ^ print.size) * 0x9E3779B97F4A7C15ULL ^ print.tail * 0xC2B2AE3D27D4EB4FULL;
    return static_cast<size_t>((mixed ^ (mixed >> 29)) * 0x165667B19E3779F9ULL >>
                               (64 - slot_bits_));
  }

  unsigned slot_bits_;
  std::unique_ptr<Slot[]> slots_;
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

// The same for short text values (up to kMostCachedValueLength bytes), which
// repeat from file to file as keys do ("latest", "always", "TCP"): kept
// apart from the keys, so that values never push keys out.
StrCache& process_value_strs();

// Text values longer than this are seldom repeated; these also need no
// allocation of their own in the cache (SharedText keeps them inline).
inline constexpr size_t kMostCachedValueLength = SharedText::kInlineCapacity;

}  // namespace vesk::py

#endif  // VESK_PYTHON_BRIDGE_STR_CACHE_H_
