#pragma once
// Writing a file so that a failed or interrupted write never harms the file
// it replaces: the bytes go to a temporary file in the same folder, which is
// flushed to disk and then renamed over the target. A target that is a
// symbolic link is written through: the link stays and its target is replaced.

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

// Throws FileWriteError with the reason. failAfterBytes simulates a device
// that fails after that many bytes (for tests of the failure path).
void writeFileAtomically(const std::string& path, std::string_view bytes,
                         std::size_t failAfterBytes = static_cast<std::size_t>(-1));
// The same for a file made of pieces written one after the other: up to
// 2 MiB gathered into few system calls through the page cache, larger files
// as AtomicFileWriter writes them.
void writeFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                         std::size_t failAfterBytes = static_cast<std::size_t>(-1));

// The same for a file whose bytes come in parts while it is written, so
// they need not all be in memory at once. Nothing reaches the target before
// commit(); a writer destroyed without commit() (a failure on the way, say)
// removes its temporary file. A file larger than its 2 MiB buffer goes past
// the page cache (O_DIRECT, falling back to the cache where the file system
// refuses). write() and commit() throw FileWriteError.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::string& path);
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

// Reads a whole regular file; throws FileReadError (formats/FileAccess.h)
// when it cannot be read.
std::string readWholeFile(const std::string& path);

// The file a write to path replaces: path itself, or where its chain of
// symbolic links ends (which need not exist yet).
std::string resolveWriteTarget(const std::string& path);

// The temporary name's marker: ".NAME.unfinished-save-XXXXXX" next to NAME.
inline constexpr std::string_view kUnfinishedSaveMarker = ".unfinished-save-";

// Removes temporary files that an interrupted save of target left in its
// folder: only names of our own pattern, regular files owned by this user,
// last written before this process started (so never a save in progress).
void removeStaleTemporaries(const std::string& target);

}  // namespace brovik
