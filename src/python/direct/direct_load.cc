#include "python/direct/direct_load.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/scalars/unicode_text.h"
#include "kerval/input.h"
#include "kerval/parser.h"
#include "python/binding/gil.h"
#include "python/bridge/str_cache.h"
#include "python/bridge/to_python.h"
#include "python/bridge/value_copies.h"
#include "python/direct/quick_typing.h"

namespace vesk::py {
namespace {

using kerval::EventKind;

// One node of the tape, in document order; a collection is its start entry,
// its children, and an end entry. An alias is one entry naming the anchored
// node it stands for; a "<<" merge key is one entry, followed by its value.
struct TapeEntry {
  enum class Kind : uint8_t { Scalar, Sequence, Mapping, End, Alias, MergeKey };
  // A scalar's text: a slice of the input, or of a text of Tape::owned_texts.
  // Plain data, so that growing the tape copies entries and dropping it
  // frees nothing entry by entry.
  std::string_view text;
  size_t children = 0;  // a collection's items, or keys and values
  // An anchored node: its number among the anchored nodes, plus one. An
  // alias: the number of the node it names, plus one. 0: neither.
  uint32_t anchor = 0;
  Kind kind = Kind::Scalar;
  bool plain = false;  // a plain scalar, which the schema types
};

// The entries of a tape: a growable array whose append is made inline in
// the recorder's loop (a vector's is a call per event), grown by realloc,
// which may extend a large block in place instead of copying it.
class TapeEntries {
 public:
  static_assert(std::is_trivially_copyable_v<TapeEntry>);

  TapeEntries() = default;
  TapeEntries(const TapeEntries&) = delete;
  TapeEntries& operator=(const TapeEntries&) = delete;
  ~TapeEntries() { std::free(data_); }

  TapeEntry& append() {
    if (size_ == capacity_) [[unlikely]] grow(capacity_ * 2);
    return *new (data_ + size_++) TapeEntry();
  }
  void reserve(size_t capacity) {
    if (capacity > capacity_) grow(capacity);
  }
  void release() {
    std::free(std::exchange(data_, nullptr));
    size_ = capacity_ = 0;
  }
  size_t size() const { return size_; }
  TapeEntry& operator[](size_t i) { return data_[i]; }
  const TapeEntry* begin() const { return data_; }
  const TapeEntry* end() const { return data_ + size_; }

 private:
  void grow(size_t capacity) {
    capacity = std::max<size_t>(capacity, 16);
    if (capacity > SIZE_MAX / sizeof(TapeEntry)) throw std::bad_alloc();
    void* grown = std::realloc(data_, capacity * sizeof(TapeEntry));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<TapeEntry*>(grown);
    capacity_ = capacity;
  }

  TapeEntry* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

struct Tape {
  TapeEntries entries;
  // The texts the parser had to build (unescaped, folded). A ScanText keeps
  // its characters on the heap, so the entries' views survive its moves.
  std::vector<kerval::ScanText> owned_texts;
  uint32_t anchors = 0;       // anchored nodes
  size_t longest_scalar = 0;  // bytes of the longest scalar text
};

// What an open collection expects next while the tape is recorded.
// MergeValue: the value of a "<<" key.
enum class Slot : uint8_t { Item, Key, Value, MergeValue };

// Records the tape of `text`; false when the text needs the tree road (see
// direct_load.h). Pure C++: runs with the interpreter lock released.
//
// Anchors, aliases and merge keys stay on this road only where the tree
// road's result is plainly the value the text describes: each anchor name
// once per document; no anchored or alias keys; an alias names a node that
// is complete; a "<<" key is plain, once per mapping, and its value is an
// alias of a mapping, a mapping written in place without anchors inside, or
// a sequence of those; and what a merge copies holds no alias of a node
// that starts inside the merging mapping (the tree puts merged pairs first,
// ahead of such a node).
class TapeRecorder {
 public:
  TapeRecorder(std::string_view text, uint64_t max_depth, bool stream, Tape& tape)
      : parser_(text), max_depth_(max_depth), stream_(stream), tape_(tape) {}

  bool record() {
    for (;;) {
      kerval::Expected<kerval::Event> event = parser_.pull_event();
      if (!event.ok()) return false;
      switch (event->kind) {
        case EventKind::StreamStart:
        case EventKind::Comment:
        case EventKind::DocumentEnd:
          continue;
        case EventKind::StreamEnd:
          return document_seen_;
        case EventKind::DocumentStart:
          if ((document_seen_ && !stream_) || event->version) return false;
          document_seen_ = true;
          names_.clear();
          continue;
        case EventKind::SequenceEnd:
        case EventKind::MappingEnd:
          if (!close()) return false;
          continue;
        default:
          if (!node(*event)) return false;
      }
    }
  }

