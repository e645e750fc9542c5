// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/ProjectLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/AtomicFile.h"
#include "files/FileAccess.h"

namespace brovik {

ProjectLock::ProjectLock(const std::string& path) {
    for (;;) {
        bool onFolder = false;
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0 && errno == ENOENT) {
            fd_ = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            onFolder = true;
        }
        if (fd_ < 0) return;  // nothing to lock: the load or save reports the cause
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
        // The name still points at what was locked: a save that finished while
        // we waited replaced the file, and the new one is what counts.
        struct stat held {}, now {};
        const bool named = ::stat(path.c_str(), &now) == 0;
        const bool same = onFolder ? !named
                                   : (named && ::fstat(fd_, &held) == 0 && held.st_dev == now.st_dev &&
                                      held.st_ino == now.st_ino);
        if (same) {
            // No other save of this project can be running now: whatever an
            // earlier one of ours left behind is stale.
            removeStaleTemporaries(resolveWriteTarget(path), true);
            return;
        }
        ::close(fd_);
        fd_ = -1;
    }
}

ProjectLock::~ProjectLock() { release(); }

void ProjectLock::release() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    fd_ = -1;
}

}  // namespace brovik
