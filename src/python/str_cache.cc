#include "python/str_cache.h"

#include <cstdint>
#include <cstring>

namespace vesk::py {
namespace {

PyResult<PyRef> str_of(std::string_view text) {
  PyRef str = PyRef::steal(
      PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!str) return DeferredException::fetch();
  return str;
}

}  // namespace

template <typename Text>
PyResult<PyRef> StrCache::lookup(std::string_view view, const Text& keep) {
  if (view.size() > kMostCachedLength) return str_of(view);
  Slot& slot = slots_[slot_index(view)];
  if (slot.str && slot.text == view) return PyRef::borrow(slot.str.get());
  VESK_PY_ASSIGN_OR_RETURN(PyRef str, str_of(view));
  slot.text = SharedText(keep);
  slot.str = PyRef::borrow(str.get());
  return str;
}

PyResult<PyRef> StrCache::str_for(const SharedText& text) { return lookup(text.view(), text); }

PyResult<PyRef> StrCache::str_for(std::string_view text) { return lookup(text, text); }

// Only spreads texts over the slots (colliding texts just miss more), so it
// reads no more than the first and last eight bytes, which tell apart the
// keys and words of a document, and mixes them with multiplications.
size_t StrCache::slot_index(std::string_view text) {
  uint64_t head = 0;
  uint64_t tail = 0;
  if (text.size() >= 8) {
    std::memcpy(&head, text.data(), 8);
    std::memcpy(&tail, text.data() + text.size() - 8, 8);
  } else {
    for (char c : text) head = head << 8 | static_cast<uint8_t>(c);
  }
  const uint64_t mixed =
      (head ^ text.size()) * 0x9E3779B97F4A7C15ULL ^ tail * 0xC2B2AE3D27D4EB4FULL;
  return static_cast<size_t>((mixed ^ (mixed >> 29)) * 0x165667B19E3779F9ULL >> 56) % kSlots;
}

bool LazyStrCache::use_cache() {
  if (cache_) return true;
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
