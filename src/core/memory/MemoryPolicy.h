// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the process asks the system for memory. The engine's work is a few
// large numeric blocks (a project's arrays, a run's results), and on the
// machines we measured a page fault costs a few microseconds: first touching
// 32 MB of results in 4 KiB pages was a fifth of a whole interpolate command.

#include <cstddef>

namespace brovik {

// Blocks up to this size come from the heap under the policy below.
inline constexpr std::size_t kHeapBlockLimit = std::size_t{32} << 20;

// Sets the allocator's limits for large blocks once per process (later calls
// do nothing): blocks up to 32 MiB come from the heap and up to 64 MiB of
// freed heap is kept, so a second run reuses the pages of the first; and the
// next 64 MiB of heap is offered transparent huge pages where the system
// allows them on request (one fault per 2 MiB). Safe to call from any
// thread; threads share one allocator arena afterwards.
void useLargeBlockPolicy();

}  // namespace brovik
