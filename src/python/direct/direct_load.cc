#include "python/direct/direct_load.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "core/load/merge.h"
#include "core/scalars/unicode_text.h"
#include "kerval/input.h"
#include "kerval/parser.h"
#include "python/binding/collector_pause.h"
#include "python/binding/gil.h"
#include "python/bridge/scalar_values.h"
#include "python/bridge/str_cache.h"
#include "python/bridge/to_python.h"
#include "python/bridge/value_copies.h"
#include "python/direct/load_tape.h"
#include "python/direct/load_threads.h"
#include "python/direct/quick_typing.h"
#include "python/direct/tape_recorder.h"
#include "python/direct/tape_tags.h"
#include "python/direct/text_cuts.h"

namespace vesk::py {
namespace {

// The values of a text's documents, in order: most texts have one.
using ValuesOfText = boost::container::small_vector<PyRef, 1>;

// Entries of the first chunk: about one per 8 bytes of text, which small
// texts come near, so that they fill one chunk.
size_t first_chunk_entries(std::string_view text) {
  return std::min(text.size() / 8 + 16, LoadTape::kChunkEntries);
}

// A whole text's tape. The pieces' recorder is made in a file of its own
// (piece_tape.cc), so that this one is the only recorder here and is
// compiled as it was before there were pieces.
bool record_tape(std::string_view text, uint64_t max_depth, bool stream, LoadTape& tape) {
  return record_tape_of<false>(text, max_depth, stream, tape, nullptr);
}

// What aliases and merges may copy on this road is held to the tree road's
// own budgets, counted so that the count here is never below either of the
// tree road's counts: in values (each container, key, item and value counts
// one; an alias counts the values of its copy), an alias charging its copy,
// a merge the values of each mapping it takes from (less the mapping itself:
// the tree road charges each key it looks up and each pair it takes), and
// each mapping merged from once more (the tree road charges a source once,
// whole). The limit is the least of the merge budget of the text and of the
// expansion budget of any tree; and the values times the longest scalar text
// are held to the expansion budget's bytes of text. A text that could pass
// a budget is left to the tree road, which then refuses it with its own
// message; every other text, however many merges it holds, is loaded here
// once.
struct CopyLimits {
  uint64_t values;
  uint64_t text;

  explicit CopyLimits(uint64_t text_size) {
    const ExpansionBudget least_expansion = expansion_budget(0, text_size);
    values = std::min(merge_copy_budget(text_size), least_expansion.limit);
    text = least_expansion.text_limit;
  }
};

// Copies walk their value recursively: anything nested deeper goes to the
// tree road, which has no such limit.
constexpr uint64_t kMostCopiedNesting = 1000;

// Makes the values of a recorded tape. An empty handle (with no exception
// pending) when two keys of a mapping make one str, when aliases or merges
// would copy more than the limits above, or when making a value failed: the
// tree road then decides.
class TapeBuilder {
 public:
  // `tapes`: the tapes of a text's pieces, in the order they are read (one
  // for a whole text; the first piece's is named again last: it is read to
  // its split, then on from it); `max_depth` as the recorder's, whose count
  // of a later piece's nesting starts at the cut collection.
  // `abandoned`: set when a tape other than the one read may fail, which
  // ends the build at the next chunk instead of after every value before it.
  // `text_size`: the bytes of the whole text, which the copy limits scale
  // with.
  TapeBuilder(const SchemaHandle& schema, std::span<LoadTape* const> tapes, uint64_t max_depth,
              size_t text_size, const std::atomic<bool>* abandoned = nullptr)
      : schema_(schema),
        tapes_(tapes),
        max_depth_(max_depth),
        abandoned_(abandoned),
        text_size_(text_size) {}
  TapeBuilder(const TapeBuilder&) = delete;
  TapeBuilder& operator=(const TapeBuilder&) = delete;
  // The frames still open (after a failure) let go of their values here,
  // with the interpreter lock held.
  ~TapeBuilder() { ThreadSpare<Frame>::give_back(stack_); }

