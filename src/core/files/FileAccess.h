// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file handling around reading outside files and saving projects: only
// regular files are read (a FIFO or a device named like a workbook would block
// or never end), with a size cap checked before reading; the advisory lock of a
// project's load-modify-save; what a file looked like on disk when it was
// opened or saved; and the cause of a failed write in the user's words.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/Error.h"

namespace brovik {

// The cause in a few words: "no such file", "too large (… bytes)",
// "cannot read (permission denied)", "a folder, not a file".
struct FileReadError : Error {
    using Error::Error;
};
// The file's first byte shows it is not of the kind asked for.
struct WrongKindError : FileReadError {
    using FileReadError::FileReadError;
};

// The one line that says why a file could not be opened: "FILE: cause".
// Control characters (a cause may quote a key of a damaged file) show as "?",
// so the line stays one line.
std::string openErrorLine(const std::string& path, const std::string& cause);

// The cause for a file of this type (st_mode) that is no regular file:
// "a folder, not a file", "not a regular file (a FIFO)", "… (a device)".
std::string notRegularFileCause(unsigned mode);

// The folder part of a path: "." for a bare name, "/" for a name at the root.
std::string folderOf(const std::string& path);

// Reads a whole regular file of at most maxBytes; anything else (a folder, a
// FIFO, a device) is refused with its cause, without waiting or reading.
// Throws FileReadError.
std::string readRegularFile(const std::string& path, std::uint64_t maxBytes);
// The same without a size limit.
std::string readWholeFile(const std::string& path);

// The same for large files that are read once (a project): not zero-filled
// by the program first, and in huge pages where the system offers them (the
// heap under the large-block policy, or a mapping of its own above 32 MiB),
// so that the first write into it costs a few page faults instead of one
// per 4 KiB.
class FileBytes {
public:
    FileBytes() = default;
    ~FileBytes();
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    std::string_view view() const { return {data_, size_}; }

private:
    friend FileBytes readRegularFileBytes(const std::string& path, std::uint64_t maxBytes,
                                          const std::function<bool(unsigned char)>& firstByteFits);
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
};
// firstByteFits, when given, sees the first byte before the rest is read: a
// file it refuses throws WrongKindError at once, so that a
// large file of the wrong kind costs no reading.
FileBytes readRegularFileBytes(const std::string& path, std::uint64_t maxBytes,
                               const std::function<bool(unsigned char)>& firstByteFits = {});

// Half the machine's memory, so that one file cannot take all of it.
std::uint64_t memoryBoundFileSize();

// What identifies one version of a file on disk.
struct FileFingerprint {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    friend bool operator==(const FileFingerprint&, const FileFingerprint&) = default;
};
// nullopt when there is no file at path.
std::optional<FileFingerprint> fingerprintOf(const std::string& path);

// "Cannot write FILE: no space left on device", "… the folder is read-only";
// a file held open by another program keeps "Cannot write file. Please close
// the file and try again." err is the errno of the failed step.
std::string cannotWriteMessage(const std::string& path, int err, bool creatingInFolder);

}  // namespace brovik
