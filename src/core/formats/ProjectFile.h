#pragma once
// The project file (".Brovik"): exactly one CBOR item (RFC 8949), the project
// tree, behind the self-describe tag 55799 so that tools recognise the file
// (files without the tag are read too). Maps keep insertion order; integers, doubles, booleans and
// texts keep their kinds; numeric arrays are RFC 8746 multi-dimensional arrays
// (tag 40) over little-endian float64 typed arrays (tag 86).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/FileAccess.h"
#include "model/EntrySink.h"
#include "model/Error.h"
#include "model/Value.h"

namespace brovik {

inline constexpr const char* kProjectExtension = ".Brovik";
inline constexpr const char* kOpenErrorTitle = "Cannot open file";
inline constexpr const char* kOpenErrorMessage = "Cannot open the specified file.";

// The cause of a failure in a few words, for "FILE: cause" lines
// ("no such file", "truncated at byte 1234", "not a Brovik project (...)").
struct ProjectFileError : Error {
    using Error::Error;
};

// The self-describe tag 55799 (RFC 8949) that a project file begins with.
inline constexpr std::string_view kSelfDescribeCbor{"\xD9\xD9\xF7", 3};

// A project file larger than this is refused before it is read (the smaller
// of this and half the machine's memory).
inline constexpr std::uint64_t kMaxProjectFileBytes = std::uint64_t{4} << 30;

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
// Throws ProjectFileError on anything that is not one well-formed CBOR item
// of the kinds a project uses. Time is linear in the input; memory beyond the
// input's own bytes stays within a small multiple of its size plus a fixed
// allowance, so a hostile file is refused before it can exhaust memory.
Value decodeCbor(std::string_view bytes);

// Checks the shape of a project tree (branches, records, kinds of the fields,
// ranks of the arrays). Returns the reason when it is no project, nullopt when it is.
std::optional<std::string> checkProjectShape(const Value& root);

// Reads and checks a project file; throws ProjectFileError (the reason in what()).
Value loadProject(const std::string& path);
// The same for a project file's bytes already read (standard input).
Value decodeProject(std::string_view bytes);

// Writes the tree to a temporary file in the target's folder, flushes it to
// disk and renames it over the target. Throws ProjectFileError on failure; the
// earlier file is then untouched.
void saveProject(const Value& root, const std::string& path);
// The same with one map of the tree made while the file is written
// (StreamedMap above): the file holds the tree with that map in its place.
// What fill throws ends the save as a failure does, the earlier file untouched.
void saveProject(const Value& root, const std::string& path, const StreamedMap& streamed);

}  // namespace brovik
