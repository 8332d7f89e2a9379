// SPDX-License-Identifier: GPL-3.0-or-later
// Which vector instructions the renderer uses. Every rule that has a vector form has
// a plain one beside it; building with TWEENLY_NO_SIMD (the CMake option
// TWEENLY_SIMD=OFF) compiles and tests the plain forms on any processor.
#pragma once

#if defined(__SSE4_1__) && !defined(TWEENLY_NO_SIMD)
#define TWEENLY_SSE41 1
#include <smmintrin.h>
#else
#define TWEENLY_SSE41 0
#endif

#if defined(__SSE2__) && !defined(TWEENLY_NO_SIMD)
#define TWEENLY_SSE2 1
#include <emmintrin.h>
#else
#define TWEENLY_SSE2 0
#endif

#if defined(__SSSE3__) && !defined(TWEENLY_NO_SIMD)
#define TWEENLY_SSSE3 1
#include <tmmintrin.h>
#else
#define TWEENLY_SSSE3 0
#endif

// For the small steps of a hot loop that are functions of their own so that they read
// alone (a plain form, its vector form): inlined whatever the compiler would judge,
// so that splitting them out costs nothing.
#define TWEENLY_INLINE inline __attribute__((always_inline))
