// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateCheck.h"

#include "text/Json.h"

namespace brovik {

// Builds the query of the update check, takes the download address out of the answer and computes
// the width of the splash bar. downloadAddress has parseJson accept the answer first and then
// walks the raw text again with TopLevelScan, because the parsed map keeps the last value of a
// repeated key while the first one is wanted here. Only an address that passes isHttpsAddress is
// returned.
std::string formEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// Encoding each value keeps "&" and "=" inside it from starting another field: "a&b" goes out as
// "a%26b".
std::string buildUpdateQuery(std::string_view productId, std::string_view version, std::string_view key) {
    std::string q = "productId=" + formEncode(productId);
    q += "&platform=windows&channel=beta";
    q += "&version=" + formEncode(version);
    q += "&key=" + formEncode(key);
    return q;
}

bool isHttpsAddress(std::string_view address) {
    constexpr std::string_view scheme = "https://";
    // Demands at least one character after the scheme, which also makes the later read of the
    // host's first character valid.
    if (address.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = address[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    for (char ch : address) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F) return false;
    }
    // The host must not be empty.
    const char first = address[scheme.size()];
    return first != '/' && first != '?' && first != '#' && first != '@' && first != ':';
}

namespace {

// Walks a text that parseJson has accepted, so the scan needs no checks of
// its own beyond the token boundaries.
class TopLevelScan {
public:
    explicit TopLevelScan(std::string_view text) : s_(text) {}

    // The raw token (with quotes) of the value of the first top-level member
    // whose key decodes to `name`; empty when there is none.
    std::string_view firstMember(std::string_view name) {
        skipBlanks();
        if (at() != '{') return {};
        ++pos_;
        for (;;) {
            skipBlanks();
            if (at() != '"') return {};  // "}" of an empty object
            const std::string_view key = stringToken();
            skipBlanks();
            ++pos_;  // ':'
            skipBlanks();
            const std::size_t start = pos_;
            skipValue();
            if (decodedText(key) == name) return s_.substr(start, pos_ - start);
            skipBlanks();
            if (at() != ',') return {};
            ++pos_;
        }
    }

    // An empty token, meaning no such member, and a value that is not a string both give nullopt.
    // The quotes must still be on the token, since it is parsed as a JSON document of its own.
    static std::optional<std::string> decodedText(std::string_view token) {
        if (token.empty() || token.front() != '"') return std::nullopt;
        Value v = parseJson(token);
        return v.asText();
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;

    char at() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }

    void skipBlanks() {
        while (isBlank(at())) ++pos_;
    }

    std::string_view stringToken() {
        // A backslash is skipped together with the character after it, so an escaped quote does
        // not end the token.
        const std::size_t start = pos_++;
        while (pos_ < s_.size() && s_[pos_] != '"') pos_ += s_[pos_] == '\\' ? 2 : 1;
        ++pos_;
        return s_.substr(start, pos_ - start);
    }

    static bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    // Moves past one value: a string, a nested object or list, or a scalar.
    void skipValue() {
        // One counter serves both kinds of bracket, as the accepted text is known to pair them.
        // For {"a":[1]} it runs 1, 2, 1, 0. Strings are passed whole, so brackets inside them do
        // not count.
        int depth = 0;
        while (pos_ < s_.size()) {
            const char c = at();
            if (c == '"') {
                stringToken();
                if (depth == 0) return;
            } else if (c == '{' || c == '[') {
                ++depth;
                ++pos_;
            } else if (c == '}' || c == ']') {
                // At depth 0 this bracket closes the enclosing object, as after the 1 in
                // {"url":1}, and is left for the caller.
                if (depth == 0) return;
                ++pos_;
                if (--depth == 0) return;
            } else if (depth == 0 && (c == ',' || isBlank(c))) {
                return;
            } else {
                ++pos_;
            }
        }
    }
};

}  // namespace

std::optional<std::string> downloadAddress(std::string_view answer) {
    // The length is checked before parsing, which bounds the work spent on an answer.
    if (answer.empty() || answer.size() > maxUpdateAnswerBytes) return std::nullopt;
    try {
        const Value doc = parseJson(answer);
        if (!doc.isMap() || !doc.asMap().contains("url")) return std::nullopt;
        TopLevelScan scan(answer);
        auto url = TopLevelScan::decodedText(scan.firstMember("url"));
        if (!url || !isHttpsAddress(*url)) return std::nullopt;
        return url;
    } catch (const JsonError&) {
        // Only malformed JSON is turned into "no address"; other exceptions pass on to the caller.
        return std::nullopt;
    }
}

// Multiplying before dividing keeps the precision, and the fraction is dropped: 55 percent gives
// 22550 / 100 = 225 pixels. The percentage is not clamped, so the caller keeps it within 0 to 100.
int splashBarWidth(int percent) { return percent * splashBarLength / 100; }

}  // namespace brovik
