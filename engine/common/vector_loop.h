#pragma once

// Marks a function whose loop runs over every pixel: where the compiler can, it builds the function
// for AVX2 as well and picks that version at run time on processors that have it.
// (GCC on x86-64 ELF systems; not under AddressSanitizer or ThreadSanitizer, which do not expect the
// run-time choice: it is made before they are set up.)
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define FLECKFIX_VECTOR_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define FLECKFIX_VECTOR_LOOP
#endif

// Marks a helper of such a function that must be built into each of its versions: a call the
// compiler leaves out of line runs without AVX2.
#if defined(__GNUC__)
#define FLECKFIX_INLINE_IN_VECTOR_LOOP __attribute__((always_inline)) inline
#else
#define FLECKFIX_INLINE_IN_VECTOR_LOOP inline
#endif
