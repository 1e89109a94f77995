// The recorder of safe_load's direct road: the tape (load_tape.h) of a text,
// or of a piece of a text cut into pieces (text_cuts.h), from its parse
// events. Pure C++: runs with the interpreter lock released, on the calling
// thread or a worker.
#ifndef VESK_PYTHON_DIRECT_TAPE_RECORDER_H_
#define VESK_PYTHON_DIRECT_TAPE_RECORDER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/load/load.h"
#include "kerval/parser.h"
#include "python/direct/load_tape.h"
#include "python/direct/thread_spare.h"

namespace vesk::py {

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

// Each file that includes this has a recorder of its own, of internal
// linkage: the compiler inlines a local class's members and what it alone
// calls into the recording loop as it would into a class of the file.
namespace {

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
// ahead of such a node). Tags stay on values and items, not on keys or
// merge sources (tape_tags.h).
//
// kPieces: the text is a piece of a cut text (Piece); a whole text's
// recorder has none of the pieces' checks.
template <bool kPieces>
class TapeRecorder {
  using EventKind = kerval::EventKind;

 public:
  TapeRecorder(std::string_view text, uint64_t max_depth, bool stream, LoadTape& tape,
               const Piece* piece = nullptr)
      : parser_(text, kerval::TextParser::WithoutComments{}),
        max_depth_(max_depth),
        stream_(stream),
        tape_(tape),
        piece_(piece) {}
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
        case EventKind::Comment:  // none come: the tape has no comments
          continue;
        case EventKind::DocumentEnd:
          if (kPieces && !end_piece(*event)) return false;
          continue;
        case EventKind::StreamEnd:
          return document_seen_;
        case EventKind::DocumentStart:
          if ((document_seen_ && !stream_) || event->version) return false;
          if (kPieces && (document_seen_ || (piece_->index > 0 && event->marker))) {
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
    if (!kPieces && common_scalar(event)) return true;
    if (event.tag != nullptr && !tags_allowed()) return false;
    if (kPieces && !piece_node(event)) return false;
    Open* parent = open_.empty() ? nullptr : &open_.back();
    const Slot slot = parent != nullptr ? parent->slot : Slot::Item;
    const bool is_alias = event.kind == EventKind::Alias;
    if (slot == Slot::Key) {
      if (event.kind != EventKind::Scalar || event.anchor_id != 0 || event.tag != nullptr) {
        return false;
      }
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
      if ((event.anchor_id != 0 && !is_alias) || event.tag != nullptr) return false;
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
      if (event.tag != nullptr) entry.reading = tag_reading(*event.tag);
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
    if (kPieces) {
      opened.mapping = mapping;
      opened.flow = event.flow;
    }
    if (anchor != 0) anchored_[anchor - 1].mapping = mapping;
    if (kPieces) tape_.deepest = std::max(tape_.deepest, open_.size() + 1);
    if (kPieces && piece_->index > 0 && parent == nullptr) {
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

  // Most events are a key, value or item with neither tag nor anchor, in a
  // collection that is no merge source: those are written here, past the
  // checks the other nodes need (the result is what node() would write).
  // False when the event is not one of them, and nothing was written.
  bool common_scalar(kerval::Event& event) {
    if (event.kind != EventKind::Scalar || event.tag != nullptr || event.anchor_id != 0 ||
        open_.empty()) {
      return false;
    }
    Open& parent = open_.back();
    const std::string_view text = event.value();
    if (parent.slot == Slot::MergeValue || parent.merge_list || text == "<<") return false;
    tape_.append(TapeEntry{
        .text = event.text.is_borrowed() ? text
                                         : tape_.owned_texts.emplace_back(std::move(event.text)).view(),
        .kind = TapeEntry::Kind::Scalar,
        .plain = event.style == kerval::ScalarStyle::Plain});
    // Key and Value take turns; Item stays.
    static_assert(static_cast<uint8_t>(Slot::Key) == 1 && static_cast<uint8_t>(Slot::Value) == 2);
    const auto slot = static_cast<uint8_t>(parent.slot);
    parent.slot = static_cast<Slot>(slot ^ (slot != 0 ? 3 : 0));
    return true;
  }

  // Whether tagged nodes may stay on this road (tape_tags.h says which):
  // not while a tag or type handler is registered. Asked at the first tag.
  bool tags_allowed() {
    if (tags_ == Tags::Unasked) tags_ = tags_need_no_handlers() ? Tags::Allowed : Tags::Refused;
    return tags_ == Tags::Allowed;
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
    if (kPieces) {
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

  kerval::TextParser parser_;  // without comment events: values have no comments
  uint64_t max_depth_;
  bool stream_;
  enum class Tags : uint8_t { Unasked, Allowed, Refused } tags_ = Tags::Unasked;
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

// Writes the tape of `text` and finishes it. A failure to allocate is an
// outcome like the others: the tree road meets it again and reports it.
template <bool kPieces>
bool record_tape_of(std::string_view text, uint64_t max_depth, bool stream, LoadTape& tape,
                    const Piece* piece) {
  bool recorded = false;
  try {
    recorded = !holds_no_document(text) &&
               TapeRecorder<kPieces>(text, max_depth, stream, tape, piece).record();
  } catch (...) {
    // On the worker thread nothing may escape; on the caller's, the tree
    // road meets the same failure and reports it.
    recorded = false;
  }
  tape.finish(recorded);
  return recorded;
}

}  // namespace

// A piece's tape. Made in a file of its own (piece_tape.cc): the two
// recorders share code that the compiler inlines into the whole text's
// recorder only while that is the one recorder of its file.
bool record_piece_tape(std::string_view text, uint64_t max_depth, LoadTape& tape,
                       const Piece& piece);

}  // namespace vesk::py

#endif  // VESK_PYTHON_DIRECT_TAPE_RECORDER_H_
