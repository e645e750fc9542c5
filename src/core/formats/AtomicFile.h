#pragma once
// Writing a file so that a failed or interrupted write never harms the file
// it replaces: the bytes go to a temporary file in the same folder, which is
// flushed to disk and then renamed over the target.

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brovik {

struct FileWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws FileWriteError with the reason. failAfterBytes simulates a device
// that fails after that many bytes (for tests of the failure path).
void writeFileAtomically(const std::string& path, std::string_view bytes,
                         std::size_t failAfterBytes = static_cast<std::size_t>(-1));
// The same for a file made of pieces written one after the other (gathered
// into few system calls, never copied into one buffer first).
void writeFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                         std::size_t failAfterBytes = static_cast<std::size_t>(-1));

// Reads a whole file; throws FileWriteError when it cannot be read.
std::string readWholeFile(const std::string& path);

}  // namespace brovik