 private:
  struct Open {
    size_t start;  // the collection's entry in the tape
    Slot slot;
    // The highest tape entry (plus one) of an anchored node that an alias
    // inside names, or that a mapping merged here names; 0: none.
    size_t alias_reach = 0;
    uint32_t anchor = 0;  // as TapeEntry::anchor
    bool merged = false;  // a mapping that had its "<<" key
    bool merge_list = false;  // a sequence that is the value of a "<<" key
    bool in_source = false;   // inside a merge source written in place
  };
  struct Anchored {
    size_t entry;
    size_t alias_reach = 0;  // as Open's, once complete
    bool complete = false;
    bool mapping = false;
  };

  bool node(kerval::Event& event) {
    if (event.tag != nullptr) return false;
    Open* parent = open_.empty() ? nullptr : &open_.back();
    const Slot slot = parent != nullptr ? parent->slot : Slot::Item;
    const bool is_alias = event.kind == EventKind::Alias;
    if (slot == Slot::Key) {
      if (event.kind != EventKind::Scalar || event.anchor_id != 0) return false;
      if (event.value() == "<<") {
        if (event.style != kerval::ScalarStyle::Plain || parent->merged) return false;
        parent->merged = true;
        parent->slot = Slot::MergeValue;
        tape_.entries.append().kind = TapeEntry::Kind::MergeKey;
        return true;
      }
    }
    // The mapping that merges this node, if it is a merge source.
    Open* merging = nullptr;
    if (slot == Slot::MergeValue) {
      merging = parent;
    } else if (parent != nullptr && parent->merge_list) {
      merging = &open_[open_.size() - 2];
    }
    if (merging != nullptr) {
      if (event.anchor_id != 0 && !is_alias) return false;
      if (event.kind == EventKind::Scalar) return false;
      if (event.kind == EventKind::SequenceStart && slot != Slot::MergeValue) return false;
    } else if (event.anchor_id != 0 && !is_alias && parent != nullptr && parent->in_source) {
      return false;
    }
    if (is_alias) return alias(event, parent, merging);

    uint32_t anchor = 0;
    if (event.anchor_id != 0 && !(anchor = new_anchor(event.anchor_id))) return false;
    if (event.kind == EventKind::Scalar) {
      if (event.value() == "<<") return false;
      TapeEntry& entry = tape_.entries.append();
      entry.plain = event.style == kerval::ScalarStyle::Plain;
      entry.text = event.text.is_borrowed()
                       ? event.text.view()
                       : tape_.owned_texts.emplace_back(std::move(event.text)).view();
      entry.anchor = anchor;
      tape_.longest_scalar = std::max(tape_.longest_scalar, entry.text.size());
      if (anchor != 0) {
        anchored_[anchor - 1].complete = true;
      }
      filled();
      return true;
    }
    if (open_.size() >= max_depth_) return false;
    const bool mapping = event.kind == EventKind::MappingStart;
    Open opened{tape_.entries.size(), mapping ? Slot::Key : Slot::Item};
    opened.anchor = anchor;
    opened.merge_list = !mapping && merging != nullptr;
    opened.in_source = merging != nullptr || (parent != nullptr && parent->in_source);
    if (anchor != 0) anchored_[anchor - 1].mapping = mapping;
    TapeEntry& entry = tape_.entries.append();
    entry.kind = mapping ? TapeEntry::Kind::Mapping : TapeEntry::Kind::Sequence;
    entry.anchor = anchor;
    open_.push_back(opened);
    return true;
  }

  bool alias(const kerval::Event& event, Open* parent, Open* merging) {
    const uint64_t id = event.anchor_id;
    if (id >= anchor_of_id_.size() || anchor_of_id_[id] == 0) return false;
    const uint32_t anchor = anchor_of_id_[id];
    const Anchored& target = anchored_[anchor - 1];
    if (!target.complete) return false;
    if (merging != nullptr) {
      if (!target.mapping || target.alias_reach > merging->start) return false;
      reach(*parent, target.alias_reach);
    }
    if (parent != nullptr) reach(*parent, target.entry + 1);
    TapeEntry& entry = tape_.entries.append();
    entry.kind = TapeEntry::Kind::Alias;
    entry.anchor = anchor;
    filled();
    return true;
  }

  static void reach(Open& open, size_t alias_reach) {
    open.alias_reach = std::max(open.alias_reach, alias_reach);
  }

