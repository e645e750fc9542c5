// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory/MemoryPolicy.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace brovik {

namespace {

#if defined(__GLIBC__)
constexpr std::size_t kKeptHeap = std::size_t{64} << 20;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

// Grows the heap by kKeptHeap at once and marks that top part for huge
// pages. The heap only ever grows by page-sized steps of its own, and a
// region that asks for huge pages must be asked for after it is mapped.
// The padding stays, so glibc keeps up to kKeptHeap of free heap rather
// than giving it back and growing again in small steps.
void reserveHugeHeapTop() {
#if defined(MADV_HUGEPAGE)
    mallopt(M_TOP_PAD, static_cast<int>(kKeptHeap));
    const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    // Larger than the free top of the heap, so the heap has to grow (by
    // this block plus the padding); below the direct-mapping limit.
    void* probe = std::malloc(mallinfo2().keepcost + kHugePage);
    if (!probe) return;
    std::free(probe);
    const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    // Only what this growth added is known to be heap (an allocator that
    // does not use the break, as under the address sanitizer, adds nothing).
    if (before == static_cast<std::uintptr_t>(-1) || end == static_cast<std::uintptr_t>(-1) || end <= before) return;
    const std::uintptr_t from = std::max(before, end > kKeptHeap ? end - kKeptHeap : 0);
    const std::uintptr_t begin = (from + kHugePage - 1) & ~(kHugePage - 1);
    if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // a hint only
#endif
}
#endif

}  // namespace

// glibc gives every thread its own arena and gives a worker arena's free
// pages back to the system at once, so each block would be faulted in anew;
// measured on two cores, that made two threads slower than one. One arena
// keeps the pages in the process (allocations are few and large here, so
// its lock costs nothing).
//
// Blocks of a few hundred KiB to a few MiB are the rule here (a processed
// fan is points x 9 x lines). glibc maps each block above 128 KiB afresh and
// unmaps it when freed, until some large block happens to be freed and
// raises that limit; a run then costs a page fault per 4 KiB of its results,
// every time, or not, by chance. The limits are set once to what glibc
// would raise them to at most (blocks up to 32 MiB from the heap, up to 64
// MiB of free heap kept), so that a second run reuses the first one's pages.
void useLargeBlockPolicy() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_ARENA_MAX, 1);
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapBlockLimit));
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptHeap));
        reserveHugeHeapTop();
    });
#endif
}

}  // namespace brovik
