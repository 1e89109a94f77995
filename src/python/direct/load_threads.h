// How many threads a large safe_load may use, and how large a piece of text
// is worth a thread of its own.
//
// A large text is parsed on threads other than the caller's while the caller
// makes the values (load_tape.h, text_cuts.h). Where that would hurt (a
// process that runs one load per core already, a container that counts its
// CPU time, code that must not see threads appear), the environment variable
// VESK_YAML_LOAD_THREADS caps the threads of one load, the calling thread
// included, as OMP_NUM_THREADS does for numerical libraries: 1 keeps every
// load on the calling thread. It is read once, at the first large load.
#ifndef VESK_PYTHON_DIRECT_LOAD_THREADS_H_
#define VESK_PYTHON_DIRECT_LOAD_THREADS_H_

#include <cstddef>

namespace vesk::py {

struct LoadThreads {
  // At least 1: the calling thread. Without the setting, the cores the
  // process may run on.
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