  // The value of each document, in order, into the empty `roots`; left
  // empty when the tree road must decide. Called for whole texts and for
  // pieces: one copy of it keeps what it calls inlined in it.
  [[gnu::noinline]] void build(ValuesOfText& roots) {
    CollectorPause pause;
    pause_ = &pause;
    PyResult<bool> built = run(roots);
    pause_ = nullptr;
    if (!built.ok()) {
      // Whatever went wrong, the tree road meets it again and reports it.
      PyErr_Clear();
      roots.clear();
    } else if (!built.value()) {
      roots.clear();
    }
  }

 private:
  // A value made, and how many values it holds (see CopyLimits).
  struct Made {
    PyRef value;
    uint64_t values = 0;
  };
  struct Anchored {
    PyRef value;
    uint64_t values = 0;
    bool merged_from = false;  // charged as a merge source
  };
  struct Frame {
    enum class Role : uint8_t { List, Dict, MergeList };
    PyRef container;  // a dict; none for a list (its items wait in items_)
                      // and for a merge list, whose items go to its mapping
    PyRef key;        // a mapping's key waiting for its value
    Role role = Role::List;
    bool merge_value = false;  // a mapping's "<<" waits for its value
    // A mapping whose "<<" came first: its own pairs wait in items_ (key,
    // value, ...) from `next` on, and its dict is made at its end, merged
    // pairs first (see merge_waiting).
    bool own_pairs_waiting = false;
    uint32_t anchor = 0;
    // A list's first item in items_; the keys stored in a dict; the first
    // own pair of a mapping whose own pairs wait.
    Py_ssize_t next = 0;
    uint64_t values = 1;
    // The mappings a mapping merges, in order: mostly one, kept in place.
    std::vector<Made> sources;
  };

  // False when the tree road must decide.
  PyResult<bool> run(ValuesOfText& roots) {
    for (size_t i = 0; i < tapes_.size(); ++i) {
      LoadTape* const tape = tapes_[i];
      for (;;) {
        if (!tape->ready()) {
          // The writer is behind: other threads may run meanwhile.
          CollectorPause::Suspended suspended(*pause_);
          without_gil([&] { tape->wait_ready(); });
        }
        if (abandoned_ != nullptr && abandoned_->load(std::memory_order_relaxed)) return false;
        const std::span<const TapeEntry> chunk = tape->take();
        if (chunk.empty()) break;
        VESK_PY_ASSIGN_OR_RETURN(bool built, run(chunk, roots));
        if (!built) return false;
      }
      // The tape named again last (the first piece's) stops at its split the
      // first time.
      if (i + 1 < tapes_.size() && tape == tapes_.back()) {
        if (!tape->at_split()) return false;
        tape->pass_split();
      } else if (!tape->recorded()) {
        return false;
      } else if (tape != tapes_.front() && stack_.size() - 1 + tape->deepest > max_depth_) {
        // A later piece's recorder counted its nesting from the cut
        // collection, which is open here.
        return false;
      }
    }
    // The copies were charged against the longest text read so far, which
    // is now the longest of the tape.
    return charge(0);
  }

