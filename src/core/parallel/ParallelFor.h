// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work spread over the processor's cores: the items of a batch (the fans of
// an interpolation run, the iso-values of a map) are independent, so they run
// on as many threads as the process may use, each item written to its own
// slot by the caller's body. Results do not depend on the number of threads.

#include <cstddef>
#include <functional>

namespace brovik {

// The threads worth starting: the processors this process may run on (its
// affinity mask, so a run pinned with taskset uses what it was given), or
// the value of BROVIK_THREADS when that is a number of 1 or more.
std::size_t workerCount();

// Calls body(i) for every i in [0, count), on up to workerCount() threads
// (on the calling thread alone when one suffices). The calling thread calls
// progress(done, count) once for every finished item, done counting up from
// 1 (a call may come a little after its item ended); an exception from
// progress stops the batch (items not yet started are skipped) and is
// rethrown once every thread has ended. When items throw, no further items
// start and the exception of the lowest failing index is rethrown: every
// lower index has run by then, so the error is the one a loop in order
// would have met first. maxThreads, when not 0, caps the threads further.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body,
                 const std::function<void(std::size_t done, std::size_t total)>& progress = {},
                 std::size_t maxThreads = 0);

}  // namespace brovik
