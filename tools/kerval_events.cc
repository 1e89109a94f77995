// kerval-events: prints the parse events of a YAML file (or of standard
// input) in the notation of the YAML conformance suite, one per line.
// On a parse failure the failure's text goes to standard error and the
// exit status is 1. `--ring` parses through the streaming input instead,
// handed the text in blocks of `--block N` bytes (64 KiB unless given).
// `--fields` prints every field of every event instead of the notation,
// and a failure as the last line (exit status 0): the form two builds of
// the parser are compared in.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "event_notation.h"

int main(int argc, char** argv) {
  bool ring = false;
  bool fields = false;
  size_t block_size = kerval::StringBlockSource::kDefaultBlockSize;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--ring") {
      ring = true;
    } else if (arg == "--fields") {
      fields = true;
    } else if (arg == "--block" && i + 1 < argc) {
      block_size = std::stoul(argv[++i]);
      if (block_size == 0) block_size = 1;
    } else if (arg == "-h" || arg == "--help") {
      std::cout << "usage: kerval-events [--ring [--block N]] [--fields] [FILE]\n";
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
  if (fields) {
    std::string dump = kerval_tools::event_fields(text, ring, block_size);
    std::fwrite(dump.data(), 1, dump.size(), stdout);
    return 0;
  }
  std::string failure;
  std::string events = kerval_tools::suite_events(text, ring, &failure, block_size);
  std::fwrite(events.data(), 1, events.size(), stdout);
  if (!failure.empty()) {
    std::cerr << failure << "\n";
    return 1;
  }
  return 0;
}