  PyResult<bool> run(std::span<const TapeEntry> chunk, ValuesOfText& roots) {
    for (const TapeEntry& entry : chunk) {
      Made made;
      switch (entry.kind) {
        case TapeEntry::Kind::Sequence:
          if (!stack_.empty() && stack_.back().merge_value) {
            stack_.emplace_back().role = Frame::Role::MergeList;
            continue;
          }
          [[fallthrough]];
        case TapeEntry::Kind::Mapping: {
          Frame& frame = stack_.emplace_back();
          if (entry.kind == TapeEntry::Kind::Mapping) {
            PyObject* dict = PyDict_New();
            if (dict == nullptr) return DeferredException::fetch();
            frame.container = PyRef::steal(dict);
            frame.role = Frame::Role::Dict;
          } else {
            frame.next = static_cast<Py_ssize_t>(items_.size());
          }
          frame.anchor = entry.anchor;
          continue;
        }
        case TapeEntry::Kind::MergeKey: {
          Frame& frame = stack_.back();
          frame.merge_value = true;
          if (frame.next == 0) {
            frame.own_pairs_waiting = true;
            frame.container = PyRef();
            frame.next = static_cast<Py_ssize_t>(items_.size());
          }
          continue;
        }
        case TapeEntry::Kind::End: {
          // The frame is read where it stands and goes once its value is
          // taken (nothing below pushes onto the stack); a failure leaves
          // it to the destructor.
          Frame& done = stack_.back();
          if (done.role == Frame::Role::MergeList) {
            stack_.pop_back();
            stack_.back().merge_value = false;
            continue;
          }
          if (done.role == Frame::Role::List) {
            VESK_PY_ASSIGN_OR_RETURN(done.container, take_list(done.next));
          } else if (done.own_pairs_waiting) {
            VESK_PY_ASSIGN_OR_RETURN(bool merged, merge_waiting(done));
            if (!merged) return false;
          } else if (done.merge_value || !done.sources.empty()) {
            VESK_PY_ASSIGN_OR_RETURN(bool merged, merge(done));
            if (!merged) return false;
          }
          made = Made{std::move(done.container), done.values};
          const uint32_t anchor = done.anchor;
          stack_.pop_back();
          if (anchor != 0) keep_anchored(anchor, made);
          break;
        }
        case TapeEntry::Kind::Scalar: {
          if (!stack_.empty() && stack_.back().role == Frame::Role::Dict &&
              !stack_.back().key && !stack_.back().merge_value) {
            longest_ = std::max(longest_, entry.text.size());
            PyObject* key = keys_.new_reference_for(entry.text);
            if (key == nullptr) return DeferredException::fetch();
            stack_.back().key = PyRef::steal(key);
            ++stack_.back().values;
            continue;
          }
          longest_ = std::max(longest_, entry.text.size());
          PyObject* value = scalar(entry);
          if (value == nullptr) return DeferredException::fetch();
          made.value = PyRef::steal(value);
          made.values = 1;
          if (entry.anchor != 0) keep_anchored(entry.anchor, made);
          break;
        }
        case TapeEntry::Kind::Alias: {
          VESK_PY_ASSIGN_OR_RETURN(bool aliased, alias(entry, made));
          if (!aliased) return false;
          break;
        }
      }
      if (stack_.empty()) {
        add_root(roots, std::move(made.value));
        continue;
      }
      if (is_merge_source()) {
        if (!add_source(std::move(made), entry.kind != TapeEntry::Kind::Alias)) return false;
        continue;
      }
      stack_.back().values += made.values;
      const Stored stored = attach(stack_.back(), std::move(made.value));
      if (stored != Stored::Yes) [[unlikely]] {
        if (stored == Stored::Failed) return DeferredException::fetch();
        return false;
      }
    }
    return true;
  }

  // An alias's value into `made`: the anchored node's own value when it is
  // a merge source (the merge copies what it takes), else a copy. False
  // when the copies would pass their limits. Out of the loop over entries,
  // which stays lean.
  [[gnu::noinline]] PyResult<bool> alias(const TapeEntry& entry, Made& made) {
    Anchored& target = anchored_[entry.anchor - 1];
    if (is_merge_source()) {
      if (!target.merged_from) {
        if (!charge(target.values)) return false;
        target.merged_from = true;
      }
      made = Made{target.value.share(), target.values};
      return true;
    }
    if (!charge(target.values)) return false;
    VESK_PY_ASSIGN_OR_RETURN(ValueCopy copy,
                             copy_loaded_value(target.value.get(), kMostCopiedNesting));
    if (!copy.value) return false;
    made = Made{std::move(copy.value), copy.values};
    return true;
  }

  // `source` (an alias's value, or a mapping written in place, which is
  // merged from once) joins the sources of the mapping that merges it;
  // false when the copies would pass their limits.
  [[gnu::noinline]] bool add_source(Made&& source, bool in_place) {
    if (in_place && !charge(source.values)) return false;
    Frame& top = stack_.back();
    Frame& merging = top.role == Frame::Role::MergeList ? stack_[stack_.size() - 2] : top;
    merging.sources.push_back(std::move(source));
    if (&merging == &top) top.merge_value = false;
    return true;
  }

