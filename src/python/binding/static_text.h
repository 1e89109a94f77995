// Texts built at compile time from the declarative tables.
//
// A writer is a class with a static constexpr `write(Sink&)` template. It runs
// twice during compilation: once into a CountingSink for the size, once into
// a BufferSink of that size. The results are arrays with static storage, so
// the interpreter's tables can point at them and the exported records are
// plain data in the library.
#ifndef VESK_PYTHON_BINDING_STATIC_TEXT_H_
#define VESK_PYTHON_BINDING_STATIC_TEXT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk::py {

struct CountingSink {
  size_t size = 0;
  constexpr void put(char) { ++size; }
  constexpr void put(std::string_view text) { size += text.size(); }
};

template <size_t N>
struct BufferSink {
  std::array<char, N> data{};
  size_t pos = 0;
  constexpr void put(char c) { data[pos++] = c; }
  constexpr void put(std::string_view text) {
    for (char c : text) data[pos++] = c;
  }
};

template <typename Sink>
constexpr void put_decimal(Sink& sink, uint64_t value) {
  char digits[20] = {};
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) sink.put(digits[--n]);
}

template <typename Sink>
constexpr void put_decimal(Sink& sink, int64_t value) {
  if (value < 0) {
    sink.put('-');
    put_decimal(sink, static_cast<uint64_t>(0) - static_cast<uint64_t>(value));
  } else {
    put_decimal(sink, static_cast<uint64_t>(value));
  }
}

template <typename Writer>
constexpr size_t written_size() {
  CountingSink counter;
  Writer::write(counter);
  return counter.size;
}

// The writer's text followed by a NUL, for C API fields that want a C string.
template <typename Writer>
constexpr auto make_c_string() {
  BufferSink<written_size<Writer>() + 1> buffer;
  Writer::write(buffer);
  return buffer.data;
}

// Holds a writer's C string for the life of the process.
template <typename Writer>
inline constexpr auto kStaticCString = make_c_string<Writer>();

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_STATIC_TEXT_H_
