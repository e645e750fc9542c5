// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "updates/UpdateSettings.h"

namespace brovik {

// Checks the code signature of a downloaded installer: it must be intact and
// signed by the maker configured in the settings. On Windows the system's
// signature check decides and the signer's name must equal signerName;
// elsewhere osslsigncode verifies the Authenticode signature against the
// maker's certificate (and the signer's certificate hash when configured).
// A check that cannot run fails. On failure, `reason` says why (for tests;
// it is not shown to the user).
bool verifyInstaller(const QString& path, const UpdateSettings& settings, QString* reason = nullptr);

}  // namespace brovik