  // Once per document: out of the loop over entries, which stays lean.
  [[gnu::noinline]] static void add_root(ValuesOfText& roots, PyRef value) {
    roots.push_back(std::move(value));
  }

  // Whether the node just made is (an item of) the value of a "<<" key.
  bool is_merge_source() const {
    if (stack_.empty()) return false;
    const Frame& top = stack_.back();
    return top.merge_value || top.role == Frame::Role::MergeList;
  }

  // Takes `values` from what copies may make; false when they may not.
  bool charge(uint64_t values) {
    copied_ += values;
    if (copied_ == 0) return true;
    // Most texts copy nothing: their limits are never worked out.
    if (!limits_) limits_.emplace(text_size_);
    return copied_ <= limits_->values &&
           copied_ * std::max<uint64_t>(longest_, 1) <= limits_->text;
  }

  // Anchored nodes are numbered in tape order, so each new one comes next.
  void keep_anchored(uint32_t anchor, const Made& made) {
    if (anchored_.size() < anchor) anchored_.resize(anchor);
    anchored_[anchor - 1] = Anchored{made.value.share(), made.values};
  }

  // The list of the items from items_[first] on, which leave items_.
  PyResult<PyRef> take_list(Py_ssize_t first) {
    const Py_ssize_t count = static_cast<Py_ssize_t>(items_.size()) - first;
    PyRef list = PyRef::steal(PyList_New(count));
    if (!list) return DeferredException::fetch();
    PyRef* items = items_.data() + first;
    for (Py_ssize_t i = 0; i < count; ++i) {
      PyList_SetItem(list.get(), i, items[i].release());  // steals
    }
    items_.resize(static_cast<size_t>(first));
    return list;
  }

  // The dict of a mapping whose own pairs wait in items_: the pairs its
  // sources have and it lacks, earlier sources first, then its own pairs;
  // false when two own keys are one (the tree road decides). Own keys are
  // told apart by their hashes (a str keeps its own) before they are
  // compared, so a pair found in no own key costs a few integer
  // comparisons; mappings with more own keys than that pays for are made
  // into a dict and merged as the others.
  PyResult<bool> merge_waiting(Frame& frame) {
    const size_t first = static_cast<size_t>(frame.next);
    const size_t own_count = (items_.size() - first) / 2;
    PyRef* const own = items_.data() + first;
    const auto own_key = [&](size_t i) { return own[2 * i].get(); };
    if (own_count > kMostScannedOwnKeys) {
      PyRef dict = PyRef::steal(PyDict_New());
      if (!dict) return DeferredException::fetch();
      for (size_t i = 0; i < own_count; ++i) {
        if (PyDict_SetItem(dict.get(), own_key(i), own[2 * i + 1].get()) < 0) {
          return DeferredException::fetch();
        }
      }
      items_.resize(first);
      if (PyDict_Size(dict.get()) != static_cast<Py_ssize_t>(own_count)) return false;
      frame.container = std::move(dict);
      return merge(frame);
    }
    for (const Made& source : frame.sources) {
      if (!charge(source.values - 1)) return false;
    }
    if (frame.sources.size() == 1) {
      VESK_PY_ASSIGN_OR_RETURN(bool merged, merge_one_apart(frame, first, own_count));
      if (merged) return true;
    }
    Py_hash_t own_hashes[kMostScannedOwnKeys];
    for (size_t i = 0; i < own_count; ++i) {
      own_hashes[i] = PyObject_Hash(own_key(i));
      if (own_hashes[i] == -1) return DeferredException::fetch();
    }
    const auto is_own = [&](PyObject* key) -> PyResult<bool> {
      const Py_hash_t hash = PyObject_Hash(key);
      if (hash == -1) return DeferredException::fetch();
      for (size_t i = 0; i < own_count; ++i) {
        if (own_hashes[i] != hash) continue;
        if (own_key(i) == key) return true;
        const int equal = PyObject_RichCompareBool(own_key(i), key, Py_EQ);
        if (equal < 0) return DeferredException::fetch();
        if (equal != 0) return true;
      }
      return false;
    };
    PyRef merged = PyRef::steal(PyDict_New());
    if (!merged) return DeferredException::fetch();
    Py_ssize_t taken_over = 0;
    bool first_source = true;
    for (const Made& source : frame.sources) {
      Py_ssize_t position = 0;
      PyObject* key = nullptr;
      PyObject* value = nullptr;
      while (PyDict_Next(source.value.get(), &position, &key, &value)) {
        VESK_PY_ASSIGN_OR_RETURN(bool mine, is_own(key));
        if (mine) continue;
        if (!first_source) {
          const int taken = PyDict_Contains(merged.get(), key);
          if (taken < 0) return DeferredException::fetch();
          if (taken != 0) continue;
        }
        VESK_PY_ASSIGN_OR_RETURN(bool copied, take_merged_pair(merged.get(), key, value, frame));
        if (!copied) return false;
        ++taken_over;
      }
      first_source = false;
    }
    for (size_t i = 0; i < own_count; ++i) {
      if (PyDict_SetItem(merged.get(), own_key(i), own[2 * i + 1].get()) < 0) {
        return DeferredException::fetch();
      }
    }
    items_.resize(first);
    if (PyDict_Size(merged.get()) != taken_over + static_cast<Py_ssize_t>(own_count)) return false;
    frame.container = std::move(merged);
    return true;
  }
  // Puts a copy of a merged pair's `value` under `key` in `merged`, counted
  // in the frame; false when the copy would pass the copy budget.
  PyResult<bool> take_merged_pair(PyObject* merged, PyObject* key, PyObject* value,
                                  Frame& frame) {
    VESK_PY_ASSIGN_OR_RETURN(ValueCopy copy, copy_loaded_value(value, kMostCopiedNesting));
    if (!copy.value) return false;
    if (PyDict_SetItem(merged, key, copy.value.get()) < 0) return DeferredException::fetch();
    frame.values += 1 + copy.values;
    return true;
  }

