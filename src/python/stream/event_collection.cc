/*
 * Exposes parse_stream and the iterator over its events. parse_stream reads its arguments, checks
 * bytes input for UTF-8, collects all events with the lock released, and then either returns an
 * iterator owning them or passes each event's dict to the callback in order.
 */
#include "python/stream/event_collection.h"

#include <string>
#include <utility>

#include "core/errors/messages.h"
#include "python/binding/exceptions.h"
#include "python/binding/gil.h"
#include "python/binding/guarded_call.h"
#include "python/errors/load_errors.h"
#include "python/stream/event_dicts.h"
#include "python/stream/loading_support.h"

namespace vesk::py {
namespace {

namespace params {
// Positions of the arguments in CallArgs.
constexpr size_t kYaml = 0, kOnEvent = 1, kMaxDepth = 2;
}

}  // namespace

PyResult<PyRef> stream_iterator_iter(const StreamIteratorRecord&, PyObject* self,
                                     const CallArgs&) {
  return PyRef::borrow(self);
}

PyResult<PyRef> stream_iterator_next(StreamIteratorRecord& record, PyObject*, const CallArgs&) {
  // An empty PyRef ends the iteration.
  if (record.index >= record.events.size()) return PyRef();  // the end
  // The place moves first: an event whose dict cannot be made is passed by
  // the next call.
  const StreamEvent& event = record.events[record.index++];
  return stream_event_to_dict(event);
}

PyResult<PyRef> parse_stream(PyObject*, const CallArgs& args) {
  using namespace params;
  PyObject* on_event = args.object(kOnEvent);
  // A None callback is treated as none given, which yields the iterator.
  if (on_event == Py_None) on_event = nullptr;
  VESK_PY_ASSIGN_OR_RETURN(uint64_t max_depth, args.u64(kMaxDepth));
  bool from_str = false;
  VESK_PY_ASSIGN_OR_RETURN(std::string text, input_bytes(args.object(kYaml), from_str));
  // Only bytes input is checked here; a str is taken as valid text.
  if (!from_str) {
    if (std::optional<std::string> detail = utf8_error(text)) {
      return DeferredException::pending(ExceptionKind::kYamlParseError,
                                        translate_message("invalid-utf8", {{"detail", *detail}}));
    }
  }
  // Any parse error becomes the raised exception before a single event is delivered.
  VESK_PY_ASSIGN_OR_RETURN(
      std::vector<StreamEvent> events,
      without_gil([&]() -> PyResult<std::vector<StreamEvent>> {
        auto collected = collect_stream_events(text, max_depth);
        if (!collected.ok()) return load_error_to_pyerr(collected.error());
        return std::move(collected).value();
      }));
  if (on_event == nullptr) {
    return new_instance<kStreamIteratorClass>(StreamIteratorRecord{std::move(events), 0});
  }
  for (const StreamEvent& event : events) {
    VESK_PY_ASSIGN_OR_RETURN(PyRef dict, stream_event_to_dict(event));
    PyRef answer =
        PyRef::steal(guarded_call(
            [&] { return PyObject_CallFunctionObjArgs(on_event, dict.get(), nullptr); }));
    // A callback exception propagates, and later events are not delivered.
    if (!answer) return DeferredException::fetch();
    // When the answer converts to false, the remaining events are skipped and None is still
    // returned.
    VESK_PY_ASSIGN_OR_RETURN(bool go_on, to_bool(answer.get()));
    if (!go_on) break;
  }
  return PyRef::borrow(Py_None);
}

}  // namespace vesk::py
