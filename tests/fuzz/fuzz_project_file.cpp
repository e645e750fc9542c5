// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the project-file reader: it must either refuse
// them or give a tree that survives a write and a read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "project/CborDecoder.h"
#include "project/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    brovik::Value tree;
    try {
        tree = brovik::decodeCbor(bytes);
    } catch (const brovik::ProjectFileError&) {
        return 0;
    }
    (void)brovik::checkProjectShape(tree);
    if (brovik::decodeCbor(brovik::encodeCbor(tree)) != tree) std::abort();
    return 0;
}
