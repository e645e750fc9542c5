// SPDX-License-Identifier: GPL-3.0-or-later
// Large inputs from small ones: the fuzz input describes a prefix, a body
// repeated up to four megabytes and a suffix, and the expanded bytes go
// to the project-file decoder or the JSON reader. This reaches the counts and
// sizes (a map of a million keys, a list of millions of nulls, a text of
// megabytes) that plain inputs of a few kilobytes never get to, so the bounds
// on time and memory are exercised, not only the parsing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "project/CborDecoder.h"
#include "text/Json.h"
#include "project/ProjectFile.h"

namespace {
constexpr std::size_t kMaxExpanded = std::size_t{4} << 20;
}

// Layout: [mode][repeats: 3 bytes][prefix length][suffix length] then the
// prefix, the body and the suffix.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    const bool json = data[0] & 1;
    std::size_t repeats = (std::size_t{data[1]} << 16) | (std::size_t{data[2]} << 8) | data[3];
    std::string_view rest(reinterpret_cast<const char*>(data + 6), size - 6);
    const std::string_view prefix = rest.substr(0, std::min<std::size_t>(data[4], rest.size()));
    rest.remove_prefix(prefix.size());
    const std::string_view suffix = rest.substr(rest.size() - std::min<std::size_t>(data[5], rest.size()));
    const std::string_view body = rest.substr(0, rest.size() - suffix.size());
    repeats = body.empty() ? 0 : std::min(repeats, (kMaxExpanded - prefix.size() - suffix.size()) / body.size());

    std::string bytes;
    bytes.reserve(prefix.size() + repeats * body.size() + suffix.size());
    bytes += prefix;
    for (std::size_t i = 0; i < repeats; ++i) bytes += body;
    bytes += suffix;

    if (json) {
        try {
            const brovik::Value v = brovik::parseJson(bytes);
            if (brovik::parseJson(brovik::toJson(v)) != v && brovik::toJson(v).find("inf") == std::string::npos)
                std::abort();
        } catch (const brovik::JsonError&) {
        }
        return 0;
    }
    brovik::Value tree;
    try {
        tree = brovik::decodeCbor(bytes);
    } catch (const brovik::ProjectFileError&) {
        return 0;
    }
    (void)brovik::checkProjectShape(tree);
    if (brovik::decodeCbor(brovik::encodeProjectFile(tree)) != tree) std::abort();
    return 0;
}
