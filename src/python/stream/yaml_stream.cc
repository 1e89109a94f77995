/*
 * Implements the YamlStream iterator and the two YAML methods that create one. When a step of
 * yaml_stream_next finds the queue used up, it calls parse_ahead with the interpreter lock
 * released. parse_ahead calls pull_one until a batch limit is hit; each call either appends one
 * event to `ahead` or records in `stop` why the stream ended. Events are handed out one dict per
 * step from `next_ahead`. Only once the queue is drained does a step turn `stop` into
 * StopIteration, a YamlParseError or the pending interrupt, and mark the stream finished.
 */
#include "python/stream/yaml_stream.h"

#include <string>
#include <utility>

#include "core/errors/messages.h"
#include "core/load/load.h"
#include "core/load/stream_events.h"
#include "python/binding/exceptions.h"
#include "python/binding/gil.h"
#include "python/errors/os_errors.h"
#include "python/module/yaml_class.h"
#include "python/stream/event_dicts.h"
#include "python/stream/loading_support.h"

namespace vesk::py {
namespace {

// The parser's numeric anchor id becomes the label, so id 3 gives "anchor_3"; the caller passes an
// empty label for id 0.
std::string anchor_label(uint64_t id) { return "anchor_" + std::to_string(id); }

// Pulls parser events until one is not a comment and queues it, or records
// what stopped the stream. False when the stream stopped.
bool pull_one(YamlStreamRecord& stream) {
  kerval::StreamParser& parser = *stream.parser;
  StreamErrorSlot& slot = stream.source->slot();
  StreamStop& stop = stream.stop;
  for (;;) {
    kerval::Expected<kerval::Event> pulled = parser.pull_event();
    // Checked before the pull's result is looked at, so an interrupt ends the stream even when the
    // pull produced an event, and that event is not queued.
    if (slot.interrupt) {
      stop.kind = StreamStop::Kind::kInterrupt;
      return false;
    }
    // The reader stopped on a failure, and this pull used everything read
    // (what it made may rest on the missing input) or failed after the
    // reader's last character (most likely because of the cut).
    if (slot.failure &&
        (parser.input_exhausted() ||
         (!pulled.ok() && parser.scanner().input().window_holds_last_char()))) {
      stop.kind = StreamStop::Kind::kFailure;
      stop.failure = std::string(kParseErrorPrefix) + *slot.failure;
      return false;
    }
    // A plain syntax error: the message and notes of the LoadError made from it are moved into
    // `stop` for the step that finally raises it.
    if (!pulled.ok()) {
      stop.kind = StreamStop::Kind::kFailure;
      LoadError error = load_error_from_parse_failure(pulled.failure());
      stop.failure = std::move(std::get<LoadError::Message>(error.value).text);
      stop.notes = std::move(error.notes);
      return false;
    }
    const kerval::Event& event = *pulled;
    // Comments are skipped before anything is queued, so they count toward no batch limit, and one
    // call may pull many events.
    if (event.kind == kerval::EventKind::Comment) continue;
    // The first StreamEnd is queued and sets queued_end; a StreamEnd pulled after that records
    // kEnd instead, so the caller gets one stream_end dict before StopIteration.
    if (event.kind == kerval::EventKind::StreamEnd) {
      if (stream.queued_end) {
        stop.kind = StreamStop::Kind::kEnd;
        return false;
      }
      stream.queued_end = true;
    }
    stream.ahead.push_back(stream_event_from(
        event, event.anchor_id != 0 ? anchor_label(event.anchor_id) : std::string()));
    return true;
  }
}

// Size of a queued event for the kMaxAheadBytes limit: value, anchor label and both tag parts;
// value "abc" with anchor "anchor_1" counts 3 + 8 = 11 bytes.
size_t text_bytes(const StreamEvent& event) {
  return event.value.size() + (event.anchor ? event.anchor->size() : 0) +
         (event.tag ? event.tag->handle.size() + event.tag->suffix.size() : 0);
}

// Refills the empty queue (see the header for where a batch ends). Runs
// without the interpreter lock.
void parse_ahead(YamlStreamRecord& stream) {
  stream.ahead.clear();
  stream.next_ahead = 0;
  const ChunkCharIter& source = *stream.source;
  const kerval::StreamInput& input = stream.parser->scanner().input();
  size_t bytes = 0;
  uint64_t reads = 0;
  while (pull_one(stream)) {
    bytes += text_bytes(stream.ahead.back());
    // The read count is taken after the first event, so a read made by the first pull does not end
    // the batch, but any read made by a later pull does.
    if (stream.ahead.size() == 1) reads = source.reads();
    // A batch ends at 64 events, at 65536 text bytes, once stream_end is queued, after a pull that
    // read, or when fewer than 1024 unparsed bytes remain and more input may come. A failure or
    // interrupt ends it through pull_one returning false.
    if (stream.ahead.size() == YamlStreamRecord::kMaxAhead ||
        bytes >= YamlStreamRecord::kMaxAheadBytes || stream.queued_end ||
        source.reads() != reads ||
        (!source.at_eof() && input.buffered_bytes() < YamlStreamRecord::kAheadMargin)) {
      return;
    }
  }
}

DeferredException expected_readable() {
  return DeferredException::pending(ExceptionKind::kYamlTypeError,
                                    translate_message("expected-readable"));
}

}  // namespace

PyResult<PyRef> new_yaml_stream(std::unique_ptr<ChunkCharIter> source, std::string path) {
  YamlStreamRecord record;
  record.path = std::move(path);
  // The raw pointer is taken before `source` moves into the parser's input, and it stays valid
  // only while `parser` lives; close clears both together.
  record.source = source.get();
  // Comments never reach the caller: the parser passes them without
  // events, and their lines are skipped, not kept.
  record.parser =
      std::make_unique<kerval::StreamParser>(kerval::StreamInput(std::move(source)), false);
  return new_instance<kYamlStreamClass>(std::move(record));
}

PyResult<PyRef> yaml_stream_iter(const YamlStreamRecord&, PyObject* self, const CallArgs&) {
  return PyRef::borrow(self);
}

PyResult<PyRef> yaml_stream_next(YamlStreamRecord& stream, PyObject*, const CallArgs&) {
  if (stream.finished || !stream.parser) return PyRef();
  // Parsing resumes only when every queued event is out and nothing has stopped the stream. After
  // a stop, the events still queued drain with no further parsing.
  if (stream.next_ahead == stream.ahead.size() && stream.stop.kind == StreamStop::Kind::kNone) {
    without_gil([&] { parse_ahead(stream); });
  }
  if (stream.next_ahead < stream.ahead.size()) {
    return stream_event_to_dict(stream.ahead[stream.next_ahead++]);
  }
  // Set before the stop is turned into a result, so the stop is delivered once and every later
  // step ends at the first check.
  stream.finished = true;
  switch (stream.stop.kind) {
    case StreamStop::Kind::kFailure: {
      DeferredException failure = DeferredException::pending(ExceptionKind::kYamlParseError,
                                                             std::move(stream.stop.failure));
      for (std::string& note : stream.stop.notes) failure.add_note(std::move(note));
      // Only streams from load_stream_file have a path; for file objects no file note is added.
      if (!stream.path.empty()) failure.add_note(reading_file_note(stream.path));
      return failure;
    }
    case StreamStop::Kind::kInterrupt:
      return std::move(*stream.source->slot().interrupt);
    case StreamStop::Kind::kNone:
    // The normal end, and the unreachable kNone, both end iteration.
    case StreamStop::Kind::kEnd:
      break;
  }
  return PyRef();
}

PyResult<PyRef> yaml_stream_repr(const YamlStreamRecord& stream, PyObject*, const CallArgs&) {
  const char* text =
      stream.finished || stream.closed ? "<YamlStream finished>" : "<YamlStream running>";
  PyRef shown = PyRef::steal(PyUnicode_FromString(text));
  if (!shown) return DeferredException::fetch();
  return shown;
}

PyResult<PyRef> yaml_stream_close(YamlStreamRecord& stream, PyObject*, const CallArgs&) {
  stream.finished = true;
  // Dropping the queue and the parser frees the events and the source. `stop` is never read again
  // once finished is set, so close can be called any number of times.
  stream.ahead = {};
  stream.next_ahead = 0;
  stream.source = nullptr;
  stream.parser.reset();  // closes the file, or drops the file object
  return PyRef::none();
}

PyResult<PyRef> yaml_stream_del(YamlStreamRecord& stream, PyObject* self, const CallArgs& args) {
  // Marks the object as torn down by the finalizer, which the repr also reports, then closes it as
  // close() does.
  stream.closed = true;
  return yaml_stream_close(stream, self, args);
}

PyResult<PyRef> yaml_load_stream(const YamlRecord&, PyObject*, const CallArgs& args) {
  PyObject* file_obj = args.object(0);
  PyRef read = PyRef::steal(PyObject_GetAttrString(file_obj, "read"));
  // Only the presence of `read` is checked; the lookup error is cleared and replaced by a
  // YamlTypeError.
  if (!read) {
    PyErr_Clear();
    return expected_readable();
  }
  return new_yaml_stream(std::make_unique<ChunkCharIter>(PyRef::borrow(file_obj)));
}

PyResult<PyRef> yaml_load_stream_file(const YamlRecord&, PyObject*, const CallArgs& args) {
  VESK_PY_ASSIGN_OR_RETURN(std::string_view path, args.str(0));
  const std::string path_text(path);
  // The file is opened with the lock released. An interrupt met while opening is raised unchanged,
  // and any other failure becomes a file read error with a note naming the path.
  auto opened = without_gil([&] { return NativeFile::open_for_reading(path_text); });
  if (auto* failure = std::get_if<NativeFileFailure>(&opened)) {
    if (failure->interrupt) return std::move(*failure->interrupt);
    DeferredException error = file_read_error(failure->text(), path, failure->code);
    error.add_note(reading_file_note(path));
    return error;
  }
  return new_yaml_stream(std::make_unique<ChunkCharIter>(std::get<NativeFile>(std::move(opened))),
                         path_text);
}

}  // namespace vesk::py
