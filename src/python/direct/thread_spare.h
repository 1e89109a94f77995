// A vector each thread keeps from one load of safe_load's direct road to the
// next (the recorder's and the value maker's stacks).
#ifndef VESK_PYTHON_DIRECT_THREAD_SPARE_H_
#define VESK_PYTHON_DIRECT_THREAD_SPARE_H_

#include <cstddef>
#include <utility>
#include <vector>

namespace vesk::py {

// A vector each thread keeps from one load to the next, so that a load's
// stacks allocate nothing once the thread has loaded a text as deep: on a
// text of a few lines their allocations are a tenth of the call. Taken
// empty and given back cleared (whatever the elements hold is released by
// the load, never at the thread's exit); a second load on the same thread
// while one runs (none does: no Python code runs meanwhile) would only find
// none to take and make its own.
template <class T>
class ThreadSpare {
 public:
  static std::vector<T> take() { return std::move(spare()); }
  static void give_back(std::vector<T>& used) {
    used.clear();
    if (used.capacity() <= kMostKept) spare() = std::move(used);
  }

 private:
  static constexpr size_t kMostKept = 256;
  static std::vector<T>& spare() {
    thread_local std::vector<T> kept;
    return kept;
  }
};

}  // namespace vesk::py

#endif  // VESK_PYTHON_DIRECT_THREAD_SPARE_H_
