// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which node of a project was selected last, remembered per project file in
// the user's settings (not in the project: a selection is a view of the data,
// and saving it would change the file on every click).

#include <QString>
#include <optional>

#include "model/TagPath.h"
#include "model/Value.h"

namespace brovik {

class SelectionMemory {
public:
    // storeFile empty: the user's settings of Brovik; otherwise an INI file.
    explicit SelectionMemory(QString storeFile = {});

    void remember(const QString& projectFile, const TagPath& path) const;
    std::optional<TagPath> recall(const QString& projectFile) const;

private:
    QString storeFile_;
};

// The first processed fan of a project, in tree order; empty when none.
TagPath firstProcessedFan(const Value& root);

}  // namespace brovik
