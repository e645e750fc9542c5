// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/Json.h"

#include "text/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "model/MapBuilder.h"
#include "model/NumberText.h"

namespace brovik {

namespace {

// Turns a Value tree into JSON text and reads JSON text back into such a tree. Writer recurses
// over the tree and appends to one string, with the nesting depth passed down only for
// indentation. Parser is a recursive descent over a view of the text: its methods share one cursor
// and one memory budget, and each begins on the first character of its construct and leaves the
// cursor just past the last. Every syntax error leaves through fail as a JsonError, so no partial
// tree reaches the caller.
void appendEscaped(std::string& out, std::string_view s) {
    out += '"';
    // The bytes are taken as unsigned so that those of multi-byte UTF-8 characters lie above 0x20
    // and go out unchanged; as negative chars they would be taken for control characters.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

// One Writer serves one document, since out is never cleared between calls.
class Writer {
public:
    explicit Writer(int indent) : indent_(indent) {}
    std::string out;

    // Appends v without a line break before or after it; the enclosing list or map places those.
    // Children are written at depth + 1 and the closing bracket goes back to depth.
    void value(const Value& v, int depth) {
        switch (v.kind()) {
            case Kind::Null: out += "null"; break;
            case Kind::Bool: out += v.asBool() ? "true" : "false"; break;
            case Kind::Int: out += std::to_string(v.asInt()); break;
            case Kind::Double: out += jsonNumber(v.asDouble()); break;
            case Kind::Text: appendEscaped(out, v.asText()); break;
            case Kind::List: {
                const List& l = v.asList();
                out += '[';
                for (std::size_t i = 0; i < l.size(); ++i) {
                    if (i) out += ',';
                    newline(depth + 1);
                    value(l[i], depth + 1);
                }
                // An empty list gets no line break at all, so it stays "[]" when pretty-printing
                // too.
                if (!l.empty()) newline(depth);
                out += ']';
                break;
            }
            case Kind::Map: {
                const Map& m = v.asMap();
                out += '{';
                for (std::size_t i = 0; i < m.size(); ++i) {
                    if (i) out += ',';
                    newline(depth + 1);
                    appendEscaped(out, m.entry(i).key);
                    out += indent_ >= 0 ? ": " : ":";
                    value(m.entry(i).value, depth + 1);
                }
                if (!m.empty()) newline(depth);
                out += '}';
                break;
            }
            case Kind::Array: {
                const NumArray& a = v.asArray();
                // The offset is shared by reference through the whole recursion, so numbers are
                // taken from the flat data in storage order. For shape 2 x 3 the first inner call
                // reads offsets 0 to 2 and the second 3 to 5.
                std::size_t offset = 0;
                array(a, 0, offset);
                break;
            }
        }
    }

private:
    int indent_;

    // A negative indent suppresses the break, while 0 still breaks lines but adds no blanks. Depth
    // 2 with an indent of 4 gives 8 blanks.
    void newline(int depth) {
        if (indent_ < 0) return;
        out += '\n';
        out.append(static_cast<std::size_t>(depth * indent_), ' ');
    }

    // Arrays are written compactly on one line per call, in index order.
    void array(const NumArray& a, std::size_t axis, std::size_t& offset) {
        out += '[';
        std::size_t n = a.shape()[axis];
        for (std::size_t i = 0; i < n; ++i) {
            if (i) out += ',';
            // Only the last axis holds numbers; every earlier one recurses and writes one
            // bracketed list for each index.
            if (axis + 1 == a.rank()) {
                out += jsonNumber(a.data()[offset++]);
            } else {
                array(a, axis + 1, offset);
            }
        }
        out += ']';
    }
};

// The text is outside input: parsing takes time linear in it (duplicate keys
// are found through a hash index) and the parsed structure is charged against
// a budget of a small multiple of the text's size, checked before it grows.
class Parser {
public:
    // The budget is 16 bytes for each byte of text plus a flat 64 MiB, so that short texts are not
    // refused for the spare capacity of their containers. A text of 1000 bytes gets 16,000 +
    // 67,108,864 bytes.
    explicit Parser(std::string_view text) : s_(text), budget_(16 * text.size() + (std::size_t{64} << 20)) {}

    // Blanks may follow the value, but nothing else: "1 2" fails at offset 2.
    Value document() {
        Value v = value(0);
        skipBlanks();
        if (pos_ != s_.size()) fail("unexpected text after the JSON value");
        return v;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    std::size_t budget_;

    // The offset reported is the cursor's, which may already be one past the offending character
    // where a method reads and advances in one step.
    [[noreturn]] void fail(const std::string& what) const {
        throw JsonError("invalid JSON at offset " + std::to_string(pos_) + ": " + what);
    }

    // Dividing the budget avoids a product that could overflow, and the check keeps the unsigned
    // subtraction from wrapping. Nothing is given back, so the bound covers the whole document and
    // not one container.
    void charge(std::size_t count, std::size_t bytesEach) {
        if (count > budget_ / bytesEach) fail("more elements than the text's size allows");
        budget_ -= count * bytesEach;
    }

    void skipBlanks() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
            ++pos_;
    }

    // Moves the cursor only on a full match. It does not look at what follows the word: for
    // "trueX" it takes "true", and the caller then fails on the "X".
    bool consume(std::string_view word) {
        if (s_.substr(pos_, word.size()) == word) {
            pos_ += word.size();
            return true;
        }
        return false;
    }

    Value value(int depth) {
        // Each nested list or object recurses, so this bound keeps a long run of "[" from
        // exhausting the stack. The outermost value has depth 0, and depth 256 is still accepted.
        if (depth > 256) fail("nesting too deep");
        skipBlanks();
        if (pos_ >= s_.size()) fail("unexpected end");
        char c = s_[pos_];
        if (c == '{') return object(depth);
        if (c == '[') return list(depth);
        if (c == '"') return Value(string());
        if (consume("true")) return Value(true);
        if (consume("false")) return Value(false);
        if (consume("null")) return Value();
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        fail("unexpected character");
    }

    Value object(int depth) {
        ++pos_;
        MapBuilder m;
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return m.take();
        }
        // After a comma the loop demands another key, so a trailing comma as in {"a":1,} is
        // refused.
        for (;;) {
            skipBlanks();
            if (pos_ >= s_.size() || s_[pos_] != '"') fail("expected a key");
            std::string key = string();
            skipBlanks();
            if (pos_ >= s_.size() || s_[pos_] != ':') fail("expected ':'");
            ++pos_;
            // The entries' vector grows by doubling; a repeated key keeps its place, the last value wins.
            charge(2, sizeof(MapEntry) + 2 * sizeof(void*));
            m.set(std::move(key), value(depth + 1));
            skipBlanks();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < s_.size() && s_[pos_] == '}') {
                ++pos_;
                return m.take();
            }
            fail("expected ',' or '}'");
        }
    }

