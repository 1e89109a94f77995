// A pause of the cyclic garbage collector while loaded values are made.
#ifndef VESK_PYTHON_BINDING_COLLECTOR_PAUSE_H_
#define VESK_PYTHON_BINDING_COLLECTOR_PAUSE_H_

#include "python/binding/python.h"

namespace vesk::py {

// Keeps the cyclic garbage collector off while it lives, and puts it back as
// it was found, whichever way the scope is left. The values a load makes are
// fresh dicts and lists that cannot form cycles; without the pause the
// collector walks them, and every other live container of the process, again
// and again while a large value grows. Nothing else can tell while only this
// module's code runs. Around anything that runs Python code or gives the
// interpreter lock up (a type handler, a wait for a worker thread) the
// collector is as it was found (suspend), and what that code made of it is
// kept (resume): code that turns it off stays obeyed.
class CollectorPause {
 public:
  CollectorPause() : was_enabled_(PyGC_Disable() != 0) {}
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;
  ~CollectorPause() {
    if (was_enabled_) PyGC_Enable();
  }

  void suspend() {
    if (was_enabled_) PyGC_Enable();
  }
  void resume() { was_enabled_ = PyGC_Disable() != 0; }

  // Suspends the pause for its own scope.
  class Suspended {
   public:
    explicit Suspended(CollectorPause& pause) : pause_(pause) { pause_.suspend(); }
    Suspended(const Suspended&) = delete;
    Suspended& operator=(const Suspended&) = delete;
    ~Suspended() { pause_.resume(); }

   private:
    CollectorPause& pause_;
  };

 private:
  bool was_enabled_;
};

}  // namespace vesk::py

#endif  // VESK_PYTHON_BINDING_COLLECTOR_PAUSE_H_
