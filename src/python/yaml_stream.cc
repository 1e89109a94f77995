/*
 * Implements the YamlStream iterator with no look-ahead. Each yaml_stream_next releases the
 * interpreter lock and runs pull_step once. It then turns the resulting Step into an event dict,
 * StopIteration, a YamlParseError or the reader's pending interrupt. pull_step skips comments and
 * returns the first other event or the reason the stream stopped, setting no flag of the record.
 * yaml_stream_next sets handed_out_end and finished from the outcome.
 */
#include "python/yaml_stream.h"

#include <string>
#include <utility>

#include "core/load.h"
#include "core/messages.h"
#include "core/stream_events.h"
#include "python/binding/gil.h"
#include "python/event_dicts.h"
#include "python/exceptions.h"
#include "python/loading_support.h"
#include "python/yaml_class.h"

namespace vesk::py {
namespace {

// What one step found, made with the interpreter lock released.
struct Step {
  // Defaults to kEnd, so returning a step with no outcome set, as for a repeated StreamEnd, ends
  // iteration.
  enum class Outcome { kEvent, kEnd, kFailure, kInterrupt } outcome = Outcome::kEnd;
  StreamEvent event;
  std::string failure;  // kFailure: the whole message
};

std::string anchor_label(uint64_t id) { return "anchor_" + std::to_string(id); }

Step pull_step(YamlStreamRecord& stream) {
  Step step;
  kerval::RingParser& parser = *stream.parser;
  StreamErrorSlot& slot = stream.source->slot();
  for (;;) {
    kerval::Expected<kerval::Event> pulled = parser.pull_event();
    // An interrupt wins over whatever the pull produced; the event, if any, is dropped.
    if (slot.interrupt) {
      step.outcome = Step::Outcome::kInterrupt;
      return step;
    }
    // The reader stopped on a failure, and this pull used everything read
    // (what it made may rest on the missing input) or failed after the
    // reader's last character (most likely because of the cut).
    if (slot.failure &&
        (parser.input_exhausted() || (!pulled.ok() && stream.source->drained()))) {
      step.outcome = Step::Outcome::kFailure;
      step.failure = std::string(kParseErrorPrefix) + *slot.failure;
      return step;
    }
    // The prefix goes in first, and display_parse_failure appends the parser's description after
    // it.
    if (!pulled.ok()) {
      step.outcome = Step::Outcome::kFailure;
      step.failure = std::string(kParseErrorPrefix);
      kerval::display_parse_failure(pulled.failure(), step.failure);
      return step;
    }
    const kerval::Event& event = *pulled;
    if (event.kind == kerval::EventKind::Comment) continue;
    // After a stream_end dict has been returned, a further StreamEnd yields the default kEnd step,
    // so exactly one stream_end reaches the caller.
    if (event.kind == kerval::EventKind::StreamEnd && stream.handed_out_end) return step;
    step.outcome = Step::Outcome::kEvent;
    step.event = stream_event_from(
        event, event.anchor_id != 0 ? anchor_label(event.anchor_id) : std::string());
    return step;
  }
}

DeferredException expected_readable() {
  return DeferredException::pending(ExceptionKind::kYamlTypeError,
                                    translate_message("expected-readable"));
}

}  // namespace

PyResult<PyRef> new_yaml_stream(std::unique_ptr<ChunkCharIter> source) {
  YamlStreamRecord record;
  // Taken before `source` moves into the parser, and valid only while `parser` lives.
  record.source = source.get();
  record.parser = std::make_unique<kerval::RingParser>(std::move(source));
  return new_instance<kYamlStreamClass>(std::move(record));
}

PyResult<PyRef> yaml_stream_iter(const YamlStreamRecord&, PyObject* self, const CallArgs&) {
  return PyRef::borrow(self);
}

PyResult<PyRef> yaml_stream_next(YamlStreamRecord& stream, PyObject*, const CallArgs&) {
  if (stream.finished || !stream.parser) return PyRef();
  // pull_step runs without the lock, so it only builds a plain Step; the dict or exception is made
  // after the lock is retaken.
  Step step = without_gil([&] { return pull_step(stream); });
  switch (step.outcome) {
    case Step::Outcome::kEvent:
      // Set only when the dict is actually returned, so pull_step treats only later StreamEnd
      // events as the end.
      if (step.event.kind == StreamEvent::Kind::kStreamEnd) stream.handed_out_end = true;
      return stream_event_to_dict(step.event);
    case Step::Outcome::kEnd:
      // Each terminal outcome sets finished, so a failure or interrupt is raised once and every
      // later step returns StopIteration.
      stream.finished = true;
      return PyRef();
    case Step::Outcome::kFailure:
      stream.finished = true;
      return DeferredException::pending(ExceptionKind::kYamlParseError, std::move(step.failure));
    case Step::Outcome::kInterrupt:
      stream.finished = true;
      return std::move(*stream.source->slot().interrupt);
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
  // Resetting the parser releases the source it owns, and the raw pointer is cleared with it; a
  // second call changes nothing.
  stream.finished = true;
  stream.source = nullptr;
  stream.parser.reset();  // closes the file, or drops the file object
  return PyRef::none();
}

PyResult<PyRef> yaml_stream_del(YamlStreamRecord& stream, PyObject* self, const CallArgs& args) {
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
  auto opened = without_gil([&] { return NativeFile::open_for_reading(path_text); });
  // Opening runs without the lock. An interrupt met there is raised unchanged, and any other
  // failure becomes a file read error naming the path.
  if (auto* failure = std::get_if<NativeFileFailure>(&opened)) {
    if (failure->interrupt) return std::move(*failure->interrupt);
    return file_read_error(failure->text(), path);
  }
  return new_yaml_stream(std::make_unique<ChunkCharIter>(std::get<NativeFile>(std::move(opened))));
}

}  // namespace vesk::py
