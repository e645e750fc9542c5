// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "files/FileAccess.h"

namespace brovik {

namespace {

// Temporary files older than this process are leftovers of an earlier one.
const std::time_t processStart = std::time(nullptr);

std::string baseOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name mkstemp made from "." + base + marker + "XXXXXX" (earlier versions).
bool isLegacyTemporaryOf(std::string_view name, const std::string& base, std::string_view marker) {
    const std::size_t head = 1 + base.size() + marker.size();
    return name.size() == head + 6 && name[0] == '.' && name.substr(1, base.size()) == base &&
           name.substr(1 + base.size(), marker.size()) == marker;
}

bool isTemporaryOf(std::string_view name, const std::string& base) {
    const std::string head = temporaryNameOf(base, "");
    if (name.size() == head.size() + 6 && name.substr(0, head.size()) == head) return true;
    return isLegacyTemporaryOf(name, base, ".unfinished-save-") || isLegacyTemporaryOf(name, base, ".tmp-");
}

constexpr std::size_t kMaxNameBytes = 255;  // NAME_MAX of the usual file systems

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
// buffer. The bytes are gathered into aligned staging buffers, the last
// block is padded and the file cut back to its length (AtomicFileWriter).
constexpr std::size_t kDirectAlign = 4096;  // a multiple of every device's logical block
constexpr std::size_t kStage = std::size_t{2} << 20;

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

}  // namespace

FileWriteError::FileWriteError(std::string path_, int err_, bool inFolder_)
    : Error(std::strerror(err_)), path(std::move(path_)), err(err_), inFolder(inFolder_) {}

std::string FileWriteError::message() const { return cannotWriteMessage(path, err, inFolder); }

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

std::string temporaryNameOf(const std::string& base, std::string_view tail) {
    constexpr std::string_view kMarker = ".~";
    const std::size_t room = kMaxNameBytes - 1 - kMarker.size() - 6;
    std::string head = base;
    if (head.size() > room) {
        // FNV-1a of the whole name keeps two long names with one head apart.
        std::uint32_t hash = 2166136261u;
        for (unsigned char c : base) hash = (hash ^ c) * 16777619u;
        char hex[10];
        std::snprintf(hex, sizeof hex, "#%08x", hash);
        std::size_t cut = room - 9;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
        head = base.substr(0, cut) + hex;
    }
    return "." + head + std::string(kMarker) + std::string(tail);
}

void removeStaleTemporaries(const std::string& target, bool allOfOurs) {
    const std::string folder = folderOf(target);
    const std::string base = baseOf(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        std::string_view name(e->d_name);
        if (!isTemporaryOf(name, base)) continue;
        const std::string path = folder + "/" + std::string(name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_uid != ::geteuid() || (!allOfOurs && st.st_mtime >= processStart)) continue;
        ::unlink(path.c_str());
    }
    ::closedir(dir);
}

void writeFileAtomically(const std::string& requested, std::string_view bytes, WriteTarget kind,
                         std::size_t failAfterBytes) {
    const std::string_view one[1] = {bytes};
    writeFileAtomically(requested, std::span<const std::string_view>(one), kind, failAfterBytes);
}

namespace {

// The temporary file a save writes before it is renamed over the target.
struct Temporary {
    std::string requested, path, folder, name;
    int fd = -1;
};

Temporary createTemporary(const std::string& requested, WriteTarget kind) {
    Temporary t;
    t.requested = requested;
    t.path = kind == WriteTarget::Project ? resolveWriteTarget(requested) : requested;
    removeStaleTemporaries(t.path);
    t.folder = folderOf(t.path);
    std::string pattern = t.folder + "/" + temporaryNameOf(baseOf(t.path), "XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    t.fd = ::mkstemp(name.data());
    if (t.fd < 0) throw FileWriteError(requested, errno, true);
    t.name = name.data();
    // A new file gets the permissions a plain create would give it; a
    // replaced file keeps its own (a replaced link lends none of its target's).
    struct stat st {};
    mode_t mode;
    if (::lstat(t.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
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

void writeFileAtomically(const std::string& requested, std::span<const std::string_view> pieces, WriteTarget kind,
                         std::size_t failAfterBytes) {
    std::size_t total = 0;
    for (const auto& p : pieces) total += p.size();
    if (total > kStage && failAfterBytes >= total) {
        AtomicFileWriter file(requested, kind);
        file.write(pieces);
        file.commit();
        return;
    }
    // Small files (and simulated failures) go through the cache in one batch of writes.
    Temporary t = createTemporary(requested, kind);
    if (int err = writePieces(t.fd, pieces, failAfterBytes)) abandon(t, err);
    finish(t);
}

// Bytes gather in the staging buffer; a full one goes to the file directly
// (writes from a second thread while the next buffer filled were slower on
// this kind of machine, not faster). A file that never fills the buffer is
// written through the cache at the end.
struct AtomicFileWriter::State {
    Temporary file;
    char* stage = nullptr;
    std::size_t fill = 0, written = 0;
    int flags = 0;
    bool direct = false, tried = false;

    ~State() {
        if (stage) ::munmap(stage, kStage);
        discard(file);
    }

    // Writes the stage's bytes at the file's end; `last` pads a direct write
    // to a block. 0 or the errno of the failure.
    int flush(bool last) {
        if (fill == 0) return 0;
        if (!tried) {
            tried = true;
            flags = ::fcntl(file.fd, F_GETFL);
            direct = !last && flags >= 0 && ::fcntl(file.fd, F_SETFL, flags | O_DIRECT) == 0;
        }
        const std::size_t len = fill;
        fill = 0;
        written += len;
        if (!direct) return writeAll(file.fd, stage, len);
        const std::size_t padded = (len + kDirectAlign - 1) / kDirectAlign * kDirectAlign;
        std::memset(stage + len, 0, padded - len);
        ssize_t w;
        do w = ::write(file.fd, stage, padded);
        while (w < 0 && errno == EINTR);
        const std::size_t done = w < 0 ? 0 : std::min(static_cast<std::size_t>(w), len);
        if (w < 0 && !(errno == EINVAL && written == len)) return errno;
        if (done == len) return 0;
        // Refused at the first write, or short: the rest goes through the cache.
        direct = false;
        if (::fcntl(file.fd, F_SETFL, flags) != 0 ||
            ::lseek(file.fd, static_cast<off_t>(written - len + done), SEEK_SET) < 0)
            return errno;
        return writeAll(file.fd, stage + done, len - done);
    }
};

AtomicFileWriter::AtomicFileWriter(const std::string& path, WriteTarget kind) : s_(std::make_unique<State>()) {
    s_->file = createTemporary(path, kind);
    void* mapped = ::mmap(nullptr, kStage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) abandon(s_->file, errno);
#ifdef MADV_HUGEPAGE
    ::madvise(mapped, kStage, MADV_HUGEPAGE);  // a hint only
#endif
    s_->stage = static_cast<char*>(mapped);
}

AtomicFileWriter::~AtomicFileWriter() = default;

void AtomicFileWriter::write(std::span<const std::string_view> pieces) {
    State& s = *s_;
    if (s.file.fd < 0) throw std::logic_error("write after the file was finished or abandoned");
    for (std::string_view piece : pieces) {
        while (!piece.empty()) {
            const std::size_t len = std::min(piece.size(), kStage - s.fill);
            std::memcpy(s.stage + s.fill, piece.data(), len);
            s.fill += len;
            piece.remove_prefix(len);
            if (s.fill == kStage)
                if (int err = s.flush(false)) abandon(s.file, err);
        }
    }
}

void AtomicFileWriter::commit() {
    State& s = *s_;
    if (s.file.fd < 0) throw std::logic_error("commit after the file was finished or abandoned");
    const bool padded = s.direct;
    if (int err = s.flush(true)) abandon(s.file, err);
    // Direct writes end on a padded block: back to the length written.
    if (padded && (::fcntl(s.file.fd, F_SETFL, s.flags) != 0 ||
                   ::ftruncate(s.file.fd, static_cast<off_t>(s.written)) != 0))
        abandon(s.file, errno);
    finish(s.file);
}

}  // namespace brovik
