// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CBOR decoding of value trees (RFC 8949), the coding of CborEncoder.h; the
// decoder also takes numeric arrays as big-endian typed arrays (tag 82) or
// plain lists of numbers.

#include <string_view>

#include "model/Value.h"

namespace brovik {

// Throws ProjectFileError on anything that is not one well-formed CBOR item
// of the kinds a project uses. Time is linear in the input; memory beyond the
// input's own bytes stays within a small multiple of its size plus a fixed
// allowance, so a hostile file is refused before it can exhaust memory.
Value decodeCbor(std::string_view bytes);

}  // namespace brovik