    Value list(int depth) {
        ++pos_;
        List l;
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return l;
        }
        for (;;) {
            // Growth is done by hand so that the charge comes before the memory is taken. Only the
            // added slots are charged: 8 for the first element, 8 more on reaching 16, then 16 on
            // reaching 32.
            if (l.size() == l.capacity()) {
                const std::size_t grown = l.empty() ? 8 : 2 * l.size();
                charge(grown - l.size(), sizeof(Value));
                l.reserve(grown);
            }
            l.push_back(value(depth + 1));
            skipBlanks();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < s_.size() && s_[pos_] == ']') {
                ++pos_;
                return l;
            }
            fail("expected ',' or ']'");
        }
    }

    // Reads exactly four digits, most significant first, and returns 0 to 0xFFFF; "00e9" builds up
    // as 0, 0, 0xE, 0xE9. Surrogates are left to the caller to judge.
    unsigned hex4() {
        if (pos_ + 4 > s_.size()) fail("short \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else fail("bad \\u escape");
        }
        return v;
    }

    // Reads keys and text values alike, starting on the opening quote and ending past the closing
    // one. The result is a copy with escapes resolved, so it does not depend on the source text.
    std::string string() {
        ++pos_;  // opening quote
        std::string out;
        for (;;) {
            if (pos_ >= s_.size()) fail("unterminated string");
            char c = s_[pos_++];
            if (c == '"') return out;
            // Without the cast, bytes of 0x80 and above could count as negative and be refused as
            // control characters.
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) fail("unterminated escape");
            char e = s_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = hex4();
                    if (cp >= 0xD800 && cp < 0xDC00) {
                        if (!consume("\\u")) fail("lone surrogate");
                        std::uint32_t lo = hex4();
                        if (lo < 0xDC00 || lo >= 0xE000) fail("bad surrogate pair");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (cp >= 0xDC00 && cp < 0xE000) {
                        fail("lone surrogate");
                    }
                    utf8::append(out, cp);
                    break;
                }
                default: fail("bad escape");
            }
        }
    }

    // First finds the extent of the number by its grammar, then converts that slice. value() calls
    // it only on "-" or a digit, so the first character exists.
    Value number() {
        std::size_t start = pos_;
        if (s_[pos_] == '-') ++pos_;
        // Returns how many digits it passed; zero is an error at each use, which refuses "-", "1."
        // and "1e+".
        auto digits = [&] {
            std::size_t d = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            return pos_ - d;
        };
        if (digits() == 0) fail("bad number");
        bool isDouble = false;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            isDouble = true;
            if (digits() == 0) fail("bad number");
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            isDouble = true;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (digits() == 0) fail("bad number");
        }
        std::string_view text = s_.substr(start, pos_ - start);
        if (!isDouble) {
            std::int64_t i = 0;
            auto res = std::from_chars(text.data(), text.data() + text.size(), i);
            // An integer beyond 64 bits fails here and falls through to the double conversion:
            // 9223372036854775807 stays an integer, 9223372036854775808 becomes a double.
            if (res.ec == std::errc() && res.ptr == text.data() + text.size()) return Value(static_cast<long long>(i));
        }
        auto d = parseDouble(text);
        if (!d) fail("bad number");
        return Value(*d);
    }
};

}  // namespace

std::string jsonNumber(double value) {
    // JSON has no number for NaN or the infinities. Reading the output back therefore yields null
    // or a text in their place, not a double.
    if (std::isnan(value)) return "null";
    if (std::isinf(value)) return value > 0 ? "\"inf\"" : "\"-inf\"";
    return formatShortest(value);
}

std::string toJson(const Value& value, int indent) {
    Writer w(indent);
    w.value(value, 0);
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // text would be copied.
    return std::move(w.out);
}

Value parseJson(std::string_view text) { return Parser(text).document(); }

}  // namespace brovik
