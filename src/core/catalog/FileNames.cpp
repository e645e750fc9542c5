// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/FileNames.h"

#include <algorithm>
#include <array>

namespace brovik {

namespace {

// Makes file names out of fan and family keys, which may hold any text. safeFileName cleans one
// name, and FanFileNames adds the extension and remembers the names given out in a batch, so the
// order of its calls decides who gets the plain name. inputExportPath only completes a name the
// user chose.
constexpr std::size_t kMaxNameBytes = 200;

bool refused(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '<' || c == '>' || c == ':' || c == '"' ||
           c == '|' || c == '?' || c == '*';
}

// Expects text already cleaned by safeFileName; "con .txt" is found too, as its stem becomes
// "CON".
bool isDeviceName(std::string_view name) {
    // The part before the first dot counts: "NUL.xls" is the device too.
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    static const std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(plain.begin(), plain.end(), stem) != plain.end()) return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

}  // namespace

std::string safeFileName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) out.push_back(refused(static_cast<unsigned char>(c)) ? '_' : c);
    // An all-blank name has no such position and is erased whole, to end as "_" below.
    std::size_t start = out.find_first_not_of(' ');
    out.erase(0, start == std::string::npos ? out.size() : start);
    while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
    if (out.size() > kMaxNameBytes) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to a
        // character's first byte: if a three-byte character starts at byte 199, 199 bytes are
        // kept.
        std::size_t cut = kMaxNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        // The cut can bare a new blank or dot at the end, so these are trimmed a second time.
        out.resize(cut);
        while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
    }
    if (out.empty()) return "_";
    if (isDeviceName(out)) out = "_" + out;
    return out;
}

std::string FanFileNames::next(const std::string& familyKey, const std::string& fanKey) {
    const auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    std::string name = safeFileName(fanKey) + extension_;
    if (taken_.count(lower(name))) name = safeFileName(familyKey + " " + fanKey) + extension_;
    for (int n = 2; taken_.count(lower(name)); ++n)
        name = safeFileName(familyKey + " " + fanKey + " (" + std::to_string(n) + ")") + extension_;
    taken_.insert(lower(name));
    return name;
}

std::string inputExportPath(const std::string& chosen) {
    const auto slash = chosen.find_last_of('/');
    // Only the part after the last slash is searched, so "v1.2/fans" still gets ".xls".
    const std::string_view name =
        slash == std::string::npos ? std::string_view(chosen) : std::string_view(chosen).substr(slash + 1);
    if (name.find('.') == std::string_view::npos) return chosen + ".xls";
    return chosen;
}

}  // namespace brovik
