// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the benchmark programs find their prepared files and the anchor
// scripts: BROVIK_BENCH_DIR (default build/bench) and BROVIK_SOURCE_DIR
// (default the current folder).

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "files/FileAccess.h"
#include "text/Json.h"

namespace brovik::bench {

inline std::string benchDir() {
    const char* dir = std::getenv("BROVIK_BENCH_DIR");
    return dir ? dir : "build/bench";
}

inline std::string sourceDir() {
    const char* dir = std::getenv("BROVIK_SOURCE_DIR");
    return dir ? dir : ".";
}

// A JSON file of the bench folder; a missing one names the script that makes it.
inline Value readBenchJson(const std::string& name, const std::string& maker) {
    try {
        return parseJson(readRegularFile(benchDir() + "/" + name, 64u << 20));
    } catch (const FileReadError&) {
        throw std::runtime_error("no " + name + "; run bench/" + maker);
    }
}

}  // namespace brovik::bench
