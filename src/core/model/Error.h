// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The base of the engine's errors: everything the engine throws for a
// failure the user caused or can act on (a file that cannot be read, a
// workbook without fan data, a run that cannot be done) derives from Error,
// so that the app and the command-line tool catch one type to show it.
// what() is the message for the user (FileWriteError, which is turned into
// other errors before it reaches the user, keeps the system's cause there).

#include <stdexcept>

namespace brovik {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace brovik
