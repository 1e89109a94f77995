#include "python/direct/load_threads.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace vesk::py {
namespace {

// Below this a piece costs more to hand to a thread than its parse saves.
constexpr size_t kLeastPieceBytes = size_t{512} << 10;

// A whole number, or none (unset, empty, malformed).
std::optional<size_t> number_setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  const char* end = value + std::strlen(value);
  size_t number = 0;
  const auto [stop, failure] = std::from_chars(value, end, number);
  if (failure != std::errc() || stop != end) return std::nullopt;
  return number;
}

// The cores this process may run on: a process pinned to a few cores (a
// container's cpuset, taskset) gains nothing from more threads than those.
size_t usable_cores() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    return std::max(static_cast<size_t>(CPU_COUNT(&set)), size_t{1});
  }
#endif
  return std::max<size_t>(std::thread::hardware_concurrency(), 1);
}

LoadThreads read_load_threads() {
  LoadThreads threads;
  const size_t cores = usable_cores();
  // Without the setting a load takes a second thread, not more: a text cut
  // into pieces on more threads was faster only where cores stood idle, and
  // slower where every core had work already (a server's workers, a build).
  // 0 asks for no threads but the caller's, as 1 does.
  threads.most = std::max<size_t>(
      number_setting("VESK_YAML_LOAD_THREADS").value_or(std::min<size_t>(cores, 2)), 1);
  threads.least_piece_bytes =
      std::max<size_t>(number_setting("VESK_YAML_LOAD_PIECE_BYTES").value_or(kLeastPieceBytes), 1);
  return threads;
}

}  // namespace

const LoadThreads& load_threads() {
  static const LoadThreads threads = read_load_threads();
  return threads;
}

}  // namespace vesk::py
