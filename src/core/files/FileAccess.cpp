// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/FileAccess.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "memory/MemoryPolicy.h"

namespace brovik {

namespace {

// Lowercases the first letter so that the system's text reads on after a colon or inside brackets:
// "Permission denied" becomes "permission denied". A second capital marks an abbreviation, and the
// text then stays as it is.
std::string systemCause(int err) {
    std::string s = std::strerror(err);
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z' && !(s.size() > 1 && s[1] >= 'A' && s[1] <= 'Z'))
        s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
}

FileFingerprint fingerprint(const struct stat& st) {
    // Seconds and nanoseconds merge into one count, so 2 s and 5 ns give 2'000'000'005, and two
    // writes within the same second can still differ.
    return FileFingerprint{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                           static_cast<std::int64_t>(st.st_size),
                           static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace

std::string openErrorLine(const std::string& path, const std::string& cause) {
    std::string line = path + ": " + cause;
    // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
    // negative there, pass as less than 0x20 and turn into "?".
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return line;
}

std::string notRegularFileCause(unsigned mode) {
    if (S_ISDIR(mode)) return "a folder, not a file";
    if (S_ISFIFO(mode)) return "not a regular file (a FIFO)";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "not a regular file (a device)";
    if (S_ISSOCK(mode)) return "not a regular file (a socket)";
    return "not a regular file";
}

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // Without this case the cut below would give an empty string for "/name". A deeper path such
    // as "/a/b" gives "/a".
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// No 64-bit size exceeds UINT64_MAX, so the size check never refuses a file here.
std::string readWholeFile(const std::string& path) { return readRegularFile(path, UINT64_MAX); }

std::uint64_t memoryBoundFileSize() {
    // sysconf returns -1 for a value it cannot tell; the result is then no bound at all. Otherwise
    // 4'194'304 pages of 4096 bytes (16 GiB) give 8 GiB.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
}

namespace {

// Opens a regular file of at most maxBytes for reading; its size in `size`.
// Held open from the check to the read, so that the name cannot change in between.
int openRegularFile(const std::string& path, std::uint64_t maxBytes, std::uint64_t& size) {
    if (path.empty()) throw FileReadError("no such file");
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the check below refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw FileReadError("no such file");
        throw FileReadError("cannot read (" + systemCause(errno) + ")");
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        throw FileReadError("cannot read (" + systemCause(err) + ")");
    }
    // The type is checked before the size, as st_size says how much there is to read only for a
    // regular file. A file of exactly maxBytes passes the size check.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileReadError(notRegularFileCause(st.st_mode));
    }
    size = static_cast<std::uint64_t>(st.st_size);
    if (size > maxBytes) {
        ::close(fd);
        throw FileReadError("too large (" + std::to_string(size) + " bytes; at most " + std::to_string(maxBytes) +
                            ")");
    }
    return fd;
}

// Reads up to `size` bytes into out and closes fd; how many were read (fewer
// when the file shrank meanwhile).
std::size_t readAndClose(int fd, char* out, std::size_t size) {
    std::size_t done = 0;
    // One read may deliver less than asked for, so the loop goes on from where the last one ended.
    // Bytes added to the file after its size was taken are not read.
    while (done < size) {
        ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            throw FileReadError("cannot read (" + systemCause(err) + ")");
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done;
}

}  // namespace

std::string readRegularFile(const std::string& path, std::uint64_t maxBytes) {
    std::uint64_t size = 0;
    const int fd = openRegularFile(path, maxBytes, size);
    std::string out(static_cast<std::size_t>(size), '\0');
    // Cuts off the zero-filled tail if the file turned out shorter than its size at opening.
    out.resize(readAndClose(fd, out.data(), out.size()));
    return out;
}

namespace {
// A mapped length of 0 marks a block from malloc; any other value is the exact length to unmap.
// The two must not be mixed up, so data_ and mapped_ always move together.
void release(char* data, std::size_t mapped) {
    if (!data) return;
    if (mapped) ::munmap(data, mapped);
    else std::free(data);
}
}  // namespace

FileBytes::~FileBytes() { release(data_, mapped_); }

// The source is left empty, so its destructor releases nothing and the block has one owner.
FileBytes::FileBytes(FileBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    // Moving an object onto itself would otherwise free the block and then keep the pointer to it.
    if (this != &other) {
        release(data_, mapped_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

FileBytes readRegularFileBytes(const std::string& path, std::uint64_t maxBytes,
                               const std::function<bool(unsigned char)>& firstByteFits) {
    std::uint64_t size = 0;
    const int fd = openRegularFile(path, maxBytes, size);
    FileBytes out;
    // An empty file returns before firstByteFits is asked, so it is never of the wrong kind; its
    // view is empty.
    if (size == 0) {
        ::close(fd);
        return out;
    }
    if (firstByteFits) {
        unsigned char first = 0;
        ssize_t n;
        // pread leaves the file position at 0, so the full read below still starts with this byte.
        do n = ::pread(fd, &first, 1, 0);
        while (n < 0 && errno == EINTR);
        // A failed or empty read is not judged here; the full read below meets the same file and
        // reports its own error.
        if (n == 1 && !firstByteFits(first)) {
            ::close(fd);
            throw WrongKindError("wrong kind");
        }
    }
    // Up to the size the allocator's policy keeps on its heap, the bytes go
    // there (huge pages under that policy), and the run that follows the
    // load reuses those pages once they are freed; larger files get a
    // mapping of their own.
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (size <= kHeapBlockLimit) {
        out.data_ = static_cast<char*>(std::malloc(static_cast<std::size_t>(size)));
        if (!out.data_) {
            ::close(fd);
            throw FileReadError("too large (" + std::to_string(size) + " bytes; not enough memory)");
        }
    } else {
        // Rounded up to whole huge pages: 33 MiB becomes 34 MiB. The destructor unmaps this
        // length, while size_ holds only the bytes read.
        out.mapped_ = (static_cast<std::size_t>(size) + kHugePage - 1) / kHugePage * kHugePage;
        void* p = ::mmap(nullptr, out.mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            out.mapped_ = 0;
            ::close(fd);
            throw FileReadError("too large (" + std::to_string(size) + " bytes; not enough memory)");
        }
        out.data_ = static_cast<char*>(p);
        ::madvise(p, out.mapped_, MADV_HUGEPAGE);  // a hint; refusal is harmless
    }
    // The block already belongs to out, so it is released if the read throws. readAndClose closes
    // fd either way.
    out.size_ = readAndClose(fd, out.data_, static_cast<std::size_t>(size));
    return out;
}

std::optional<FileFingerprint> fingerprintOf(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so the fingerprint is that of the file a link leads to. Any
    // failure of stat, not only a missing file, gives nullopt.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return fingerprint(st);
}

std::string cannotWriteMessage(const std::string& path, int err, bool creatingInFolder) {
    std::string cause;
    switch (err) {
        case ETXTBSY:
        // Returns at once, since this sentence carries neither the path nor a cause.
        case EBUSY: return "Cannot write file. Please close the file and try again.";
        case ENOSPC:
        case EDQUOT: cause = "no space left on device"; break;
        case EROFS: cause = "the folder is read-only"; break;
        case EACCES:
        // The same errno has two meanings: refused while creating the temporary file, it concerns
        // the folder; at a later step, the file itself.
        case EPERM: cause = creatingInFolder ? "the folder is read-only" : "permission denied"; break;
        case ENOENT:
        case ENOTDIR: cause = "the folder does not exist"; break;
        case EISDIR: cause = "a folder of that name is in the way"; break;
        default: cause = systemCause(err);
    }
    return "Cannot write " + path + ": " + cause;
}

}  // namespace brovik
