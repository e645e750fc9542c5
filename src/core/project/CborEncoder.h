// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CBOR coding of value trees (RFC 8949). Maps keep insertion order;
// integers, doubles, booleans and texts keep their kinds; numeric arrays are
// RFC 8746 multi-dimensional arrays (tag 40) over little-endian float64
// typed arrays (tag 86).

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/EntrySink.h"
#include "model/Value.h"

namespace brovik {

// The self-describe tag 55799 (RFC 8949) that a project file begins with.
inline constexpr std::string_view kSelfDescribeCbor{"\xD9\xD9\xF7", 3};

// CBOR coding of any value tree.
std::string encodeCbor(const Value& value);
// The bytes of a project file: the self-describe tag, then the tree.
std::string encodeProjectFile(const Value& root);

// The same coding as pieces to be written one after the other: heads and
// small items in one buffer, the numeric arrays' bytes straight from the
// tree, which must outlive the pieces and stay unchanged. Saves one copy of
// every array (and the memory for it) when the coding goes to a file.
class CborPieces {
public:
    std::vector<std::string_view> pieces() const&;
    std::vector<std::string_view> pieces() && = delete;  // the pieces would outlive the buffer

private:
    friend CborPieces encodeCborPieces(const Value& value);
    std::string heads_;
    std::vector<std::pair<std::size_t, std::string_view>> arrays_;  // where in heads_ each array's bytes go
};
CborPieces encodeCborPieces(const Value& value);

// A map of the tree whose entries are made while the tree is coded: the
// coding stops at `node` (a map of the tree, usually empty, whose place the
// streamed map takes), calls fill, which hands over `count` entries, and
// goes on. Handing over more or fewer entries is an error.
struct StreamedMap {
    const Value* node;
    std::size_t count;
    std::function<void(EntrySink&)> fill;
};
using PieceWriter = std::function<void(std::span<const std::string_view>)>;
// The coding of encodeCborPieces handed to `write` in order, piece by piece:
// everything before the streamed map, then each of its entries as fill hands
// it over (its arrays written before fill can drop them), then the rest.
void encodeCborStreamed(const Value& value, const StreamedMap& streamed, const PieceWriter& write);

}  // namespace brovik
