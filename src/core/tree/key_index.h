// KeyIndex: finding a mapping's entry by the text of its key in constant
// average time.
//
// A mapping's own hash lookup goes by key identity (text, style, tag), but
// readers ask by text alone and want the first entry, in order, whose key is
// a scalar with that text, whatever its style or tag. Scanning for it makes a
// loop over a large mapping quadratic, so the index maps key texts to
// positions and is built on the first lookup.
//
// The index holds positions, never pointers into the tree, and remembers the
// mapping it was built for by a stamp: the mapping's address, its entry count,
// the address of its entry storage and a revision number the owner bumps on
// every edit. A lookup whose stamp differs rebuilds the index first, so edits
// never need to know the index exists. Every hit is checked against the key's
// text, so a stale index cannot answer wrongly even if an owner forgot to
// bump the revision. Hashes are keyed per index (keyed_hasher.h): key texts
// come from untrusted documents.
//
// Thread safety: lookups may run concurrently from several threads on a
// mapping that no one edits at the time; the index locks itself while it is
// (re)built.
#ifndef VESK_CORE_TREE_KEY_INDEX_H_
#define VESK_CORE_TREE_KEY_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/tree/keyed_hasher.h"
#include "core/tree/node.h"

namespace vesk {

class KeyIndex {
 public:
  // Mappings up to this many entries are scanned; an index would cost more
  // than it saves.
  static constexpr size_t kScanLimit = 16;

  KeyIndex() = default;
  // Moving or copying gives an empty index: it is rebuilt on first use.
  KeyIndex(const KeyIndex&) noexcept {}
  KeyIndex& operator=(const KeyIndex&) noexcept {
    clear();
    return *this;
  }

  // The value of the first entry of `mapping`, in order, whose key is a
  // scalar with exactly `text`; null when there is none. `revision` is the
  // owner's edit count for the tree holding `mapping`.
  const Node* find(const Mapping& mapping, std::string_view text, uint64_t revision) const;

 private:
  struct Stamp {
    const Mapping* mapping = nullptr;
    const void* entries = nullptr;
    size_t size = 0;
    uint64_t revision = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  // One slot of the open-addressing table; position 0 marks an empty slot,
  // so entries are stored as position + 1.
  struct Slot {
    uint64_t hash = 0;
    size_t position_plus_one = 0;
  };

  void clear() noexcept;
  void rebuild(const Mapping& mapping, const Stamp& stamp) const;
  uint64_t hash_of(std::string_view text) const;

  mutable std::mutex mutex_;
  mutable Stamp stamp_;
  mutable std::vector<Slot> slots_;  // a power of two in size, or empty
  mutable HashKeys keys_ = fresh_hash_keys();
};

// The text-only match a scan makes: the first scalar key with `text`.
const Node* find_entry_by_scan(const Mapping& mapping, std::string_view text);

}  // namespace vesk

#endif  // VESK_CORE_TREE_KEY_INDEX_H_