  // Own keys scanned one by one for each merged pair; beyond this, a dict.
  static constexpr size_t kMostScannedOwnKeys = 16;

  // The common merge (one source, "<<: *defaults", then keys the source
  // lacks): the merged pairs are the source's, in its order, so the dict is
  // a copy of the source's (its key table copied whole) with the own pairs
  // added after. False, with nothing changed, when the source has an own
  // key (which then stands among the own pairs, not in the source's place)
  // or two own keys are one.
  PyResult<bool> merge_one_apart(Frame& frame, size_t first, size_t own_count) {
    PyObject* const source = frame.sources.front().value.get();
    const PyRef* const own = items_.data() + first;
    for (size_t i = 0; i < own_count; ++i) {
      const int shared = PyDict_Contains(source, own[2 * i].get());
      if (shared < 0) return DeferredException::fetch();
      if (shared != 0) return false;
    }
    VESK_PY_ASSIGN_OR_RETURN(ValueCopy copy, copy_loaded_value(source, kMostCopiedNesting));
    if (!copy.value) return false;
    PyObject* const merged = copy.value.get();
    const Py_ssize_t taken_over = PyDict_Size(merged);
    for (size_t i = 0; i < own_count; ++i) {
      if (PyDict_SetItem(merged, own[2 * i].get(), own[2 * i + 1].get()) < 0) {
        return DeferredException::fetch();
      }
    }
    // Two own keys that are one leave the size behind: the pairs go the
    // common way, which hands such a mapping to the tree road.
    if (PyDict_Size(merged) != taken_over + static_cast<Py_ssize_t>(own_count)) return false;
    items_.resize(first);
    // The copy counted the mapping itself, which the frame counts already.
    frame.values += copy.values - 1;
    frame.container = std::move(copy.value);
    return true;
  }

