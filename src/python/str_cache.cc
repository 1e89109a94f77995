/*
 * Turns short texts into Python strs through a table of 256 slots, each keeping the last text that
 * fell into it with its str. A lookup computes the text's fingerprint, picks a slot from it, and
 * hands back the slot's str on a match; on a miss it makes a new str and overwrites the slot.
 * LazyStrCache counts requests and builds its StrCache only on the 32nd. process_key_strs hands
 * out one StrCache shared by every caller in the process.
 */
#include "python/str_cache.h"

#include <cstdint>
#include <cstring>

namespace vesk::py {
namespace {

PyResult<PyRef> str_of(std::string_view text) {
  PyRef str = PyRef::steal(
      PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  // A null str means a Python error is pending, which the result takes over.
  if (!str) return DeferredException::fetch();
  return str;
}

}  // namespace

template <typename Text>
PyResult<PyRef> StrCache::lookup(std::string_view view, const Text& keep) {
  // Texts over 48 bytes are neither looked up nor stored.
  if (view.size() > kMostCachedLength) return str_of(view);
  const Fingerprint print = fingerprint(view);
  Slot& slot = slots_[slot_index(print)];
  // An empty str marks a slot never filled. Up to 16 bytes, equal fingerprints mean equal texts,
  // so no bytes are compared.
  if (slot.str && slot.print == print &&
      (view.size() <= kFingerprintedLength || slot.text == view)) {
    return PyRef::borrow(slot.str.get());
  }
  VESK_PY_ASSIGN_OR_RETURN(PyRef str, str_of(view));
  slot.print = print;
  slot.text = SharedText(keep);
  slot.str = PyRef::borrow(str.get());
  return str;
}

PyResult<PyRef> StrCache::str_for(const SharedText& text) { return lookup(text.view(), text); }

PyResult<PyRef> StrCache::str_for(std::string_view text) { return lookup(text, text); }

namespace {

uint64_t load64(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

uint32_t load32(const char* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

}  // namespace

// Reads each byte of a text of up to 16 bytes with at most two loads from
// each end; beyond that the first and last eight bytes.
StrCache::Fingerprint StrCache::fingerprint(std::string_view text) {
  const char* bytes = text.data();
  const size_t size = text.size();
  Fingerprint print;
  print.size = size;
  if (size >= 8) {
    print.head = load64(bytes);
    // From 8 to 16 bytes the loads overlap: for 12 bytes, head covers bytes 0 to 7 and tail bytes
    // 4 to 11.
    print.tail = load64(bytes + size - 8);
  } else if (size >= 4) {
    print.head = load32(bytes);
    print.tail = load32(bytes + size - 4);
  } else if (size > 0) {
    const auto byte = [&](size_t i) {
      return static_cast<uint64_t>(static_cast<uint8_t>(bytes[i]));
    };
    // For 3 bytes the three picks are every byte; for 2, byte 1 is taken twice and the size tells
    // the texts apart.
    print.head = byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16;
  }
  return print;
}

// Only spreads texts over the slots (colliding texts just miss more): mixes
// the fingerprint's words with multiplications.
size_t StrCache::slot_index(const Fingerprint& print) {
  const uint64_t mixed =
      (print.head ^ print.size) * 0x9E3779B97F4A7C15ULL ^ print.tail * 0xC2B2AE3D27D4EB4FULL;
  return static_cast<size_t>((mixed ^ (mixed >> 29)) * 0x165667B19E3779F9ULL >> 56) % kSlots;
}

bool LazyStrCache::use_cache() {
  if (cache_) return true;
  // Calls 1 to 31 make their strs directly; the 32nd creates the cache and uses it.
  if (++uncached_ < kUncachedTexts) return false;
  cache_ = std::make_unique<StrCache>();
  return true;
}

PyResult<PyRef> LazyStrCache::str_for(const SharedText& text) {
  if (!use_cache()) return str_of(text.view());
  return cache_->str_for(text);
}

PyResult<PyRef> LazyStrCache::str_for(std::string_view text) {
  if (!use_cache()) return str_of(text);
  return cache_->str_for(text);
}

StrCache& process_key_strs() {
  static StrCache* const cache = new StrCache();
  return *cache;
}

}  // namespace vesk::py
