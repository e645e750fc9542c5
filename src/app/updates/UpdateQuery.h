// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include "updates/UpdateSettings.h"

namespace brovik {

// Sends the update query for this version to the configured service and
// returns the answer's body; empty when the check is not configured, the
// request fails, the status is not a success, the answer is too long or the
// time limit passes. Blocks the calling thread (the start-up worker), which
// needs no event loop of its own.
QByteArray checkUpdate(const QString& version, const UpdateSettings& settings);

}  // namespace brovik
