// How many threads a large safe_load may use, and how large a piece of text
// is worth a thread of its own.
//
// A large text is parsed on a thread other than the caller's while the
// caller makes the values (load_tape.h). The environment variable
// VESK_YAML_LOAD_THREADS sets the threads of one load, the calling thread
// included, as OMP_NUM_THREADS does for numerical libraries: 1 keeps every
// load on the calling thread (a process that runs one load per core already,
// code that must not see threads appear); 3 or more also cut a large text
// into pieces parsed on threads of their own (text_cuts.h), which is faster
// where cores stand idle. It is read once, at the first large load.
#ifndef VESK_PYTHON_DIRECT_LOAD_THREADS_H_
#define VESK_PYTHON_DIRECT_LOAD_THREADS_H_

#include <cstddef>

namespace vesk::py {

struct LoadThreads {
  // At least 1: the calling thread. Without the setting, 2 where the
  // process may run on two cores or more.
  size_t most = 1;
  // A text is cut into pieces of at least this many bytes. The tests set it
  // low (VESK_YAML_LOAD_PIECE_BYTES) so that small texts are cut as large
  // ones are.
  size_t least_piece_bytes = 0;
};

// Read from the environment once, safely when threads race.
const LoadThreads& load_threads();

}  // namespace vesk::py

#endif  // VESK_PYTHON_DIRECT_LOAD_THREADS_H_
