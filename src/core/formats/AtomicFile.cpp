#include "formats/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <stdexcept>
#include <vector>

#include "formats/FileAccess.h"

namespace brovik {

namespace {

// Temporary files older than this process are leftovers of an earlier one.
const std::time_t processStart = std::time(nullptr);

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name mkstemp made from "." + base + marker + "XXXXXX".
bool isTemporaryOf(std::string_view name, const std::string& base, std::string_view marker) {
    const std::size_t head = 1 + base.size() + marker.size();
    return name.size() == head + 6 && name[0] == '.' && name.substr(1, base.size()) == base &&
           name.substr(1 + base.size(), marker.size()) == marker;
}

// Writes the pieces in order with writev, a batch of pieces per call, going
// on after partial writes. Returns 0, or the errno of the failure (ENOSPC
// once failAfterBytes have been written when that is less than the total).
int writePieces(int fd, std::span<const std::string_view> pieces, std::size_t failAfterBytes) {
    constexpr std::size_t kBatch = 64;
    std::size_t piece = 0, offset = 0, done = 0;
    for (;;) {
        while (piece < pieces.size() && offset == pieces[piece].size()) {
            ++piece;
            offset = 0;
        }
        if (piece == pieces.size()) return 0;
        if (done >= failAfterBytes) return ENOSPC;
        iovec batch[kBatch];
        std::size_t count = 0, room = failAfterBytes - done;
        for (std::size_t p = piece, off = offset; p < pieces.size() && count < kBatch && room > 0; ++p, off = 0) {
            const std::size_t len = std::min(pieces[p].size() - off, room);
            if (len == 0) continue;
            batch[count].iov_base = const_cast<char*>(pieces[p].data() + off);
            batch[count].iov_len = len;
            ++count;
            room -= len;
        }
        const ssize_t w = ::writev(fd, batch, static_cast<int>(count));
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(w);
        for (std::size_t left = static_cast<std::size_t>(w); left > 0;) {
            const std::size_t step = std::min(left, pieces[piece].size() - offset);
            offset += step;
            left -= step;
            if (offset == pieces[piece].size()) {
                ++piece;
                offset = 0;
            }
        }
    }
}

// Large files bypass the page cache (O_DIRECT): copying 40 MB into the
// cache and then flushing it took a third of a whole interpolate command and
// more than half of its wait, where the device reads straight from our
// buffer. The pieces are gathered into an aligned staging buffer, the last
// block is padded and the file cut back to its length. Returns 0, an errno,
// or kDirectRefused when the file system will not do direct writes (nothing
// is written then).
constexpr std::size_t kDirectMinimum = std::size_t{4} << 20;
constexpr std::size_t kDirectAlign = 4096;  // a multiple of every device's logical block
constexpr std::size_t kStage = std::size_t{2} << 20;
constexpr int kDirectRefused = -1;

int writeAll(int fd, const char* data, std::size_t len) {
    while (len > 0) {
        const ssize_t w = ::write(fd, data, len);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += w;
        len -= static_cast<std::size_t>(w);
    }
    return 0;
}

int writePiecesDirect(int fd, std::span<const std::string_view> pieces, std::size_t total) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0) return kDirectRefused;
    void* mapped = ::mmap(nullptr, kStage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        ::fcntl(fd, F_SETFL, flags);
        return kDirectRefused;
    }
#ifdef MADV_HUGEPAGE
    ::madvise(mapped, kStage, MADV_HUGEPAGE);  // a hint only
#endif
    char* stage = static_cast<char*>(mapped);
    bool direct = true;
    std::size_t written = 0, piece = 0, offset = 0;
    int err = 0;
    while (err == 0 && written < total) {
        std::size_t fill = 0;
        for (; piece < pieces.size() && fill < kStage; offset = 0, ++piece) {
            const std::size_t len = std::min(pieces[piece].size() - offset, kStage - fill);
            if (len > 0) std::memcpy(stage + fill, pieces[piece].data() + offset, len);
            fill += len;
            if (offset + len < pieces[piece].size()) {
                offset += len;
                break;
            }
        }
        if (!direct) {
            err = writeAll(fd, stage, fill);
            written += fill;
            continue;
        }
        // Only the last stage is short of kStage; it is padded to a block.
        const std::size_t len = (fill + kDirectAlign - 1) / kDirectAlign * kDirectAlign;
        std::memset(stage + fill, 0, len - fill);
        ssize_t w;
        do w = ::write(fd, stage, len);
        while (w < 0 && errno == EINTR);
        if (w < 0) {
            err = errno == EINVAL && written == 0 ? kDirectRefused : errno;
            break;
        }
        // A short write (a device filling up, say) ends direct writing; the
        // rest goes through the cache, which reports the cause.
        const std::size_t done = std::min(static_cast<std::size_t>(w), fill);
        if (done < fill) {
            direct = false;
            if (::fcntl(fd, F_SETFL, flags) != 0 || ::lseek(fd, static_cast<off_t>(written + done), SEEK_SET) < 0)
                err = errno;
            else
                err = writeAll(fd, stage + done, fill - done);
        }
        written += fill;
    }
    ::munmap(mapped, kStage);
    ::fcntl(fd, F_SETFL, flags);
    if (err == 0 && ::ftruncate(fd, static_cast<off_t>(total)) != 0) err = errno;
    return err;
}

}  // namespace

