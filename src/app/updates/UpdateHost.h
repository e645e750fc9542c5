// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the offer window asks of whoever shows it (start-up's splash): the
// release that runs, the limits of the download, where the installer goes,
// and the news that a downloaded installer passed its check.

#include <QString>

#include "updates/UpdateSettings.h"

namespace brovik {

class UpdateHost {
public:
    virtual ~UpdateHost() = default;

    virtual QString runningVersion() const = 0;
    virtual const UpdateSettings& settings() const = 0;
    // The installer's path in the update folder; the folder is made on demand
    // (false when it cannot be made or is not ours alone).
    virtual QString installerPath() const = 0;
    virtual bool updateFolderUsable() const = 0;
    virtual void installerVerified() = 0;
};

}  // namespace brovik
