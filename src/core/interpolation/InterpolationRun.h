// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An interpolation run over the project tree: every fan of the chosen input
// families becomes a processed fan under "Processed Data"/<run name>/<family>.
// Blade-angle families are interpolated between their measured blade angles;
// speed families between their measured speeds and then extended below and
// above by the fan laws down to "Min RPM" and up to (not including) "Max RPM".
//
// The whole run is checked before it starts and stored whole or not at all:
// any input the run cannot take is refused with a message that names the
// family, the fan and, where it applies, the line, and the tree stays as it was.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interpolation/Interpolant.h"
#include "model/EntrySink.h"
#include "model/Error.h"
#include "model/Value.h"

namespace brovik {

// A refused run; what() is the message the user sees.
struct InterpolationRunError : Error {
    using Error::Error;
};

// The interpolation options record, read and checked.
struct RunOptions {
    std::string name;                         // "Interpolation Name"
    std::vector<std::string> angleFamilies;   // "Angle Interpolation"
    std::vector<std::string> rpmFamilies;     // "RPM Interpolation"
    std::size_t points = 100;                 // "Performance Steps"
    InterpolantKind performanceMethod = InterpolantKind::Linear;
    bool extrapolateFlow = false;
    bool extrapolatePressure = false;
    double angleStep = 1.0;                   // "Angle Steps"
    InterpolantKind angleMethod = InterpolantKind::Linear;
    long long rpmStep = 100;                  // "RPM Steps"
    InterpolantKind rpmMethod = InterpolantKind::Linear;
    long long minRpm = 0;                     // "Min RPM"
    long long maxRpm = 0;                     // "Max RPM"
};

// Reads the options record (keys of the interpolation screen). Values are
// texts as the screen hands them; numbers are taken too. Keys a run does not
// need may be absent: the screen's defaults stand in ("100" points, step "1",
// "linear"); the speed keys are read only when a speed family is chosen.
// A key the screen does not have is refused, naming the nearest one.
// Throws InterpolationRunError.
RunOptions readRunOptions(const Map& options);

// The first reason the run cannot be made, as the user's message; nullopt when
// every chosen fan can be interpolated.
std::optional<std::string> checkRun(const Value& root, const RunOptions& options);

// Called after each fan with (fans done, fans in all).
using RunProgress = std::function<void(std::size_t done, std::size_t total)>;

// Computes the run node ({"e": 1, family: {...}, ...}) without touching the
// tree. Throws InterpolationRunError (checkRun first).
Map runInterpolation(const Value& root, const RunOptions& options, const RunProgress& progress = {});

// The run as runInterpolation makes it, handed to `out` entry by entry
// ("e", then each family's fields and fans' records in order) and never held
// whole: fans are interpolated a few at a time on all cores. The entries
// number streamedRunEntries(options), which is nullopt when a family is
// chosen twice (runInterpolation then stores it once and this cannot be
// used). Throws InterpolationRunError (checkRun first).
std::optional<std::size_t> streamedRunEntries(const RunOptions& options);
void streamInterpolation(const Value& root, const RunOptions& options, EntrySink& out,
                         const RunProgress& progress = {});

// Reads the options, checks the run, computes it and stores it as
// "Processed Data"[name], replacing a run of that name in place. Throws
// InterpolationRunError and leaves the tree unchanged on any refusal.
void interpolateFan(Value& root, const Map& options, const RunProgress& progress = {});

}  // namespace brovik