FileWriteError::FileWriteError(std::string path_, int err_, bool inFolder_)
    : Error(std::strerror(err_)), path(std::move(path_)), err(err_), inFolder(inFolder_) {}

std::string FileWriteError::message() const { return cannotWriteMessage(path, err, inFolder); }

std::string readWholeFile(const std::string& path) { return readRegularFile(path, UINT64_MAX); }

std::string resolveWriteTarget(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) return at;
        std::string link(buf.data(), static_cast<std::size_t>(n));
        at = (link.front() == '/') ? link : folderOf(at) + "/" + link;
    }
    return at;  // a loop of links: the rename below fails with the system's reason
}

void removeStaleTemporaries(const std::string& target) {
    const std::string folder = folderOf(target);
    const std::string base = baseOf(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        std::string_view name(e->d_name);
        // The second pattern is the one earlier versions used.
        if (!isTemporaryOf(name, base, kUnfinishedSaveMarker) && !isTemporaryOf(name, base, ".tmp-")) continue;
        const std::string path = folder + "/" + std::string(name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_uid != ::geteuid() || st.st_mtime >= processStart) continue;
        ::unlink(path.c_str());
    }
    ::closedir(dir);
}

void writeFileAtomically(const std::string& requested, std::string_view bytes, std::size_t failAfterBytes) {
    const std::string_view one[1] = {bytes};
    writeFileAtomically(requested, std::span<const std::string_view>(one), failAfterBytes);
}

