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

#include "core/scalars/unicode_text.h"
#include "kerval/input.h"
#include "kerval/parser.h"
#include "python/binding/gil.h"
#include "python/bridge/str_cache.h"
#include "python/bridge/to_python.h"
#include "python/bridge/value_copies.h"
#include "python/direct/load_tape.h"
#include "python/direct/load_threads.h"
#include "python/direct/quick_typing.h"
#include "python/direct/text_cuts.h"

namespace vesk::py {
namespace {

using kerval::EventKind;

// A vector each thread keeps from one load to the next, so that a load's
// stacks allocate nothing once the thread has loaded a text as deep: on a
// text of a few lines their allocations are a tenth of the call. Taken
// empty and given back cleared (whatever the elements hold is released by
// the load, never at the thread's exit); a second load on the same thread
// while one runs (none does: no Python code runs meanwhile) would only find
// none to take and make its own.
template <class T>
class ThreadSpare {
 public:
  static std::vector<T> take() { return std::move(spare()); }
  static void give_back(std::vector<T>& used) {
    used.clear();
    if (used.capacity() <= kMostKept) spare() = std::move(used);
  }

 private:
  static constexpr size_t kMostKept = 256;
  static std::vector<T>& spare() {
    thread_local std::vector<T> kept;
    return kept;
  }
};

// A piece of a text cut by find_text_cuts, as its recorder sees it. The
// first piece is the text before the first cut followed by the text's tail
// (what comes after the cut collection); every other piece is the text
// between two cuts, or the last cut and the tail. The tapes read in this
// order make the tape of the whole text: the first piece's up to where its
// tail starts (the split: the collections open there but the cut one and
// those around it closed), then every later piece's, which leaves out the
// start and the end of its top collection (the cut one, continued), then
// the first piece's from its split on (the cut collection's end, and what
// the tail holds). Anything a piece cannot show to fit (an anchor, an alias
// or a "<<" key, which may reach across a cut; a last entry line before the
// first cut that is no entry of a collection open where the tail starts; a
// top collection that is not at the cut lines' place; a second document; a
// document end marker before the tail) fails its recording, and the text
// is then recorded whole.
struct Piece {
  size_t index = 0;  // 0: the first
  size_t column = 0;  // as TextCuts'
  bool sequence = false;
  // The first piece: where the node of its last entry line starts (its key,
  // or the item after "- "), which tells the collection the cuts continue,
  // and where its tail starts.
  size_t entry_node = 0;
  size_t tail = 0;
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
  TapeRecorder(std::string_view text, uint64_t max_depth, bool stream, LoadTape& tape,
               const Piece* piece = nullptr)
      : parser_(text), max_depth_(max_depth), stream_(stream), tape_(tape), piece_(piece) {}
  TapeRecorder(const TapeRecorder&) = delete;
  TapeRecorder& operator=(const TapeRecorder&) = delete;
  ~TapeRecorder() { ThreadSpare<Open>::give_back(open_); }

