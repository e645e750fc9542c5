// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Advice to the system about large buffers: millions of small page faults
// cost more than the work done in a buffer of a large catalog.

#include <cstddef>

namespace brovik {

// Asks the system to back a large, not yet touched buffer with huge pages.
void adviseHugePages(const void* data, std::size_t bytes);
// Backs a large buffer about to be written with memory in one system call,
// instead of one page fault per page on first write.
void prefaultForWriting(const void* data, std::size_t bytes);

}  // namespace brovik
