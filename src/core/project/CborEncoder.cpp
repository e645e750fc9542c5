// SPDX-License-Identifier: GPL-3.0-or-later
// CBOR encoding of value trees (RFC 8949), with numeric arrays as RFC 8746
// multi-dimensional arrays (tag 40) over little-endian float64 typed arrays
// (tag 86).

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "project/CborEncoder.h"
#include "project/ProjectFileError.h"

namespace brovik {

namespace {

constexpr std::uint64_t kTagMultiDim = 40;
constexpr std::uint64_t kTagFloat64LE = 86;

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

class Encoder {
public:
    std::string out;
    // When set, the arrays' bytes are not copied into out: each array is
    // noted here (where in out its bytes belong, and the bytes) instead.
    std::vector<std::pair<std::size_t, std::string_view>>* external = nullptr;
    // A map coded by its maker as it is made (encodeCborStreamed).
    const StreamedMap* streamed = nullptr;
    EntrySink* streamSink = nullptr;

    void head(unsigned major, std::uint64_t n) {
        std::uint8_t m = static_cast<std::uint8_t>(major << 5);
        if (n < 24) {
            out += static_cast<char>(m | n);
        } else if (n <= 0xFF) {
            out += static_cast<char>(m | 24);
            out += static_cast<char>(n);
        } else if (n <= 0xFFFF) {
            out += static_cast<char>(m | 25);
            putBig(n, 2);
        } else if (n <= 0xFFFFFFFFull) {
            out += static_cast<char>(m | 26);
            putBig(n, 4);
        } else {
            out += static_cast<char>(m | 27);
            putBig(n, 8);
        }
    }

    void value(const Value& v) {
        switch (v.kind()) {
            case Kind::Null: out += static_cast<char>(0xF6); break;
            case Kind::Bool: out += static_cast<char>(v.asBool() ? 0xF5 : 0xF4); break;
            case Kind::Int: {
                std::int64_t i = v.asInt();
                if (i >= 0) head(0, static_cast<std::uint64_t>(i));
                else head(1, static_cast<std::uint64_t>(-(i + 1)));
                break;
            }
            case Kind::Double: {
                out += static_cast<char>(0xFB);
                putBig(std::bit_cast<std::uint64_t>(v.asDouble()), 8);
                break;
            }
            case Kind::Text: {
                const std::string& s = v.asText();
                head(3, s.size());
                out += s;
                break;
            }
            case Kind::List: {
                const List& l = v.asList();
                head(4, l.size());
                for (const auto& e : l) value(e);
                break;
            }
            case Kind::Map: {
                if (streamed && &v == streamed->node) {
                    head(5, streamed->count);
                    streamed->fill(*streamSink);
                    break;
                }
                const Map& m = v.asMap();
                head(5, m.size());
                for (const auto& e : m) {
                    head(3, e.key.size());
                    out += e.key;
                    value(e.value);
                }
                break;
            }
            case Kind::Array: array(v.asArray()); break;
        }
    }

private:
    void putBig(std::uint64_t n, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
    }

