// parse_stream and StreamIterator: the events of a whole text, parsed at
// once with the interpreter lock released, handed to Python one event dict
// at a time, through a callback or an iterator.
//
// Not lazy: every event is collected before the first dict is made (the
// constant-memory reader over files is YamlStream). A failure anywhere in
// the text delivers no event at all.
#ifndef VESK_PYTHON_STREAM_EVENT_COLLECTION_H_
#define VESK_PYTHON_STREAM_EVENT_COLLECTION_H_

#include <cstddef>
#include <vector>

#include "core/load/stream_events.h"
#include "python/binding/class_table.h"

namespace vesk::py {

// The iterator's record: all events and the place of the next one.
struct StreamIteratorRecord {
  std::vector<StreamEvent> events;
  size_t index = 0;
};

PyResult<PyRef> stream_iterator_iter(const StreamIteratorRecord& record, PyObject* self,
                                     const CallArgs& args);
PyResult<PyRef> stream_iterator_next(StreamIteratorRecord& record, PyObject* self,
                                     const CallArgs& args);

// The annotation of the `__next__` rows of the event iterators: dict | None.
inline constexpr Expr kBuiltinsDict = attribute(kBuiltins, "dict");
inline constexpr Expr kEventOrNone = bit_or(kBuiltinsDict, kNoneConstant);

inline constexpr auto kStreamIteratorClass = make_class<StreamIteratorRecord>(
    "StreamIterator", "YAML event stream iterator, yielding parsed events one by one.",
    std::to_array<MethodDesc<StreamIteratorRecord>>({
        {
            .name = "__iter__",
            .params = {},
            .returns = annotation("StreamIterator"),
            .doc = "Implement iter(self).",
            .slot = MethodSlot::kIter,
            .read = stream_iterator_iter,
        },
        {
            .name = "__next__",
            .params = {},
            .returns = kEventOrNone,
            .doc = "Implement next(self).",
            .slot = MethodSlot::kNext,
            .write = stream_iterator_next,
        },
    }));

// parse_stream(yaml, on_event=None, max_depth=1000) (see module_functions.h).
PyResult<PyRef> parse_stream(PyObject* module, const CallArgs& args);

}  // namespace vesk::py

#endif  // VESK_PYTHON_STREAM_EVENT_COLLECTION_H_
