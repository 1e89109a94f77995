// What a fuzz target does when an input breaks one of its rules: print the
// rule, the detail and the input (escaped, so it can be pasted into a
// test), then abort. libFuzzer saves the input as a crash; the replay
// driver (replay_main.cc) fails the regression test.
#ifndef VESK_FUZZ_FUZZ_CHECK_H_
#define VESK_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vesk_fuzz {

// The input as a C string literal body: printable ASCII as it is, every
// other byte as \xHH.
inline std::string escaped(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

[[noreturn]] inline void fail(std::string_view rule, std::string_view detail,
                              std::string_view input) {
  std::fprintf(stderr, "FUZZ RULE BROKEN: %.*s\n%.*s\ninput: \"%s\"\n",
               static_cast<int>(rule.size()), rule.data(), static_cast<int>(detail.size()),
               detail.data(), escaped(input).c_str());
  std::abort();
}

}  // namespace vesk_fuzz

#endif  // VESK_FUZZ_FUZZ_CHECK_H_
