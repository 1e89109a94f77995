/*
 * Formats 40,000 records one at a time into a stack buffer on the first call. Later calls return
 * the same cached string.
 */
#include "records_text.h"

#include <cstdio>

namespace vesk_bench {

const std::string& records_text() {
  static const std::string text = [] {
    static const char* const kCities[] = {"Lisbon", "Osaka", "Denver", "Nairobi",
                                          "Tallinn", "Quito", "Perth"};
    std::string out;
    char line[160];
    for (unsigned i = 0; i < 40000; ++i) {
      // The score runs from 0 to 10006 and prints with two decimals. For example, i=3 gives 23757
      // mod 10007 = 3743, printed as 37.43.
      const unsigned score = i * 7919 % 10007;
      std::snprintf(line, sizeof line,
                    "- id: %u\n  name: user-%06u %s\n  email: user%u@example.org\n"
                    "  active: %s\n  score: %u.%02u\n",
                    i, i, kCities[i % 7], i, i % 4 != 0 ? "true" : "false", score / 100,
                    score % 100);
      out += line;
    }
    return out;
  }();
  return text;
}

}  // namespace vesk_bench
