// YamlStream: the constant-memory event stream of YAML.load_stream and
// YAML.load_stream_file. Events come from a parser over a ChunkCharIter,
// comments dropped, and are handed out one event dict per step. Anchors are
// named "anchor_<id>", so the stream keeps no names at all.
//
// Releasing and retaking the interpreter lock costs about as much as
// parsing an event, so a step that finds nothing waiting parses a small
// batch ahead with the lock released: up to kMaxAhead events or
// kMaxAheadBytes of their texts, ending early at the stream's end, at a
// failure, after a pull that read from the source, and before one that
// might: when fewer than kAheadMargin bytes read are left. So a step
// rarely waits on `read` while events it could hand out are queued, and
// reads run at most one batch ahead of the caller. What ends a batch (the end,
// a failure, an interrupt) waits behind the events queued before it, so
// callers see the same sequence, and the same failure at the same place,
// as when parsing one event per step.
//
// A failure surfaces exactly once, as YamlParseError, and the stream is
// finished after it. A reader failure is raised by the first step whose
// pull leaves the input exhausted (every character read has been used):
// the event of that step may rest on input that was never read, so it is
// dropped. A parser failure met while the scanner's look-ahead holds the
// reader's last character gives way to the reader's failure, which caused
// it. An
// exception that is no data error (KeyboardInterrupt, SystemExit) is raised
// unchanged by the step that met it.
#ifndef VESK_PYTHON_STREAM_YAML_STREAM_H_
#define VESK_PYTHON_STREAM_YAML_STREAM_H_

#include <memory>
#include <string>
#include <vector>

#include "core/load/stream_events.h"
#include "kerval/parser.h"
#include "python/binding/class_table.h"
#include "python/stream/chunk_source.h"
#include "python/stream/event_collection.h"

namespace vesk::py {

// What ended the parsing of a batch, other than its size.
struct StreamStop {
  enum class Kind { kNone, kEnd, kFailure, kInterrupt } kind = Kind::kNone;
  std::string failure;  // kFailure: the whole message
  std::vector<std::string> notes;  // kFailure: what the message leaves out
};

struct YamlStreamRecord {
  static constexpr size_t kMaxAhead = 64;
  static constexpr size_t kMaxAheadBytes = 65536;
  // A batch goes on only while the input holds this many bytes read and not
  // yet parsed, so that a pull after the first rarely needs a read.
  static constexpr size_t kAheadMargin = 1024;

  std::unique_ptr<kerval::StreamParser> parser;  // null once closed
  ChunkCharIter* source = nullptr;  // owned by the parser's input
  std::vector<StreamEvent> ahead;   // parsed, handed out from `next_ahead`
  size_t next_ahead = 0;
  StreamStop stop;                  // delivered once `ahead` is used up
  bool queued_end = false;          // the stream_end event has been queued
  bool finished = false;
  bool closed = false;
  // The file a stream of load_stream_file reads, named in the notes of its
  // failures; empty for a file object.
  std::string path;
};

// A new YamlStream object reading from `source`; `path` names the file it
// reads, if any.
PyResult<PyRef> new_yaml_stream(std::unique_ptr<ChunkCharIter> source, std::string path = {});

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

#endif  // VESK_PYTHON_STREAM_YAML_STREAM_H_