  bool record() {
    for (;;) {
      if (tape_.stopped()) return false;
      kerval::Expected<kerval::Event> event = parser_.pull_event();
      if (!event.ok()) return false;
      switch (event->kind) {
        case EventKind::StreamStart:
        case EventKind::Comment:
          continue;
        case EventKind::DocumentEnd:
          if (piece_ != nullptr && !end_piece(*event)) return false;
          continue;
        case EventKind::StreamEnd:
          return document_seen_;
        case EventKind::DocumentStart:
          if ((document_seen_ && !stream_) || event->version) return false;
          if (piece_ != nullptr && (document_seen_ || (piece_->index > 0 && event->marker))) {
            return false;
          }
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
    bool mapping = false;
    bool flow = false;
  };
  struct Anchored {
    size_t entry;
    size_t alias_reach = 0;  // as Open's, once complete
    bool complete = false;
    bool mapping = false;
  };

  bool node(kerval::Event& event) {
    if (event.tag != nullptr) return false;
    if (piece_ != nullptr && !piece_node(event)) return false;
    Open* parent = open_.empty() ? nullptr : &open_.back();
    const Slot slot = parent != nullptr ? parent->slot : Slot::Item;
    const bool is_alias = event.kind == EventKind::Alias;
    if (slot == Slot::Key) {
      if (event.kind != EventKind::Scalar || event.anchor_id != 0) return false;
      if (event.value() == "<<") {
        if (event.style != kerval::ScalarStyle::Plain || parent->merged) return false;
        parent->merged = true;
        parent->slot = Slot::MergeValue;
        tape_.append().kind = TapeEntry::Kind::MergeKey;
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
      TapeEntry& entry = tape_.append();
      entry.plain = event.style == kerval::ScalarStyle::Plain;
      entry.text = event.text.is_borrowed()
                       ? event.text.view()
                       : tape_.owned_texts.emplace_back(std::move(event.text)).view();
      entry.anchor = anchor;
      if (anchor != 0) {
        anchored_[anchor - 1].complete = true;
      }
      filled();
      return true;
    }
    if (open_.size() >= max_depth_) return false;
    const bool mapping = event.kind == EventKind::MappingStart;
    Open opened{tape_.size(), mapping ? Slot::Key : Slot::Item};
    opened.anchor = anchor;
    opened.merge_list = !mapping && merging != nullptr;
    opened.in_source = merging != nullptr || (parent != nullptr && parent->in_source);
    opened.mapping = mapping;
    opened.flow = event.flow;
    if (anchor != 0) anchored_[anchor - 1].mapping = mapping;
    if (piece_ != nullptr && piece_->index > 0 && parent == nullptr) {
      // Continues the collection the piece before left open.
      open_.push_back(opened);
      return true;
    }
    TapeEntry& entry = tape_.append();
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
    TapeEntry& entry = tape_.append();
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
    anchored_.push_back(Anchored{tape_.size()});
    anchor_of_id_[id] = ++tape_.anchors;
    return tape_.anchors;
  }

  bool close() {
    if (open_.empty()) return false;
    const Open done = open_.back();
    if (piece_ != nullptr) {
      piece_close();
    } else {
      tape_.append().kind = TapeEntry::Kind::End;
    }
    open_.pop_back();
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
    if (parent.slot != Slot::Item) parent.slot = parent.slot == Slot::Key ? Slot::Value : Slot::Key;
  }

  // A piece's checks of a node, and the ends it held back written first:
  // those only the ends at the text's end may be left out.
  bool piece_node(const kerval::Event& event) {
    if (event.anchor_id != 0 || event.kind == EventKind::Alias) return false;
    if (event.kind == EventKind::Scalar && event.value() == "<<") return false;
    const uint64_t offset = event.span.start.byte_offset.value_or(UINT64_MAX);
    if (piece_->index == 0 && !split_ && offset >= piece_->tail) {
      // The first node of the tail.
      if (!split_at_tail()) return false;
    }
    for (; held_ends_ > 0; --held_ends_) tape_.append().kind = TapeEntry::Kind::End;
    if (open_.empty()) {
      if (piece_->index == 0) return true;
      // The piece's top collection is the one the cut line enters.
      const EventKind top =
          piece_->sequence ? EventKind::SequenceStart : EventKind::MappingStart;
      return event.kind == top && !event.flow && offset == piece_->column;
    }
    if (piece_->index == 0 && !entry_seen_ && offset == piece_->entry_node &&
        (piece_->sequence || event.kind == EventKind::Scalar)) {
      // The collection of the last entry line: the cuts continue it.
      const Open& parent = open_.back();
      entry_seen_ = true;
      entry_depth_ = open_.size();
      entry_start_ = parent.start;
      const Slot expected = piece_->sequence ? Slot::Item : Slot::Key;
      return !parent.flow && parent.mapping != piece_->sequence && parent.slot == expected;
    }
    return true;
  }

  // Ends are held back until a node follows: the run of them at the text's
  // end closes what the cut leaves open, which the tape must not close.
  void piece_close() {
    if (held_ends_ == 0) {
      run_depth_ = open_.size();
      run_keeps_entry_ = entry_seen_ && run_depth_ >= entry_depth_ &&
                         open_[entry_depth_ - 1].start == entry_start_;
    }
    ++held_ends_;
  }

  // The first piece where its tail starts: the held ends close the cut
  // collection, and those of the collections inside it come before the
  // split (the whole text closes those of the last piece there instead).
  bool split_at_tail() {
    if (!run_keeps_entry_ || held_ends_ == 0 || open_.size() >= entry_depth_) return false;
    size_t inside = run_depth_ - entry_depth_;
    for (; inside > 0; --inside, --held_ends_) tape_.append().kind = TapeEntry::Kind::End;
    tape_.split();
    split_ = true;
    return true;
  }

  // At the piece's document end: writes the ends the tape of the whole text
  // has here.
  bool end_piece(const kerval::Event& event) {
    if (!open_.empty() || held_ends_ != run_depth_ || held_ends_ == 0) return false;
    if (piece_->index == 0) {
      // A document end marker before the tail would end the document where
      // the whole text goes on.
      const uint64_t offset = event.span.start.byte_offset.value_or(0);
      if (!split_ && event.marker && offset < piece_->tail) return false;
      if (!split_ && !split_at_tail()) return false;
      for (; held_ends_ > 0; --held_ends_) tape_.append().kind = TapeEntry::Kind::End;
      return true;
    }
    if (event.marker) return false;
    // The top collection's end is the first piece's.
    for (; held_ends_ > 1; --held_ends_) tape_.append().kind = TapeEntry::Kind::End;
    held_ends_ = 0;
    return true;
  }

  kerval::TextParser parser_;
  uint64_t max_depth_;
  bool stream_;
  LoadTape& tape_;
  const Piece* piece_;  // none: the text is whole
  // A piece's state (see piece_node and piece_close).
  size_t held_ends_ = 0;
  size_t run_depth_ = 0;  // collections open when the held ends began
  bool run_keeps_entry_ = false;
  bool entry_seen_ = false;
  size_t entry_depth_ = 0;   // the collections open around the last entry line
  size_t entry_start_ = 0;   // the start of the collection it is an entry of
  bool split_ = false;       // the first piece's tape was split at its tail
  std::vector<Open> open_ = ThreadSpare<Open>::take();
  std::vector<Anchored> anchored_;       // by anchor number - 1
  std::vector<uint32_t> anchor_of_id_;   // the parser's anchor id -> anchor number
  std::unordered_set<std::string_view> names_;  // anchor names of this document
  bool document_seen_ = false;
};

// Entries of the first chunk: about one per 8 bytes of text, which small
// texts come near, so that they fill one chunk.
size_t first_chunk_entries(std::string_view text) {
  return std::min(text.size() / 8 + 16, LoadTape::kChunkEntries);
}

// Writes the tape of `text` and finishes it. A failure to allocate is an
// outcome like the others: the tree road meets it again and reports it.
bool record_tape(std::string_view text, uint64_t max_depth, bool stream, LoadTape& tape,
                 const Piece* piece = nullptr) {
  bool recorded = false;
  try {
    recorded = !trim_unicode_white_space(text).empty() &&
               TapeRecorder(text, max_depth, stream, tape, piece).record();
  } catch (...) {
    // On the worker thread nothing may escape; on the caller's, the tree
    // road meets the same failure and reports it.
    recorded = false;
  }
  tape.finish(recorded);
  return recorded;
}

// Keeps the cyclic garbage collector off while it lives, and puts it back as
// it was found. The values made from a tape are fresh dicts and lists that
// cannot form cycles; without the pause the collector would walk them again
// and again while a large value grows. No Python code runs meanwhile (no
// handlers on this road; keys are strs), so nothing else can tell, except
// while the interpreter lock is given up: around that the collector is as
// it was found (suspend), and what other threads made of it is kept
// (resume).
class CollectorPause {
 public:
  CollectorPause() : was_enabled_(PyGC_Disable() != 0) {}
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;
  ~CollectorPause() {
    if (was_enabled_) PyGC_Enable();
  }

  void suspend() {
    if (was_enabled_) PyGC_Enable();
  }
  void resume() { was_enabled_ = PyGC_Disable() != 0; }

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
  // `tapes`: the tapes of a text's pieces, in the order they are read (one
  // for a whole text; the first piece's is named again last: it is read to
  // its split, then on from it); `max_depth` as the recorder's, which cannot tell the depth of a
  // later piece's nodes.
  // `abandoned`: set when a tape other than the one read may fail, which
  // ends the build at the next chunk instead of after every value before it.
  TapeBuilder(const SchemaHandle& schema, std::span<LoadTape* const> tapes, uint64_t max_depth,
              const std::atomic<bool>* abandoned = nullptr)
      : schema_(schema), tapes_(tapes), max_depth_(max_depth), abandoned_(abandoned) {}
  TapeBuilder(const TapeBuilder&) = delete;
  TapeBuilder& operator=(const TapeBuilder&) = delete;
  // The frames still open (after a failure) let go of their values here,
  // with the interpreter lock held.
  ~TapeBuilder() { ThreadSpare<Frame>::give_back(stack_); }

  // The value of each document, in order; empty when the tree road must
  // decide.
  std::vector<PyRef> build() {
    std::vector<PyRef> roots;
    CollectorPause pause;
    pause_ = &pause;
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
    PyRef container;  // a dict; none for a list (its items wait in items_)
                      // and for a merge list, whose items go to its mapping
    PyRef key;        // a mapping's key waiting for its value
    Role role = Role::List;
    bool merge_value = false;  // a mapping's "<<" waits for its value
    uint32_t anchor = 0;
    // A list's first item in items_; the keys stored in a dict.
    Py_ssize_t next = 0;
    uint64_t values = 1;
    std::vector<Made> sources;  // the mappings a mapping merges, in order
  };

  // False when the tree road must decide.
  PyResult<bool> run(std::vector<PyRef>& roots) {
    for (size_t i = 0; i < tapes_.size(); ++i) {
      LoadTape* const tape = tapes_[i];
      for (;;) {
        if (!tape->ready()) {
          // The writer is behind: other threads may run meanwhile.
          pause_->suspend();
          without_gil([&] { tape->wait_ready(); });
          pause_->resume();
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
      }
    }
    // The copies were charged against the longest text read so far, which
    // is now the longest of the tape.
    return charge(0);
  }

  PyResult<bool> run(std::span<const TapeEntry> chunk, std::vector<PyRef>& roots) {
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
          if (stack_.size() >= max_depth_) return false;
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
          if (done.role == Frame::Role::List) {
            VESK_PY_ASSIGN_OR_RETURN(done.container, take_list(done.next));
          } else if (done.merge_value || !done.sources.empty()) {
            VESK_PY_ASSIGN_OR_RETURN(bool merged, merge(done));
            if (!merged) return false;
          }
          made = Made{std::move(done.container), done.values};
          if (done.anchor != 0) keep_anchored(done.anchor, made);
          break;
        }
        case TapeEntry::Kind::Scalar: {
          if (!stack_.empty() && stack_.back().role == Frame::Role::Dict &&
              !stack_.back().key && !stack_.back().merge_value) {
            longest_ = std::max(longest_, entry.text.size());
            VESK_PY_ASSIGN_OR_RETURN(stack_.back().key,
                                     keys_.str_for(entry.text));
            ++stack_.back().values;
            continue;
          }
          longest_ = std::max(longest_, entry.text.size());
          VESK_PY_ASSIGN_OR_RETURN(made.value, scalar(entry));
          made.values = 1;
          if (entry.anchor != 0) keep_anchored(entry.anchor, made);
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
           copied_ * std::max<uint64_t>(longest_, 1) <= kMostCopiedText;
  }

  // Anchored nodes are numbered in tape order, so each new one comes next.
  void keep_anchored(uint32_t anchor, const Made& made) {
    if (anchored_.size() < anchor) anchored_.resize(anchor);
    anchored_[anchor - 1] = Made{made.value.share(), made.values};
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
      items_.push_back(std::move(value));
      return true;
    }
    // A dict's `next` counts its keys: a repeated key leaves its size behind.
    PyObject* dict = frame.container.get();
    if (PyDict_SetItem(dict, frame.key.get(), value.get()) < 0) return DeferredException::fetch();
    frame.key = PyRef();
    return PyDict_Size(dict) == ++frame.next;
  }

  const SchemaHandle& schema_;
  std::span<LoadTape* const> tapes_;
  uint64_t max_depth_;
  const std::atomic<bool>* abandoned_;
  CollectorPause* pause_ = nullptr;  // while build() runs
  std::vector<Frame> stack_ = ThreadSpare<Frame>::take();
  // The items of the open lists, innermost last: a list is made at its end,
  // when its size is known.
  boost::container::small_vector<PyRef, 64> items_;
  // The value of each anchored node made so far, by its number - 1.
  std::vector<Made> anchored_;
  // Values copied by aliases and merges so far.
  uint64_t copied_ = 0;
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
// then loaded whole, which decides again.
std::optional<std::vector<PyRef>> values_in_pieces(std::string_view text, const TextCuts& cuts,
                                                   const SchemaHandle& schema,
                                                   uint64_t max_depth) {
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
  std::vector<PyRef> values;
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
            recorded = record_tape(piece_text(i), max_depth, false, *order[i], &pieces[i]);
          } catch (...) {
            // The first piece's text could not be made.
            order[i]->finish(false);
          }
          if (!recorded) failed.store(true, std::memory_order_relaxed);
        });
      }
    } catch (const std::system_error&) {
      return std::nullopt;
    }
    values = TapeBuilder(schema, order, max_depth, &failed).build();
  }
  without_gil([&] {
    tapes.clear();
    std::string().swap(first_and_tail);
  });
  if (values.empty()) return std::nullopt;
  return values;
}

// The documents' values of `text`; none when the tree road must decide.
std::vector<PyRef> direct_values(std::string_view text, const SchemaHandle& schema,
                                 uint64_t max_depth, bool stream) {
  if (const size_t count = piece_count(text); count > 1) {
    const TextCuts cuts = find_text_cuts(text, count);
    if (cuts.starts.size() > 1) {
      std::optional<std::vector<PyRef>> values = values_in_pieces(text, cuts, schema, max_depth);
      if (values) return std::move(*values);
    }
  }
  const bool two_threads = two_threads_pay(text);
  LoadTape tape(first_chunk_entries(text), two_threads);
  LoadTape* const tape_ref = &tape;
  std::vector<PyRef> values;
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
    values = TapeBuilder(schema, std::span(&tape_ref, 1), max_depth).build();
  } else {
    without_gil_for_text(text.size(), [&] { record_tape(text, max_depth, stream, tape); });
    values = TapeBuilder(schema, std::span(&tape_ref, 1), max_depth).build();
  }
  // A large tape goes with the lock released: its texts and pages are worth
  // it.
  if (tape.size() > LoadTape::kChunkEntries) without_gil([&] { tape.release(); });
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
