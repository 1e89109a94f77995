// YamlStream: the constant-memory event stream of YAML.load_stream and
// YAML.load_stream_file. Each step releases the interpreter lock, pulls
// parser events over a ChunkCharIter until one is not a comment, and hands
// it out as an event dict; nothing is collected ahead. Anchors are named
// "anchor_<id>", so the stream keeps no names at all.
//
// A failure surfaces exactly once, as YamlParseError, and the stream is
// finished after it. A reader failure is raised by the first step whose
// pull leaves the input exhausted (every character read has been used):
// the event of that step may rest on input that was never read, so it is
// dropped. A parser failure met after the reader has handed out its last
// character gives way to the reader's failure, which caused it. An
// exception that is no data error (KeyboardInterrupt, SystemExit) is raised
// unchanged by the step that met it.
#ifndef VESK_PYTHON_YAML_STREAM_H_
#define VESK_PYTHON_YAML_STREAM_H_

#include <memory>

#include "kerval/parser.h"
#include "python/binding/class_table.h"
#include "python/chunk_source.h"
#include "python/event_collection.h"

namespace vesk::py {

struct YamlStreamRecord {
  std::unique_ptr<kerval::RingParser> parser;  // null once closed
  ChunkCharIter* source = nullptr;  // owned by the parser's input
  bool handed_out_end = false;      // the stream_end dict has been returned
  bool finished = false;
  bool closed = false;
};

// A new YamlStream object reading from `source`.
PyResult<PyRef> new_yaml_stream(std::unique_ptr<ChunkCharIter> source);

PyResult<PyRef> yaml_stream_iter(const YamlStreamRecord& stream, PyObject* self,
                                 const CallArgs& args);
PyResult<PyRef> yaml_stream_next(YamlStreamRecord& stream, PyObject* self, const CallArgs& args);
PyResult<PyRef> yaml_stream_repr(const YamlStreamRecord& stream, PyObject* self,
                                 const CallArgs& args);
PyResult<PyRef> yaml_stream_close(YamlStreamRecord& stream, PyObject* self, const CallArgs& args);
PyResult<PyRef> yaml_stream_del(YamlStreamRecord& stream, PyObject* self, const CallArgs& args);

// Not a member of the module: its objects come from the YAML methods.
inline constexpr auto kYamlStreamClass = make_class<YamlStreamRecord>(
    "YamlStream",
    "Lazy, constant-memory stream of YAML documents from a [`ChunkCharIter`].\n"
    "\n"
    "`__next__` parses exactly one event per call (driving the kerval parser\n"
    "incrementally), so a large file is never fully buffered. Errors surface\n"
    "exactly once as a `YamlParseError`; after an error or `close()` the\n"
    "iterator returns `None` (StopIteration).",
    std::to_array<MethodDesc<YamlStreamRecord>>({
        {
            .name = "__iter__",
            .params = {},
            .returns = annotation("YamlStream"),
            .doc = "",
            .slot = MethodSlot::kIter,
            .read = yaml_stream_iter,
        },
        {
            .name = "__next__",
            .params = {},
            .returns = kEventOrNone,
            .doc = "",
            .slot = MethodSlot::kNext,
            .write = yaml_stream_next,
        },
        {
            .name = "__repr__",
            .params = {},
            .returns = annotation("str"),
            .doc = "",
            .slot = MethodSlot::kRepr,
            .read = yaml_stream_repr,
        },
        {
            .name = "__del__",
            .params = {},
            .returns = kNoneConstant,
            .doc = "",
            .write = yaml_stream_del,
        },
        {
            .name = "close",
            .params = {},
            .returns = kNoneConstant,
            .doc = "提前终止：停止读取后续 chunk。幂等。",
            .write = yaml_stream_close,
        },
    }));

}  // namespace vesk::py

#endif  // VESK_PYTHON_YAML_STREAM_H_
