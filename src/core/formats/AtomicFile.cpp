#include "formats/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace brovik {

namespace {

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

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view bytes, std::size_t failAfterBytes) {
    const std::string_view one[1] = {bytes};
    writeFileAtomically(path, std::span<const std::string_view>(one), failAfterBytes);
}

void writeFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                         std::size_t failAfterBytes) {
    std::string folder = folderOf(path);
    std::string pattern = folder + "/." + baseOf(path) + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) throw FileWriteError(std::strerror(errno));
    std::string tmp(name.data());

    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw FileWriteError(std::strerror(err));
    };

    // A new file gets the permissions a plain create would give it; a
    // replaced file keeps its own.
    struct stat st {};
    mode_t mode;
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) fail(errno);

    if (int err = writePieces(fd, pieces, failAfterBytes)) fail(err);
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw FileWriteError(std::strerror(err));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw FileWriteError(std::strerror(err));
    }
    // Make the rename itself durable.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileWriteError("cannot read \"" + path + "\"");
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) throw FileWriteError("cannot read \"" + path + "\"");
    in.seekg(0, std::ios::beg);
    std::string out(static_cast<std::size_t>(size), '\0');
    in.read(out.data(), size);
    if (!in) throw FileWriteError("cannot read \"" + path + "\"");
    return out;
}

}  // namespace brovik
