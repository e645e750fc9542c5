// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/RecordKeys.h"

#include <algorithm>
#include <cctype>

namespace brovik {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edits (insert, delete, replace, swap of neighbours) from a to b.
std::size_t editDistance(const std::string& a, const std::string& b) {
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

std::optional<std::string> nearestName(std::string_view name, const std::vector<std::string>& known) {
    const std::string wanted = lowered(name);
    std::optional<std::string> best;
    std::size_t bestDistance = 0;
    for (const std::string& k : known) {
        const std::size_t distance = editDistance(wanted, lowered(k));
        if (!best || distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    // A third of the name's letters, at least two: "Performance Step" finds
    // "Performance Steps", "Colour" finds "Color", "xyz" finds nothing.
    const std::size_t allowed = std::max<std::size_t>(2, wanted.size() / 3);
    if (!best || bestDistance > allowed || bestDistance >= best->size()) return std::nullopt;
    return best;
}

std::optional<std::string> unknownKeyMessage(const Map& record, const std::vector<std::string>& known,
                                             std::string_view what) {
    for (const MapEntry& e : record) {
        if (std::find(known.begin(), known.end(), e.key) != known.end()) continue;
        std::string message = "Unknown key " + quoted(e.key) + " in " + std::string(what);
        if (auto near = nearestName(e.key, known)) return message + "; did you mean " + quoted(*near) + "?";
        return message + " (known keys: " + listed(known) + ").";
    }
    return std::nullopt;
}

std::string unknownChoiceMessage(std::string_view key, std::string_view value, const std::vector<std::string>& choices) {
    std::string message = quoted(value) + " is not a valid choice for " + quoted(key);
    if (auto near = nearestName(value, choices)) return message + "; did you mean " + quoted(*near) + "?";
    return message + " (" + listed(choices) + ").";
}

}  // namespace brovik
