/*
 * Pulls chunks from a file object or native file, keeps only the well-formed UTF-8 prefix of each
 * as the current block, and carries a cut character's bytes into the next chunk. next_block drives
 * refill, which dispatches to the object or file reader. Both readers end in feed_chunk or in a
 * recorded failure. Failures set eof_ through record_failure, so next_block's loop always ends.
 */
#include "python/stream/chunk_source.h"

#include <string_view>
#include <utility>
#include <variant>

#include "kerval/chars.h"
#include "python/binding/gil.h"
#include "python/binding/guarded_call.h"
#include "python/binding/str_text.h"

namespace vesk::py {
namespace {

// "[1, 2, 3]": bytes in decimal, for the UTF-8 failure texts.
std::string byte_list(std::string_view bytes) {
  std::string out = "[";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  out += ']';
  return out;
}

// The bytes of a `read` result: bytes-like data, a sequence of byte values,
// or a str's UTF-8. None for anything else.
std::optional<std::string> result_bytes(PyObject* result) {
  if (PyBytes_Check(result)) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(result, &data, &size) < 0) return std::nullopt;
    return std::string(data, static_cast<size_t>(size));
  }
  if (PyByteArray_Check(result)) {
    return std::string(PyByteArray_AsString(result),
                       static_cast<size_t>(PyByteArray_Size(result)));
  }
  // A str is also a sequence, so it is kept out here. Each item must convert through its index to
  // 0 to 255: [104, 105] gives "hi", while [256] or a non-number abandons the whole list.
  if (!PyUnicode_Check(result) && PySequence_Check(result)) {
    const Py_ssize_t size = PySequence_Size(result);
    if (size >= 0) {
      std::string bytes;
      bool all_bytes = true;
      for (Py_ssize_t i = 0; i < size && all_bytes; ++i) {
        PyRef item = PyRef::steal(PySequence_GetItem(result, i));
        PyRef index = item ? PyRef::steal(PyNumber_Index(item.get())) : PyRef();
        // PyLong_AsLong gives -1 on overflow as well, so out-of-range ints fail the range check.
        const long value = index ? PyLong_AsLong(index.get()) : -1;
        all_bytes = value >= 0 && value <= 255;
        if (all_bytes) bytes.push_back(static_cast<char>(value));
      }
      if (all_bytes) return bytes;
    }
    // Drops any error left by a failed size or item.
    PyErr_Clear();
  }
  if (PyUnicode_Check(result)) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(result, &size);
    if (data != nullptr) return std::string(data, static_cast<size_t>(size));
  }
  PyErr_Clear();
  return std::nullopt;
}

}  // namespace

ChunkCharIter::ChunkCharIter(PyRef file_obj) : file_obj_(std::move(file_obj)) {}

ChunkCharIter::ChunkCharIter(NativeFile file) : file_(std::move(file)) {}

ChunkCharIter::~ChunkCharIter() = default;

std::string_view ChunkCharIter::next_block() {
  // Cleared so an ended or failed refill hands out an empty block.
  block_ = {};
  // A refill can leave no block: a chunk holding only part of a character just grows carry_. At
  // the end, leftover bytes such as 226, 130 are reported as "Invalid UTF-8 (truncated): [226,
  // 130]".
  while (block_.empty()) {
    if (eof_) {
      if (!carry_.empty()) {
        record_failure("Invalid UTF-8 (truncated): " + byte_list(carry_));
        carry_.clear();
      }
      return {};
    }
    refill();
  }
  return block_;
}

void ChunkCharIter::refill() {
  // Counts every attempt, including ones that end the input or fail.
  ++reads_;
  if (file_obj_) {
    refill_from_object();
  } else {
    refill_from_file();
  }
}

