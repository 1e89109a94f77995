// kerval-events: prints the parse events of a YAML file (or of standard
// input) in the notation of the YAML conformance suite, one per line.
// On a parse failure the failure's text goes to standard error and the
// exit status is 1. `--ring` parses through the streaming input instead.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "event_notation.h"

int main(int argc, char** argv) {
  bool ring = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--ring") {
      ring = true;
    } else if (arg == "-h" || arg == "--help") {
      std::cout << "usage: kerval-events [--ring] [FILE]\n";
      return 0;
    } else {
      path = argv[i];
    }
  }
  std::string text;
  if (path != nullptr && std::string_view(path) != "-") {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::cerr << "kerval-events: cannot open " << path << "\n";
      return 2;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  std::string failure;
  std::string events = kerval_tools::suite_events(text, ring, &failure);
  std::fwrite(events.data(), 1, events.size(), stdout);
  if (!failure.empty()) {
    std::cerr << failure << "\n";
    return 1;
  }
  return 0;
}