  // Numbers the node of anchor `id`; 0 when its name was used before in
  // this document.
  uint32_t new_anchor(uint64_t id) {
    if (!names_.insert(parser_.anchor_name(id)).second) return 0;
    if (tape_.anchors == UINT32_MAX - 1) return 0;
    if (anchor_of_id_.size() <= id) anchor_of_id_.resize(id + 1, 0);
    anchored_.push_back(Anchored{tape_.entries.size()});
    anchor_of_id_[id] = ++tape_.anchors;
    return tape_.anchors;
  }

  bool close() {
    if (open_.empty()) return false;
    const Open done = open_.back();
    open_.pop_back();
    tape_.entries.append().kind = TapeEntry::Kind::End;
    if (done.anchor != 0) {
      Anchored& anchored = anchored_[done.anchor - 1];
      anchored.complete = true;
      anchored.alias_reach = done.alias_reach;
    }
    if (!open_.empty()) {
      Open& parent = open_.back();
      // A source written in place is copied into the mapping that merges it.
      const bool source = parent.slot == Slot::MergeValue || parent.merge_list;
      if (source && !done.merge_list) {
        const Open& merging = parent.merge_list ? open_[open_.size() - 2] : parent;
        if (done.alias_reach > merging.start) return false;
      }
      reach(parent, done.alias_reach);
    }
    filled();
    return true;
  }

  // A node fills the slot of the collection it is in.
  void filled() {
    if (open_.empty()) return;
    Open& parent = open_.back();
    ++tape_.entries[parent.start].children;
    if (parent.slot != Slot::Item) parent.slot = parent.slot == Slot::Key ? Slot::Value : Slot::Key;
  }

  kerval::TextParser parser_;
  uint64_t max_depth_;
  bool stream_;
  Tape& tape_;
  std::vector<Open> open_;
  std::vector<Anchored> anchored_;       // by anchor number - 1
  std::vector<uint32_t> anchor_of_id_;   // the parser's anchor id -> anchor number
  std::unordered_set<std::string_view> names_;  // anchor names of this document
  bool document_seen_ = false;
};

// Entries reserved at once: about one per 8 bytes of text, which small texts
// come near, so they grow the tape seldom; a large text grows it as it goes.
constexpr size_t kMostReservedEntries = 4096;

bool record_tape(std::string_view text, uint64_t max_depth, bool stream, Tape& tape) {
  if (trim_unicode_white_space(text).empty()) return false;
  tape.entries.reserve(std::min(text.size() / 8 + 16, kMostReservedEntries));
  return TapeRecorder(text, max_depth, stream, tape).record();
}

// Keeps the cyclic garbage collector off while it lives, and puts it back as
// it was found. The values made from a tape are fresh dicts and lists that
// cannot form cycles; without the pause the collector would walk them again
// and again while a large value grows. No Python code runs meanwhile (no
// handlers on this road; keys are strs), so nothing else can tell.
class CollectorPause {
 public:
  CollectorPause() : was_enabled_(PyGC_Disable() != 0) {}
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;
  ~CollectorPause() {
    if (was_enabled_) PyGC_Enable();
  }

 private:
  bool was_enabled_;
};

// What aliases and merges may copy on this road, in values (each
// container, key, item and value counts one; a merge is charged twice the
// values of each mapping it takes from, for looking up and copying), and in
// values times the longest scalar text. Far below the least expansion and
// merge budgets of the tree road (a million values; 131,072 nodes and 32 MiB
// of text), so a text that could meet them is always left to the tree road,
// which then refuses it with its own message.
constexpr uint64_t kMostCopiedValues = 100'000;
constexpr uint64_t kMostCopiedText = uint64_t{16} << 20;
// Copies walk their value recursively: anything nested deeper goes to the
// tree road, which has no such limit.
constexpr uint64_t kMostCopiedNesting = 1000;

// Makes the values of a recorded tape. An empty handle (with no exception
// pending) when two keys of a mapping make one str, when aliases or merges
// would copy more than the limits above, or when making a value failed: the
// tree road then decides.
class TapeBuilder {
 public:
  TapeBuilder(const SchemaHandle& schema, const Tape& tape)
      : schema_(schema), tape_(tape), anchored_(tape.anchors) {}

  // The value of each document, in order; empty when the tree road must
  // decide.
  std::vector<PyRef> build() {
    std::vector<PyRef> roots;
    CollectorPause pause;
    PyResult<bool> built = run(roots);
    if (!built.ok()) {
      // Whatever went wrong, the tree road meets it again and reports it.
      PyErr_Clear();
      return {};
    }
    if (!built.value()) return {};
    return roots;
  }