  // Replaces the mapping of `frame` by its merged mapping: the pairs its
  // sources have and it lacks, earlier sources first, then its own pairs.
  PyResult<bool> merge(Frame& frame) {
    for (const Made& source : frame.sources) {
      if (!charge(source.values - 1)) return false;
    }
    PyObject* own = frame.container.get();
    PyRef merged = PyRef::steal(PyDict_New());
    if (!merged) return DeferredException::fetch();
    // The keys of the first source are new to `merged`.
    bool first_source = true;
    for (const Made& source : frame.sources) {
      Py_ssize_t position = 0;
      PyObject* key = nullptr;
      PyObject* value = nullptr;
      while (PyDict_Next(source.value.get(), &position, &key, &value)) {
        const int mine = PyDict_Contains(own, key);
        if (mine < 0) return DeferredException::fetch();
        const int taken = mine != 0 || first_source ? mine : PyDict_Contains(merged.get(), key);
        if (taken < 0) return DeferredException::fetch();
        if (taken != 0) continue;
        VESK_PY_ASSIGN_OR_RETURN(bool copied, take_merged_pair(merged.get(), key, value, frame));
        if (!copied) return false;
      }
      first_source = false;
    }
    if (PyDict_Size(merged.get()) == 0) return true;
    // `merged` holds none of the own keys: they follow in their order.
    if (PyDict_Update(merged.get(), own) < 0) return DeferredException::fetch();
    frame.container = std::move(merged);
    return true;
  }

  // The value of a scalar: a new reference, or null with the exception set
  // (one per node: a PyResult handed back costs about what the common
  // values do). The typing stays on this thread: a large text's parse, on
  // the other, is the longer of the two.
  PyObject* scalar(const TapeEntry& entry) {
    const std::string_view text = entry.text;
    if (entry.reading != TagReading::None) [[unlikely]] return tag_read(entry);
    if (entry.plain) {
      const QuickTyping quick = quick_typing(schema_.kind(), text);
      switch (quick.kind) {
        case QuickTyping::Kind::Unsure: {
          PyObject* typed = fully_typed(text);
          if (typed != Py_NotImplemented) return typed;
          break;
        }
        case QuickTyping::Kind::Text: break;
        case QuickTyping::Kind::Int: return PyLong_FromLongLong(quick.integer);
        case QuickTyping::Kind::Float: return PyFloat_FromDouble(quick.real);
        case QuickTyping::Kind::True: return Py_NewRef(Py_True);
        case QuickTyping::Kind::False: return Py_NewRef(Py_False);
        case QuickTyping::Kind::Null: return Py_NewRef(Py_None);
      }
    }
    if (text.size() > kMostCachedValueLength) {
      return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    }
    return values_.new_reference_for(text);
  }

  // The schema's full reading of a plain scalar: a new reference, null with
  // the exception set, or Py_NotImplemented (borrowed) when the value is the
  // text itself.
  [[gnu::noinline]] PyObject* fully_typed(std::string_view text) {
    PyResult<PyRef> typed = typed_plain_value(schema_, text);
    if (!typed.ok()) {
      std::move(typed).error().restore();
      return nullptr;
    }
    if (!typed.value()) return Py_NotImplemented;
    return typed.value().release();
  }

  // The value of a scalar tagged with a standard type, read as the tree road
  // reads it (a text that is no such value fails the build: the tree road
  // then refuses it with its own message).
  [[gnu::noinline]] PyObject* tag_read(const TapeEntry& entry) {
    const Tag tag{"!!", std::string(tag_reading_type(entry.reading))};
    PyResult<PyRef> value = core_tagged_value(tag, entry.text, schema_);
    if (!value.ok()) {
      std::move(value).error().restore();
      return nullptr;
    }
    return value.value().release();
  }

