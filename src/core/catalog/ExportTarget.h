// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one rule every export keeps, in the window and in brovik-cli: a
// workbook is never written over a project file. An export that chose the
// open project, a name ending in ".Brovik" or any existing file that holds a
// project is refused with a message, before anything is written.

#include <optional>
#include <string>

namespace brovik {

// Why an export must not write to target, or nullopt when it may.
// openProject is the project file in use (empty when there is none).
std::optional<std::string> exportTargetRefusal(const std::string& target, const std::string& openProject = {});

// True when the file at path exists and holds a project (by name or content).
bool isProjectFile(const std::string& path);

}  // namespace brovik