 private:
  // A value made, and how many values it holds (see kMostCopiedValues).
  struct Made {
    PyRef value;
    uint64_t values = 0;
  };
  struct Frame {
    enum class Role : uint8_t { List, Dict, MergeList };
    PyRef container;  // none for a merge list, whose items go to its mapping
    PyRef key;        // a mapping's key waiting for its value
    Role role = Role::List;
    bool merge_value = false;  // a mapping's "<<" waits for its value
    uint32_t anchor = 0;
    Py_ssize_t next = 0;  // a list's next index; the keys stored in a dict
    uint64_t values = 1;
    std::vector<Made> sources;  // the mappings a mapping merges, in order
  };

  // False when the tree road must decide.
  PyResult<bool> run(std::vector<PyRef>& roots) {
    for (const TapeEntry& entry : tape_.entries) {
      Made made;
      switch (entry.kind) {
        case TapeEntry::Kind::Sequence:
          if (!stack_.empty() && stack_.back().merge_value) {
            stack_.emplace_back().role = Frame::Role::MergeList;
            continue;
          }
          [[fallthrough]];
        case TapeEntry::Kind::Mapping: {
          const bool mapping = entry.kind == TapeEntry::Kind::Mapping;
          PyObject* container = mapping ? PyDict_New()
                                        : PyList_New(static_cast<Py_ssize_t>(entry.children));
          if (container == nullptr) return DeferredException::fetch();
          Frame& frame = stack_.emplace_back();
          frame.container = PyRef::steal(container);
          frame.role = mapping ? Frame::Role::Dict : Frame::Role::List;
          frame.anchor = entry.anchor;
          continue;
        }
        case TapeEntry::Kind::MergeKey:
          stack_.back().merge_value = true;
          continue;
        case TapeEntry::Kind::End: {
          Frame done = std::move(stack_.back());
          stack_.pop_back();
          if (done.role == Frame::Role::MergeList) {
            stack_.back().merge_value = false;
            continue;
          }
          if (done.merge_value || !done.sources.empty()) {
            VESK_PY_ASSIGN_OR_RETURN(bool merged, merge(done));
            if (!merged) return false;
          }
          made = Made{std::move(done.container), done.values};
          if (done.anchor != 0) anchored_[done.anchor - 1] = Made{made.value.share(), made.values};
          break;
        }
        case TapeEntry::Kind::Scalar: {
          if (!stack_.empty() && stack_.back().role == Frame::Role::Dict &&
              !stack_.back().key && !stack_.back().merge_value) {
            VESK_PY_ASSIGN_OR_RETURN(stack_.back().key,
                                     keys_.str_for(entry.text));
            ++stack_.back().values;
            continue;
          }
          VESK_PY_ASSIGN_OR_RETURN(made.value, scalar(entry));
          made.values = 1;
          if (entry.anchor != 0) anchored_[entry.anchor - 1] = Made{made.value.share(), 1};
          break;
        }
        case TapeEntry::Kind::Alias: {
          const Made& target = anchored_[entry.anchor - 1];
          if (is_merge_source()) {
            made = Made{target.value.share(), target.values};
            break;
          }
          if (!charge(target.values)) return false;
          VESK_PY_ASSIGN_OR_RETURN(ValueCopy copy,
                                   copy_loaded_value(target.value.get(), kMostCopiedNesting));
          if (!copy.value) return false;
          made = Made{std::move(copy.value), copy.values};
          break;
        }
      }
      if (stack_.empty()) {
        roots.push_back(std::move(made.value));
        continue;
      }
      if (is_merge_source()) {
        Frame& top = stack_.back();
        Frame& merging = top.role == Frame::Role::MergeList ? stack_[stack_.size() - 2] : top;
        merging.sources.push_back(std::move(made));
        if (&merging == &top) top.merge_value = false;
        continue;
      }
      stack_.back().values += made.values;
      VESK_PY_ASSIGN_OR_RETURN(bool stored, attach(stack_.back(), std::move(made.value)));
      if (!stored) return false;
    }
    return true;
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
    return copied_ <= kMostCopiedValues &&
           copied_ * std::max<uint64_t>(tape_.longest_scalar, 1) <= kMostCopiedText;
  }