  // Repeated: the key was there already. Failed: with the exception set.
  // (A plain value, not a PyResult: this runs for nearly every entry.)
  enum class Stored : uint8_t { Yes, Repeated, Failed };
  Stored attach(Frame& frame, PyRef value) {
    if (frame.role == Frame::Role::List) {
      items_.push_back(std::move(value));
      return Stored::Yes;
    }
    if (frame.own_pairs_waiting) {
      items_.push_back(std::move(frame.key));
      items_.push_back(std::move(value));
      return Stored::Yes;
    }
    // A dict's `next` counts its keys: a repeated key leaves its size behind.
    PyObject* dict = frame.container.get();
    if (PyDict_SetItem(dict, frame.key.get(), value.get()) < 0) return Stored::Failed;
    frame.key = PyRef();
    return PyDict_Size(dict) == ++frame.next ? Stored::Yes : Stored::Repeated;
  }

  const SchemaHandle& schema_;
  std::span<LoadTape* const> tapes_;
  uint64_t max_depth_;
  const std::atomic<bool>* abandoned_;
  CollectorPause* pause_ = nullptr;  // while build() runs
  std::vector<Frame> stack_ = ThreadSpare<Frame>::take();
  // The items of the open lists, innermost last: a list is made at its end,
  // when its size is known; and the own pairs of the open mappings whose
  // dict waits for their end (Frame::own_pairs_waiting).
  boost::container::small_vector<PyRef, 64> items_;
  // The value of each anchored node made so far, by its number - 1.
  std::vector<Anchored> anchored_;
  // Values copied by aliases and merges so far, and how many may be.
  uint64_t copied_ = 0;
  size_t text_size_;
  std::optional<CopyLimits> limits_;
  // Bytes of the longest scalar text read so far.
  size_t longest_ = 0;
  StrCache& keys_ = process_key_strs();
  StrCache& values_ = process_value_strs();
};

}  // namespace

bool direct_road_enabled() {
  static const bool enabled = std::getenv("VESK_YAML_TREE_ROAD") == nullptr;
  return enabled;
}

namespace {

// Texts at least this large are parsed on a worker thread while their
// values are made: below it, starting the thread costs more than it saves.
constexpr size_t kLeastTextOnTwoThreads = size_t{256} << 10;

bool two_threads_pay(std::string_view text) {
  return text.size() >= kLeastTextOnTwoThreads && load_threads().most > 1;
}

// A text of at least two pieces (load_threads.h) is cut (text_cuts.h) and
// its pieces parsed at the same time, each on a thread of its own, while the
// calling thread makes the values: the parse costs about twice what making
// the values does, so with three or four pieces the values are all that is
// left to wait for.
constexpr size_t kMostPieces = 4;
// No text this short is cut, whatever the setting: a small text's load need
// not look at the setting at all.
constexpr size_t kLeastCutText = 512;

size_t piece_count(std::string_view text) {
  if (text.size() < kLeastCutText) return 1;
  // The calling thread makes the values; the pieces take the other threads.
  const LoadThreads& threads = load_threads();
  return std::min({text.size() / threads.least_piece_bytes, kMostPieces, threads.most - 1});
}

// The documents' values of `text` parsed in the pieces of `cuts`; none when
// the pieces do not fit together or the tree road must decide: the text is
// then loaded whole, which decides again (and `values` is left empty).
void values_in_pieces(std::string_view text, const TextCuts& cuts, const SchemaHandle& schema,
                      uint64_t max_depth, ValuesOfText& values) {
  const size_t count = cuts.starts.size();
  std::vector<Piece> pieces(count);
  std::vector<std::unique_ptr<LoadTape>> tapes;
  std::vector<LoadTape*> order;
  for (size_t i = 0; i < count; ++i) {
    pieces[i].index = i;
    pieces[i].column = cuts.column;
    pieces[i].sequence = cuts.sequence;
    pieces[i].entry_node = cuts.last_entry_before_cut + cuts.column + (cuts.sequence ? 2 : 0);
    pieces[i].tail = cuts.starts[1];
    tapes.push_back(std::make_unique<LoadTape>(LoadTape::kChunkEntries, true));
    order.push_back(tapes.back().get());
  }
  order.push_back(order.front());
  // The first piece's text: the text before the first cut, and the tail.
  std::string first_and_tail;
  const auto piece_text = [&](size_t i) {
    const size_t start = cuts.starts[i];
    const size_t end = i + 1 < count ? cuts.starts[i + 1] : cuts.tail;
    if (i > 0 || cuts.tail == text.size()) return text.substr(start, end - start);
    first_and_tail.reserve(end + text.size() - cuts.tail);
    first_and_tail.append(text.substr(0, end)).append(text.substr(cuts.tail));
    return std::string_view(first_and_tail);
  };
  // A piece that fails sends the text to be loaded whole: the values made
  // until the build learns of it are lost work.
  std::atomic<bool> failed{false};
  {
    std::vector<std::thread> writers;
    // Whatever ends the build, every writer stops and is joined before the
    // tapes go.
    struct JoinAll {
      std::vector<std::thread>& writers;
      std::span<LoadTape* const> tapes;
      ~JoinAll() {
        for (LoadTape* tape : tapes) tape->cancel();
        without_gil([&] {
          for (std::thread& writer : writers) writer.join();
        });
      }
    } join{writers, order};
    try {
      for (size_t i = 0; i < count; ++i) {
        writers.emplace_back([&, i] {
          bool recorded = false;
          try {
            recorded = record_piece_tape(piece_text(i), max_depth, *order[i], pieces[i]);
          } catch (...) {
            // The first piece's text could not be made.
            order[i]->finish(false);
          }
          if (!recorded) failed.store(true, std::memory_order_relaxed);
        });
      }
    } catch (const std::system_error&) {
      return;
    }
    TapeBuilder(schema, order, max_depth, text.size(), &failed).build(values);
  }
  without_gil([&] {
    tapes.clear();
    std::string().swap(first_and_tail);
  });
}

// The documents' values of `text` into the empty `values`; none when the
// tree road must decide.
void direct_values(std::string_view text, const SchemaHandle& schema, uint64_t max_depth,
                   bool stream, ValuesOfText& values) {
  if (const size_t count = piece_count(text); count > 1) {
    const TextCuts cuts = find_text_cuts(text, count);
    if (cuts.starts.size() > 1) {
      values_in_pieces(text, cuts, schema, max_depth, values);
      if (!values.empty()) return;
    }
  }
  const bool two_threads = two_threads_pay(text);
  LoadTape tape(first_chunk_entries(text), two_threads);
  LoadTape* const tape_ref = &tape;
  std::thread writer;
  if (two_threads) {
    try {
      writer = std::thread([&] { record_tape(text, max_depth, stream, tape); });
    } catch (const std::system_error&) {
      // No thread to be had: the tape is written first, as for a small text.
    }
  }
  if (writer.joinable()) {
    // Whatever ends the build (a value, the tree road, an exception thrown
    // through here), the writer stops and is joined before the tape goes.
    struct Join {
      std::thread& writer;
      LoadTape& tape;
      ~Join() {
        tape.cancel();
        without_gil([&] { writer.join(); });
      }
    } join{writer, tape};
    TapeBuilder(schema, std::span(&tape_ref, 1), max_depth, text.size()).build(values);
  } else {
    without_gil_for_text(text.size(), [&] { record_tape(text, max_depth, stream, tape); });
    TapeBuilder(schema, std::span(&tape_ref, 1), max_depth, text.size()).build(values);
  }
  // A large tape goes with the lock released: its texts and pages are worth
  // it.
  if (tape.size() > LoadTape::kChunkEntries) without_gil([&] { tape.release(); });
}

}  // namespace

PyResult<PyRef> direct_safe_load(std::string_view text, const SchemaHandle& schema,
                                 uint64_t max_depth) {
  ValuesOfText values;
  direct_values(text, schema, max_depth, false, values);
  if (values.size() != 1) return PyRef();
  return std::move(values[0]);
}

PyResult<PyRef> direct_safe_loads(std::string_view text, const SchemaHandle& schema,
                                  uint64_t max_depth) {
  ValuesOfText values;
  direct_values(text, schema, max_depth, true, values);
  if (values.empty()) return PyRef();
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return DeferredException::fetch();
  for (size_t i = 0; i < values.size(); ++i) {
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), values[i].release());
  }
  return list;
}

}  // namespace vesk::py
