// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the whole import road as a user's workbook takes it: the bytes are a
// file (.xlsx or .xls, told apart by their first bytes as the program does),
// whose fan worksheets are listed, whose keyword sheet is read, and which is
// imported into a fan family with every worksheet chosen. Refusals are fine;
// a crash, a sanitizer report, a hang or a runaway allocation is a finding.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "fan/ImportArguments.h"
#include "fan/ImportFan.h"
#include "model/Error.h"

using namespace brovik;

namespace {

// The bytes as a file with a name the readers open like any other: an
// anonymous in-memory file, so no disk is touched.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) {
        fd_ = ::memfd_create("workbook", MFD_CLOEXEC);
        if (fd_ < 0) return;
        for (std::size_t done = 0; done < size;) {
            const ssize_t w = ::write(fd_, data + done, size - done);
            if (w <= 0) return;
            done += static_cast<std::size_t>(w);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryFile file(data, size);
    if (file.path().empty()) return 0;
    try {
        const std::vector<std::string> names = readFanNames(file.path());
        List configurations;
        for (std::size_t i = 0; i < names.size() && i < 16; ++i) configurations.emplace_back(static_cast<long long>(i));
        // The keyword sheet's record where it makes one, else the columns of
        // the bundled example (property A, flow C, static pressure D, power E).
        Map arguments;
        try {
            Map fields = defaultImportFields();
            applyKeywordValues(fields, readFanSettings(file.path(), importFieldKeys()));
            std::vector<long long> all;
            for (const Value& c : configurations) all.push_back(c.asInt());
            arguments = importArguments(fields, file.path(), all);
        } catch (const ImportArgumentsError&) {
            List data;
            for (long long c : {0, 2, 3, 4, -1, -1, -1, -1, -1}) data.emplace_back(c);
            arguments = Map{{"File Name", file.path()},     {"Configurations", configurations},
                            {"Diameter", 24.0},             {"Drive", "Direct"},
                            {"Frequency", "60 Hz"},         {"Interpolation Values", 0},
                            {"Data", data},                 {"Interpolation Property", "Blade Angle"},
                            {"Units", "Imperial"},          {"FEI Base", 1},
                            {"Measured RPM", "1750"}};
        }
        (void)importFamily(arguments);
    } catch (const Error&) {
    }
    return 0;
}