    void array(const NumArray& a) {
        head(6, kTagMultiDim);
        head(4, 2);
        head(4, a.rank());
        for (std::size_t d : a.shape()) head(0, d);
        head(6, kTagFloat64LE);
        std::size_t bytes = a.size() * sizeof(double);
        head(2, bytes);
        if (bytes == 0) return;
        if (external && std::endian::native == std::endian::little) {
            external->emplace_back(out.size(),
                                   std::string_view(reinterpret_cast<const char*>(a.data().data()), bytes));
            return;
        }
        // Appended straight from the array: the buffer is reserved, so no
        // bytes are written twice (a resize would zero them first).
        if constexpr (std::endian::native == std::endian::little) {
            out.append(reinterpret_cast<const char*>(a.data().data()), bytes);
        } else {
            for (std::size_t i = 0; i < a.size(); ++i) {
                const std::uint64_t u = __builtin_bswap64(std::bit_cast<std::uint64_t>(a.data()[i]));
                char le[8];
                std::memcpy(le, &u, 8);
                out.append(le, 8);
            }
        }
    }
};

}  // namespace

namespace {
// Bytes the numeric arrays will take, so the output grows only once.
std::size_t arrayBytes(const Value& v) {
    switch (v.kind()) {
        case Kind::Array: return v.asArray().size() * sizeof(double) + 32;
        case Kind::List: {
            std::size_t n = 0;
            for (const auto& e : v.asList()) n += arrayBytes(e);
            return n;
        }
        case Kind::Map: {
            std::size_t n = 0;
            for (const auto& e : v.asMap()) n += arrayBytes(e.value) + e.key.size() + 9;
            return n;
        }
        default: return 9;
    }
}
}  // namespace

std::string encodeCbor(const Value& value) {
    Encoder e;
    e.out.reserve(arrayBytes(value) + 4096);
    e.value(value);
    return std::move(e.out);
}

std::string encodeProjectFile(const Value& root) {
    Encoder e;
    e.out.reserve(arrayBytes(root) + 4096);
    e.out += kSelfDescribeCbor;
    e.value(root);
    return std::move(e.out);
}

CborPieces encodeCborPieces(const Value& value) {
    CborPieces p;
    Encoder e;
    e.external = &p.arrays_;
    e.value(value);
    p.heads_ = std::move(e.out);
    return p;
}

namespace {

// The heads with each array's bytes put in at its place.
std::vector<std::string_view> spliced(std::string_view heads,
                                      const std::vector<std::pair<std::size_t, std::string_view>>& arrays) {
    std::vector<std::string_view> out;
    out.reserve(2 * arrays.size() + 1);
    std::size_t from = 0;
    for (const auto& [at, bytes] : arrays) {
        if (at > from) out.push_back(heads.substr(from, at - from));
        out.push_back(bytes);
        from = at;
    }
    if (heads.size() > from) out.push_back(heads.substr(from));
    return out;
}

// Hands the coding to `write` entry by entry while the streamed map is made,
// so each entry's arrays are written before its maker drops them; counts
// the entries against the ones announced.
class StreamWriter final : public EntrySink {
public:
    StreamWriter(Encoder& e, std::vector<std::pair<std::size_t, std::string_view>>& arrays, const PieceWriter& write)
        : e_(e), arrays_(arrays), write_(write) {}

    void entry(std::string_view key, const Value& value) override {
        take();
        key_(key);
        e_.value(value);
        flush();
    }

    void beginMap(std::string_view key, std::size_t count) override {
        take();
        key_(key);
        e_.head(5, count);
        if (count > 0) open_.push_back(count);
    }

    void start(std::size_t count) {
        if (count > 0) open_.push_back(count);
    }
    bool complete() const { return open_.empty(); }

    // Everything coded so far goes out: heads, and the arrays' bytes between them.
    void flush() {
        const std::vector<std::string_view> pieces = spliced(e_.out, arrays_);
        if (!pieces.empty()) write_(pieces);
        e_.out.clear();
        arrays_.clear();
    }

private:
    void take() {
        if (open_.empty()) throw ProjectFileError("a streamed map got more entries than it announced");
        if (--open_.back() == 0) open_.pop_back();
    }
    void key_(std::string_view key) {
        e_.head(3, key.size());
        e_.out += key;
    }

    Encoder& e_;
    std::vector<std::pair<std::size_t, std::string_view>>& arrays_;
    const PieceWriter& write_;
    std::vector<std::size_t> open_;  // entries still due in each open map, innermost last
};

}  // namespace

void encodeCborStreamed(const Value& value, const StreamedMap& streamed, const PieceWriter& write) {
    Encoder e;
    std::vector<std::pair<std::size_t, std::string_view>> arrays;
    e.external = &arrays;
    StreamWriter sink(e, arrays, write);
    bool reached = false;
    const StreamedMap checked{streamed.node, streamed.count, [&](EntrySink& out) {
                                  reached = true;
                                  sink.flush();
                                  sink.start(streamed.count);
                                  streamed.fill(out);
                                  if (!sink.complete())
                                      throw ProjectFileError("a streamed map got fewer entries than it announced");
                              }};
    e.streamed = &checked;
    e.streamSink = &sink;
    e.value(value);
    if (!reached) throw ProjectFileError("the streamed map is not part of the tree");
    sink.flush();
}

std::vector<std::string_view> CborPieces::pieces() const& { return spliced(heads_, arrays_); }

}  // namespace brovik