void ChunkCharIter::refill_from_object() {
  std::optional<std::string> bytes;
  {
    GilAcquire lock;
    PyRef read = PyRef::steal(PyObject_GetAttrString(file_obj_.get(), "read"));
    PyRef result = read ? PyRef::steal(guarded_call([&] {
                            return PyObject_CallFunction(read.get(), "n",
                                                         static_cast<Py_ssize_t>(kChunkSize));
                          }))
                        : PyRef();
    // Null after a failed attribute lookup or a failed call. The exception is normalized and
    // restored so exception_must_propagate can inspect it while pending.
    if (!result) {
      PyObject* type = nullptr;
      PyObject* value = nullptr;
      PyObject* traceback = nullptr;
      PyErr_Fetch(&type, &value, &traceback);
      PyErr_NormalizeException(&type, &value, &traceback);
      PyErr_Restore(type, value, traceback);
      if (exception_must_propagate()) {
        slot_.interrupt.emplace(DeferredException::fetch());
        end_input();
        return;
      }
      // Fetched again to take ownership, which also clears the error before recording its text.
      PyErr_Fetch(&type, &value, &traceback);
      std::string text = exception_display(type, value);
      Py_XDECREF(type);
      Py_XDECREF(value);
      Py_XDECREF(traceback);
      record_failure("file read failed: " + text);
      return;
    }
    if (PyUnicode_Check(result.get())) {
      // A str with a lone surrogate has no UTF-8: say so, not that it is no
      // str.
      Py_ssize_t size = 0;
      const char* data = PyUnicode_AsUTF8AndSize(result.get(), &size);
      // Fails for a str holding a lone surrogate.
      if (data == nullptr) {
        if (exception_must_propagate()) {
          slot_.interrupt.emplace(DeferredException::fetch());
          end_input();
          return;
        }
        PyObject* type = nullptr;
        PyObject* value = nullptr;
        PyObject* traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        std::string text = exception_display(type, value);
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        record_failure("file object read() returned a str that is not valid text: " + text);
        return;
      }
      bytes.emplace(data, static_cast<size_t>(size));
    } else {
      bytes = result_bytes(result.get());
    }
  }
  // Neither bytes-like data nor a sequence of byte values.
  if (!bytes) {
    record_failure("Expected str or bytes from file object read()");
    return;
  }
  // An empty read is the end of input, as zero bytes are for a native file.
  if (bytes->empty()) {
    end_input();
    return;
  }
  // Kept in chunk_ because block_ views these bytes until the next refill.
  chunk_ = std::move(*bytes);
  feed_chunk(chunk_.data(), chunk_.size());
}

void ChunkCharIter::refill_from_file() {
  // Allocated once, on the first read.
  if (buffer_.empty()) buffer_.resize(kChunkSize);
  auto read = file_.read_some(buffer_.data(), buffer_.size());
  if (auto* failure = std::get_if<NativeFileFailure>(&read)) {
    if (failure->interrupt) {
      slot_.interrupt = std::move(failure->interrupt);
      end_input();
    } else if (failure->code == EPIPE) {
      end_input();  // the writing end has gone: the input is over
    } else {
      record_failure("Failed to read file: " + failure->text());
    }
    return;
  }
  const size_t n = std::get<size_t>(read);
  if (n == 0) {
    end_input();
    return;
  }
  feed_chunk(buffer_.data(), n);
}

void ChunkCharIter::feed_chunk(const char* data, size_t size) {
  // Once a failure or interrupt is recorded, later chunks are dropped.
  if (!slot_.empty()) return;
  std::string_view bytes(data, size);
  // The carried bytes go in front: a chunk ending in the first two bytes of a three-byte character
  // passes them on, so the next block starts with the whole character.
  if (!carry_.empty()) {
    joined_.assign(carry_);
    carry_.clear();
    joined_.append(data, size);
    bytes = joined_;
  }
  const kerval::Utf8Stop stop = kerval::find_utf8_stop(bytes);
  block_ = bytes.substr(0, stop.valid);
  if (stop.valid == bytes.size()) return;
  // No bad bytes means the stop is only a sequence cut by the chunk's end. Otherwise the valid
  // prefix is still handed out, and the failure lists every byte from the stop to the chunk's end.
  if (stop.bad_bytes == 0) {
    carry_.assign(bytes.substr(stop.valid));
  } else {
    record_failure("Invalid UTF-8: " + byte_list(bytes.substr(stop.valid)));
  }
}

void ChunkCharIter::record_failure(std::string text) {
  eof_ = true;
  // The first failure wins; eof_ is set regardless.
  if (slot_.empty()) slot_.failure = std::move(text);
}

}  // namespace vesk::py
