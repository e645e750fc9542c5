// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/Error.h"

namespace brovik {

// The cause of a failure in a few words, for "FILE: cause" lines
// ("no such file", "truncated at byte 1234", "not a Brovik project (...)").
struct ProjectFileError : Error {
    using Error::Error;
};

}  // namespace brovik
