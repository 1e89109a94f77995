// The event dict: the one Python form of a parse event, shared by
// parse_stream (StreamIterator and callback) and YamlStream.
//
// Every dict has exactly seven keys, in this order: "line", "column" (both
// counted from 0), "type", "value", "style", "anchor", "tag"; a field the
// kind has not is None. Key, kind and style texts are str objects made once
// per process, so a dict costs the dict, two ints and the event's own texts.
#ifndef VESK_PYTHON_STREAM_EVENT_DICTS_H_
#define VESK_PYTHON_STREAM_EVENT_DICTS_H_

#include "core/load/stream_events.h"
#include "python/binding/py_ref.h"
#include "python/binding/py_result.h"

namespace vesk::py {

// Needs the interpreter lock.
PyResult<PyRef> stream_event_to_dict(const StreamEvent& event);

}  // namespace vesk::py

#endif  // VESK_PYTHON_STREAM_EVENT_DICTS_H_
