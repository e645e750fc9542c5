// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace brovik {

// Holds an advisory lock (flock) on a project file for a whole
// load-modify-save, so that two programs saving the same project one after
// the other each see the other's work. Saves replace the file by renaming a
// new one over it, so the lock follows the name: after waiting it checks that
// the locked file is still the one the name points at. While the file does
// not exist yet, its folder is locked instead. Once held, the temporary
// files an interrupted save of ours left beside the project are removed.
class ProjectLock {
public:
    explicit ProjectLock(const std::string& path);
    ~ProjectLock();
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;
    // Lets go before the object goes (a question to the user, say).
    void release();

private:
    int fd_ = -1;
};

}  // namespace brovik
