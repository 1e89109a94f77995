/*
 * Makes the strs that StrCache and LazyStrCache hand out, and owns the two caches kept for the
 * life of the process. Filling a slot stores the text's fingerprint, the text kept for comparing
 * long keys, and a second reference to the new str, so the slot and the caller each own one.
 * LazyStrCache counts requests before it creates its StrCache.
 */
#include "python/bridge/str_cache.h"

#include <utility>

namespace vesk::py {
namespace {

PyResult<PyRef> str_of(std::string_view text) {
  PyRef str = PyRef::steal(
      PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!str) return DeferredException::fetch();
  return str;
}

// 1,024 slots (48 KB) for the caches kept across loads: a program
// that loads several kinds of files keeps each kind's keys.
constexpr unsigned kProcessCacheSlotBits = 10;

}  // namespace

PyResult<PyRef> StrCache::new_str(std::string_view text) { return str_of(text); }

PyObject* StrCache::new_str_reference(std::string_view text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// On failure the slot is left untouched and null comes back with the exception set.
PyObject* StrCache::filled_reference(Slot& slot, const Fingerprint& print,
                                     std::string_view view) {
  PyObject* str = new_str_reference(view);
  if (str == nullptr) return nullptr;
  slot.print = print;
  // The view is copied into the slot, since nothing else keeps its bytes alive.
  slot.text = SharedText(view);
  slot.str = PyRef::borrow(str);
  return str;
}

PyResult<PyRef> StrCache::fill(Slot& slot, const Fingerprint& print, std::string_view view,
                               SharedText keep) {
  VESK_PY_ASSIGN_OR_RETURN(PyRef str, str_of(view));
  slot.print = print;
  slot.text = std::move(keep);
  slot.str = PyRef::borrow(str.get());
  return str;
}

bool LazyStrCache::use_cache() {
  if (cache_) return true;
  // Requests 1 to 31 make plain strs; the 32nd creates the cache, which serves every later
  // request.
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
  // Each of the two functions has its own table of 2^10 slots, built on its first call.
  static StrCache* const cache = new StrCache(kProcessCacheSlotBits);
  return *cache;
}

StrCache& process_value_strs() {
  static StrCache* const cache = new StrCache(kProcessCacheSlotBits);
  return *cache;
}

}  // namespace vesk::py
