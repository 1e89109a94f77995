# RE2 for the project as the target `vesk_re2`, found through pkg-config.
#
# The module is meant to need nothing beyond the C and C++ runtimes, so RE2
# and what it needs (abseil, on newer RE2 releases) are linked from their
# archives when every archive is there and can go into a shared object
# (position-independent code). Debian's libre2.a, for one, is not: then RE2
# is linked as a shared library and the module needs it at run time (the
# README says so). VESK_RE2_STATIC tells which way was taken; the test
# module_runtime_dependencies checks the built module against it.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)

set(vesk_re2_archives "")
set(vesk_re2_system_libs "")
set(vesk_re2_usable_archives ON)
foreach(lib IN LISTS RE2_STATIC_LIBRARIES)
  if(lib MATCHES "^(pthread|m|rt|dl|c|stdc\\+\\+|gcc_s|atomic)$")
    list(APPEND vesk_re2_system_libs ${lib})
    continue()
  endif()
  find_library(vesk_re2_archive_${lib} NAMES lib${lib}.a
    HINTS ${RE2_STATIC_LIBRARY_DIRS} ${RE2_LIBRARY_DIRS} NO_CACHE)
  if(NOT vesk_re2_archive_${lib})
    set(vesk_re2_usable_archives OFF)
    break()
  endif()
  list(APPEND vesk_re2_archives ${vesk_re2_archive_${lib}})
endforeach()

# The archives must link into a shared object: try it with the compiler.
if(vesk_re2_usable_archives AND vesk_re2_archives)
  set(vesk_probe_dir ${CMAKE_BINARY_DIR}/re2_static_probe)
  file(MAKE_DIRECTORY ${vesk_probe_dir})
  file(WRITE ${vesk_probe_dir}/probe.cc [=[
#include <re2/re2.h>
extern "C" int vesk_re2_probe(const char* s, unsigned long n) {
  static const re2::RE2 pattern("a+b");
  return re2::RE2::PartialMatch(re2::StringPiece(s, n), pattern);
}
]=])
  set(vesk_probe_includes "")
  foreach(dir IN LISTS RE2_STATIC_INCLUDE_DIRS)
    list(APPEND vesk_probe_includes -I${dir})
  endforeach()
  list(TRANSFORM vesk_re2_system_libs PREPEND "-l" OUTPUT_VARIABLE vesk_probe_system_libs)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fPIC -shared ${vesk_probe_includes}
      ${RE2_STATIC_CFLAGS_OTHER} -o ${vesk_probe_dir}/probe.so ${vesk_probe_dir}/probe.cc
      -Wl,--start-group ${vesk_re2_archives} -Wl,--end-group -pthread ${vesk_probe_system_libs}
      -Wl,--no-undefined
    RESULT_VARIABLE vesk_probe_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT vesk_probe_result EQUAL 0)
    set(vesk_re2_usable_archives OFF)
  endif()
else()
  set(vesk_re2_usable_archives OFF)
endif()

add_library(vesk_re2 INTERFACE)
if(vesk_re2_usable_archives)
  set(VESK_RE2_STATIC ON)
  target_include_directories(vesk_re2 INTERFACE ${RE2_STATIC_INCLUDE_DIRS})
  target_compile_options(vesk_re2 INTERFACE ${RE2_STATIC_CFLAGS_OTHER})
  target_link_libraries(vesk_re2 INTERFACE
    -Wl,--start-group ${vesk_re2_archives} -Wl,--end-group
    Threads::Threads ${vesk_re2_system_libs})
  message(STATUS "RE2: linked from its archives")
else()
  set(VESK_RE2_STATIC OFF)
  target_link_libraries(vesk_re2 INTERFACE PkgConfig::RE2)
  message(STATUS "RE2: no archives usable in a shared object; linked as a shared library")
endif()
