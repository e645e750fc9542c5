// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing a file so that a failed or interrupted write never harms the file
// it replaces: the bytes go to a temporary file in the same folder, every
// write and the final flush to disk are checked, and only then is it renamed
// over the target. Every file the program writes (projects, workbooks,
// pictures, drawings as JSON) goes this one way.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "model/Error.h"

namespace brovik {

// what() is the cause as the system words it; message() is the line for the user.
struct FileWriteError : Error {
    FileWriteError(std::string path, int err, bool inFolder);
    std::string path;
    int err;
    bool inFolder;  // the folder refused the temporary file (rather than the write failing)
    std::string message() const;
};

// What the written name is to the program.
enum class WriteTarget {
    // An output (workbook, picture): a symbolic link at the name is replaced
    // itself, never followed, so that a link planted in a shared folder
    // cannot turn the write onto another file.
    Output,
    // The project file the user opened: a link at its name is the user's own
    // arrangement and is written through (its target replaced).
    Project,
};

// Throws FileWriteError with the reason. failAfterBytes simulates a device
// that fails after that many bytes (for tests of the failure path).
void writeFileAtomically(const std::string& path, std::string_view bytes, WriteTarget kind = WriteTarget::Output,
                         std::size_t failAfterBytes = static_cast<std::size_t>(-1));
// The same for a file made of pieces written one after the other: up to
// 2 MiB gathered into few system calls through the page cache, larger files
// as AtomicFileWriter writes them.
void writeFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                         WriteTarget kind = WriteTarget::Output,
                         std::size_t failAfterBytes = static_cast<std::size_t>(-1));

// The same for a file whose bytes come in parts while it is written, so
// they need not all be in memory at once. Nothing reaches the target before
// commit(); a writer destroyed without commit() (a failure on the way, say)
// removes its temporary file. A file larger than its 2 MiB buffer goes past
// the page cache (O_DIRECT, falling back to the cache where the file system
// refuses). write() and commit() throw FileWriteError.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::string& path, WriteTarget kind = WriteTarget::Output);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::span<const std::string_view> pieces);
    void write(std::string_view bytes) { write(std::span<const std::string_view>(&bytes, 1)); }
    void commit();

private:
    struct State;
    std::unique_ptr<State> s_;
};

// The file a write to path replaces: path itself, or where its chain of
// symbolic links ends (which need not exist yet).
std::string resolveWriteTarget(const std::string& path);

// The name of the temporary file a save of target writes first, given the
// random tail: ".NAME.~XXXXXX" next to NAME. A name too long for that keeps
// a head of NAME and a hash of the whole, so the temporary name never
// exceeds the system's 255 bytes where the target itself fits.
std::string temporaryNameOf(const std::string& base, std::string_view tail);

// Removes temporary files that an interrupted save of target left in its
// folder: only names of our own pattern, regular files owned by this user.
// Without the project's lock only those last written before this process
// started go (never a save in progress); under it (allOfOurs) every one is
// stale, as no other save of the file can be running.
void removeStaleTemporaries(const std::string& target, bool allOfOurs = false);

}  // namespace brovik
