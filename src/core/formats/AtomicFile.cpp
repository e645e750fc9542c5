#include "formats/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view bytes, std::size_t failAfterBytes) {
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

    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1 << 20);
        if (failAfterBytes != static_cast<std::size_t>(-1) && done + chunk > failAfterBytes) {
            if (failAfterBytes > done) {
                ssize_t w = ::write(fd, bytes.data() + done, failAfterBytes - done);
                (void)w;
            }
            fail(ENOSPC);
        }
        ssize_t w = ::write(fd, bytes.data() + done, chunk);
        if (w < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        done += static_cast<std::size_t>(w);
    }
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
