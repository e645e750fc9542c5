// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers of start-up (AppMain.cpp).

#include <QString>
#include <QStringList>

namespace brovik {

struct UpdateSettings;

// The option that skips the splash's animation.
inline constexpr const char* kNoSplashOption = "--no-splash";

// The project named on the command line (the first argument after the
// program that is not an option), as an absolute path resolved against the
// folder the program was started from; empty when none is named.
QString startupProject(const QStringList& arguments, const QString& startFolder);

// True when the command line asks to skip the splash (--no-splash).
bool noSplashRequested(const QStringList& arguments);

// The user's setting "Startup/NoSplash" of "Brovik"/"Brovik" (user scope):
// true to skip the splash at every start.
bool noSplashSetting();

// Whether start-up skips the splash: only when asked to (option or setting)
// and no update service is configured, since the splash is where the update
// check runs.
bool skipSplash(bool requested, const UpdateSettings& updates);

}  // namespace brovik
