#pragma once
// Function multi-versioning: a function built for several instruction sets, the processor picking
// one as the program is loaded (by an ifunc resolver). Every clone does the same operations in the
// same order, so the choice changes speed, never a result.
//
// ThreadSanitizer builds leave the clones out: the resolver runs before the sanitizer's runtime
// is set up, and an instrumented resolver crashes the program at load.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORLIMAR_NO_CLONES 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ORLIMAR_NO_CLONES 1
#endif

#if defined(ORLIMAR_NO_CLONES)
#define ORLIMAR_CLONES(...)
#else
#define ORLIMAR_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#endif