namespace {

// The temporary file a save writes before it is renamed over the target.
struct Temporary {
    std::string requested, path, folder, name;
    int fd = -1;
};

Temporary createTemporary(const std::string& requested) {
    Temporary t;
    t.requested = requested;
    t.path = resolveWriteTarget(requested);
    removeStaleTemporaries(t.path);
    t.folder = folderOf(t.path);
    std::string pattern = t.folder + "/." + baseOf(t.path) + std::string(kUnfinishedSaveMarker) + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    t.fd = ::mkstemp(name.data());
    if (t.fd < 0) throw FileWriteError(requested, errno, true);
    t.name = name.data();
    // A new file gets the permissions a plain create would give it; a
    // replaced file keeps its own.
    struct stat st {};
    mode_t mode;
    if (::stat(t.path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(t.fd, mode) != 0) {
        const int err = errno;
        ::close(t.fd);
        ::unlink(t.name.c_str());
        throw FileWriteError(requested, err, false);
    }
    return t;
}

// Closes and removes the temporary file (the target stays as it was).
void discard(Temporary& t) {
    if (t.fd < 0) return;
    ::close(t.fd);
    ::unlink(t.name.c_str());
    t.fd = -1;
}

[[noreturn]] void abandon(Temporary& t, int err) {
    discard(t);
    throw FileWriteError(t.requested, err, false);
}

// Flushes the finished temporary file to disk and renames it over the target.
void finish(Temporary& t) {
    if (::fsync(t.fd) != 0) abandon(t, errno);
    const int fd = t.fd;
    t.fd = -1;
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(t.name.c_str());
        throw FileWriteError(t.requested, err, false);
    }
    if (::rename(t.name.c_str(), t.path.c_str()) != 0) {
        int err = errno;
        ::unlink(t.name.c_str());
        throw FileWriteError(t.requested, err, false);
    }
    // Make the rename itself durable.
    int dfd = ::open(t.folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace

void writeFileAtomically(const std::string& requested, std::span<const std::string_view> pieces,
                         std::size_t failAfterBytes) {
    Temporary t = createTemporary(requested);
    std::size_t total = 0;
    for (const auto& p : pieces) total += p.size();
    int err = kDirectRefused;
    if (total >= kDirectMinimum && failAfterBytes >= total) {
        err = writePiecesDirect(t.fd, pieces, total);
        if (err == kDirectRefused && (::ftruncate(t.fd, 0) != 0 || ::lseek(t.fd, 0, SEEK_SET) != 0)) err = errno;
    }
    if (err == kDirectRefused) err = writePieces(t.fd, pieces, failAfterBytes);
    if (err) abandon(t, err);
    finish(t);
}

// Bytes gather in one of two staging buffers; a full one goes to the file
// directly (as writePiecesDirect does) on a thread of its own while the
// other fills, so the caller does not wait for the device. A file that
// never fills a buffer is written through the cache at the end.
struct AtomicFileWriter::State {
    Temporary file;
    char* stages = nullptr;  // two buffers of kStage
    int current = 0;         // the buffer being filled
    std::size_t fill = 0, written = 0;
    int flags = 0;
    bool direct = false, tried = false;
    std::future<int> inFlight;  // the other buffer's write: 0 or an errno

    ~State() {
        if (inFlight.valid()) inFlight.wait();
        if (stages) ::munmap(stages, 2 * kStage);
        discard(file);
    }

    char* stage() const { return stages + static_cast<std::size_t>(current) * kStage; }

    // Waits for the write in flight; 0 or its errno.
    int settle() { return inFlight.valid() ? inFlight.get() : 0; }

    // Writes `len` bytes of `buffer` at the file's end; `last` pads a direct
    // write to a block. Runs on the writing thread, one call at a time.
    int writeBuffer(char* buffer, std::size_t len, bool last) {
        if (!tried) {
            tried = true;
            flags = ::fcntl(file.fd, F_GETFL);
            direct = !last && flags >= 0 && ::fcntl(file.fd, F_SETFL, flags | O_DIRECT) == 0;
        }
        int err = 0;
        if (direct) {
            const std::size_t padded = (len + kDirectAlign - 1) / kDirectAlign * kDirectAlign;
            std::memset(buffer + len, 0, padded - len);
            ssize_t w;
            do w = ::write(file.fd, buffer, padded);
            while (w < 0 && errno == EINTR);
            const std::size_t done = w < 0 ? 0 : std::min(static_cast<std::size_t>(w), len);
            if (w < 0 && !(errno == EINVAL && written == 0)) return errno;
            if (done < len) {
                // Refused at the first write, or short: the rest goes through the cache.
                direct = false;
                if (::fcntl(file.fd, F_SETFL, flags) != 0 ||
                    ::lseek(file.fd, static_cast<off_t>(written + done), SEEK_SET) < 0)
                    return errno;
                err = writeAll(file.fd, buffer + done, len - done);
            }
        } else {
            err = writeAll(file.fd, buffer, len);
        }
        written += len;
        return err;
    }

    // Hands the filled buffer to the writing thread once the one before is
    // written, and turns to the other buffer. 0 or the errno of a write.
    int submit(bool last) {
        if (int err = settle()) return err;
        if (fill == 0) return 0;
        char* buffer = stage();
        const std::size_t len = fill;
        inFlight = std::async(std::launch::async, [this, buffer, len, last] { return writeBuffer(buffer, len, last); });
        current ^= 1;
        fill = 0;
        return 0;
    }
};

AtomicFileWriter::AtomicFileWriter(const std::string& path) : s_(std::make_unique<State>()) {
    s_->file = createTemporary(path);
    void* mapped = ::mmap(nullptr, 2 * kStage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) abandon(s_->file, errno);
#ifdef MADV_HUGEPAGE
    ::madvise(mapped, 2 * kStage, MADV_HUGEPAGE);  // a hint only
#endif
    s_->stages = static_cast<char*>(mapped);
}

AtomicFileWriter::~AtomicFileWriter() = default;

void AtomicFileWriter::write(std::span<const std::string_view> pieces) {
    State& s = *s_;
    if (s.file.fd < 0) throw std::logic_error("write after the file was finished or abandoned");
    for (std::string_view piece : pieces) {
        while (!piece.empty()) {
            const std::size_t len = std::min(piece.size(), kStage - s.fill);
            std::memcpy(s.stage() + s.fill, piece.data(), len);
            s.fill += len;
            piece.remove_prefix(len);
            if (s.fill == kStage)
                if (int err = s.submit(false)) abandon(s.file, err);
        }
    }
}

void AtomicFileWriter::commit() {
    State& s = *s_;
    if (s.file.fd < 0) throw std::logic_error("commit after the file was finished or abandoned");
    if (int err = s.submit(true)) abandon(s.file, err);
    if (int err = s.settle()) abandon(s.file, err);
    if (s.tried && s.flags >= 0) {
        // Direct writes end on a padded block: back to the length written.
        if (::fcntl(s.file.fd, F_SETFL, s.flags) != 0 ||
            ::ftruncate(s.file.fd, static_cast<off_t>(s.written)) != 0)
            abandon(s.file, errno);
    }
    finish(s.file);
}

}  // namespace brovik
