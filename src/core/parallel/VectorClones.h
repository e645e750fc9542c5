// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Numeric loops compiled once per vector width (AVX-512, AVX2, the x86-64
// base), the widest the processor has chosen once when the program loads.
// The files that use it are compiled without contracting products and sums
// into fused multiply-adds, so every width computes the same value bit for
// bit: wider vectors only do more lanes per instruction.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define BROVIK_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define BROVIK_VECTOR_CLONES
#endif
