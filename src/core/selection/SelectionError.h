// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/Error.h"

namespace brovik {

// A selection that cannot be made (no such run, a duty point that is no
// number); what() is the message the user sees.
struct SelectionError : Error {
    using Error::Error;
};

}  // namespace brovik
