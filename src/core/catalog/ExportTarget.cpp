// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/ExportTarget.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "files/AtomicFile.h"
#include "files/FileAccess.h"
#include "project/CborDecoder.h"
#include "project/ProjectFile.h"
#include "model/TreeKeys.h"

namespace brovik {

namespace fs = std::filesystem;

namespace {

bool hasProjectExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".brovik";
}

// Project files start with the CBOR self-describe tag, or with the header of
// the map that holds the two branches; workbooks start with neither. A file
// counts as a project when its tree has a branch, even one that would not
// open, so a damaged project is kept as well.
bool startsLikeProject(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[3] = {0, 0, 0};
    in.read(reinterpret_cast<char*>(head), 3);
    const auto got = in.gcount();
    if (got == 3 && head[0] == 0xd9 && head[1] == 0xd9 && head[2] == 0xf7) return true;
    if (got < 1 || head[0] < 0xa0 || head[0] > 0xbf) return false;
    try {
        const Value root = decodeCbor(readWholeFile(path.string()));
        return root.isMap() && (root.asMap().contains(kInputData) || root.asMap().contains(kProcessedData));
    } catch (const std::exception&) {
        return false;
    }
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::weakly_canonical(fs::absolute(a, ec), ec) == fs::weakly_canonical(fs::absolute(b, ec), ec);
}

}  // namespace

bool isProjectFile(const std::string& path) {
    std::error_code ec;
    const fs::path p(path);
    if (!fs::is_regular_file(p, ec)) return false;
    return hasProjectExtension(p) || startsLikeProject(p);
}

std::optional<std::string> exportTargetRefusal(const std::string& target, const std::string& openProject) {
    const fs::path p(target);
    const std::string shown = p.filename().string();
    if (!openProject.empty() && sameFile(p, fs::path(openProject)))
        return "\"" + shown + "\" is the open project. Please choose another file name for the export.";
    if (hasProjectExtension(p) || isProjectFile(target))
        return "\"" + shown + "\" is a Brovik project file. Please choose another file name for the export.";
    return std::nullopt;
}

}  // namespace brovik
