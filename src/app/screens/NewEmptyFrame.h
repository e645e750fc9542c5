// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The empty screen: a blank pane shown when the selection has no settings.

#include "frame/screenhost/SettingScreen.h"

namespace brovik {

class newEmptyFrame : public SettingScreen {
    Q_OBJECT
public:
    newEmptyFrame(Commander& commander, QWidget* parent);
    // "plot data" = -1: no property chosen, the plots take the page's own.
    Value get() const override;
};

}  // namespace brovik