  // Replaces the mapping of `frame` by its merged mapping: the pairs its
  // sources have and it lacks, earlier sources first, then its own pairs.
  PyResult<bool> merge(Frame& frame) {
    for (const Made& source : frame.sources) {
      if (!charge(2 * source.values)) return false;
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
        VESK_PY_ASSIGN_OR_RETURN(ValueCopy copy, copy_loaded_value(value, kMostCopiedNesting));
        if (!copy.value) return false;
        if (PyDict_SetItem(merged.get(), key, copy.value.get()) < 0) {
          return DeferredException::fetch();
        }
        frame.values += 1 + copy.values;
      }
      first_source = false;
    }
    if (PyDict_Size(merged.get()) == 0) return true;
    // `merged` holds none of the own keys: they follow in their order.
    if (PyDict_Update(merged.get(), own) < 0) return DeferredException::fetch();
    frame.container = std::move(merged);
    return true;
  }

  PyResult<PyRef> scalar(const TapeEntry& entry) {
    const std::string_view text = entry.text;
    if (entry.plain) {
      const QuickTyping quick = quick_typing(schema_.kind(), text);
      switch (quick.kind) {
        case QuickTyping::Kind::Unsure: {
          VESK_PY_ASSIGN_OR_RETURN(PyRef typed, typed_plain_value(schema_, text));
          if (typed) return typed;
          break;
        }
        case QuickTyping::Kind::Text: break;
        case QuickTyping::Kind::Int: return new_value(PyLong_FromLongLong(quick.integer));
        case QuickTyping::Kind::Float: return new_value(PyFloat_FromDouble(quick.real));
        case QuickTyping::Kind::True: return PyRef::borrow(Py_True);
        case QuickTyping::Kind::False: return PyRef::borrow(Py_False);
        case QuickTyping::Kind::Null: return PyRef::none();
      }
    }
    if (text.size() > kMostCachedValueLength) {
      PyObject* str = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
      if (str == nullptr) return DeferredException::fetch();
      return PyRef::steal(str);
    }
    return values_.str_for(text);
  }

  static PyResult<PyRef> new_value(PyObject* new_reference) {
    if (new_reference == nullptr) return DeferredException::fetch();
    return PyRef::steal(new_reference);
  }

  // False when the key was there already.
  PyResult<bool> attach(Frame& frame, PyRef value) {
    if (frame.role == Frame::Role::List) {
      PyList_SetItem(frame.container.get(), frame.next++, value.release());  // steals
      return true;
    }
    // A dict's `next` counts its keys: a repeated key leaves its size behind.
    PyObject* dict = frame.container.get();
    if (PyDict_SetItem(dict, frame.key.get(), value.get()) < 0) return DeferredException::fetch();
    frame.key = PyRef();
    return PyDict_Size(dict) == ++frame.next;
  }

  const SchemaHandle& schema_;
  const Tape& tape_;
  std::vector<Frame> stack_;
  // The value of each anchored node, by its number - 1.
  std::vector<Made> anchored_;
  // Values copied by aliases and merges so far.
  uint64_t copied_ = 0;
  StrCache& keys_ = process_key_strs();
  StrCache& values_ = process_value_strs();
};

}  // namespace

bool direct_road_enabled() {
  static const bool enabled = std::getenv("VESK_YAML_TREE_ROAD") == nullptr;
  return enabled;
}

namespace {

// The documents' values of `text`; none when the tree road must decide.
std::vector<PyRef> direct_values(std::string_view text, const SchemaHandle& schema,
                                 uint64_t max_depth, bool stream) {
  Tape tape;
  const bool recorded = without_gil([&] { return record_tape(text, max_depth, stream, tape); });
  if (!recorded) return {};
  std::vector<PyRef> values = TapeBuilder(schema, tape).build();
  // A large tape goes with the lock released: its texts and pages are worth
  // it.
  if (tape.entries.size() > 4096) {
    without_gil([&] {
      tape.entries.release();
      std::vector<kerval::ScanText>().swap(tape.owned_texts);
    });
  }
  return values;
}

}  // namespace

PyResult<PyRef> direct_safe_load(std::string_view text, const SchemaHandle& schema,
                                 uint64_t max_depth) {
  std::vector<PyRef> values = direct_values(text, schema, max_depth, false);
  if (values.size() != 1) return PyRef();
  return std::move(values[0]);
}

PyResult<PyRef> direct_safe_loads(std::string_view text, const SchemaHandle& schema,
                                  uint64_t max_depth) {
  std::vector<PyRef> values = direct_values(text, schema, max_depth, true);
  if (values.empty()) return PyRef();
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return DeferredException::fetch();
  for (size_t i = 0; i < values.size(); ++i) {
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), values[i].release());
  }
  return list;
}

}  // namespace vesk::py
