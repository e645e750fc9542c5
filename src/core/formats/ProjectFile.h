#pragma once
// The project file (".Brovik"): exactly one CBOR item (RFC 8949), the project
// tree, no header. Maps keep insertion order; integers, doubles, booleans and
// texts keep their kinds; numeric arrays are RFC 8746 multi-dimensional arrays
// (tag 40) over little-endian float64 typed arrays (tag 86).

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/Value.h"

namespace brovik {

inline constexpr const char* kProjectExtension = ".Brovik";
inline constexpr const char* kOpenErrorTitle = "Cannot open file";
inline constexpr const char* kOpenErrorMessage = "Cannot open the specified file.";

struct ProjectFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// CBOR coding of any value tree.
std::string encodeCbor(const Value& value);
// Throws ProjectFileError on anything that is not one well-formed CBOR item
// of the kinds a project uses.
Value decodeCbor(std::string_view bytes);

// Checks the shape of a project tree (branches, records, kinds of the fields,
// ranks of the arrays). Returns the reason when it is no project, nullopt when it is.
std::optional<std::string> checkProjectShape(const Value& root);

// Reads and checks a project file; throws ProjectFileError (the reason in what()).
Value loadProject(const std::string& path);

// Writes the tree to a temporary file in the target's folder, flushes it to
// disk and renames it over the target. Throws ProjectFileError on failure; the
// earlier file is then untouched.
void saveProject(const Value& root, const std::string& path);

}  // namespace brovik
