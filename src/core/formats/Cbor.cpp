// CBOR coding of value trees (RFC 8949), with numeric arrays as RFC 8746
// multi-dimensional arrays (tag 40) over float64 typed arrays (tag 86 little
// endian; tag 82 big endian and plain number arrays are read too).

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "formats/ProjectFile.h"

namespace brovik {

namespace {

constexpr std::uint64_t kTagMultiDim = 40;
constexpr std::uint64_t kTagFloat64BE = 82;
constexpr std::uint64_t kTagFloat64LE = 86;
constexpr int kMaxDepth = 64;

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

class Encoder {
public:
    std::string out;
    // When set, the arrays' bytes are not copied into out: each array is
    // noted here (where in out its bytes belong, and the bytes) instead.
    std::vector<std::pair<std::size_t, std::string_view>>* external = nullptr;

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

class Decoder {
public:
    explicit Decoder(std::string_view bytes) : s_(bytes) {}

    Value document() {
        Value v = value(0);
        if (pos_ != s_.size()) fail("trailing bytes after the CBOR item");
        return v;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;

    struct Head {
        unsigned major;
        unsigned info;
        std::uint64_t arg;
        bool indefinite;
    };

    [[noreturn]] static void fail(const std::string& what) { throw ProjectFileError(what); }

    std::uint8_t byte() {
        if (pos_ >= s_.size()) fail("truncated CBOR data");
        return static_cast<std::uint8_t>(s_[pos_++]);
    }

    std::uint64_t big(int bytes) {
        if (s_.size() - pos_ < static_cast<std::size_t>(bytes)) fail("truncated CBOR data");
        std::uint64_t n = 0;
        for (int i = 0; i < bytes; ++i) n = (n << 8) | static_cast<std::uint8_t>(s_[pos_++]);
        return n;
    }

    Head head() {
        std::uint8_t b = byte();
        Head h{static_cast<unsigned>(b >> 5), static_cast<unsigned>(b & 31), 0, false};
        if (h.info < 24) h.arg = h.info;
        else if (h.info == 24) h.arg = big(1);
        else if (h.info == 25) h.arg = big(2);
        else if (h.info == 26) h.arg = big(4);
        else if (h.info == 27) h.arg = big(8);
        else if (h.info == 31 && (h.major >= 2 && h.major <= 5)) h.indefinite = true;
        else if (!(h.major == 7 && h.info == 31)) fail("malformed CBOR head");
        return h;
    }

    // A count of items that each take at least one byte cannot exceed what is left.
    std::size_t checkedCount(std::uint64_t n, std::size_t minBytesEach) {
        if (n > (s_.size() - pos_) / minBytesEach) fail("CBOR length beyond the end of the data");
        return static_cast<std::size_t>(n);
    }

    bool atBreak() {
        if (pos_ >= s_.size()) fail("truncated CBOR data");
        if (static_cast<std::uint8_t>(s_[pos_]) == 0xFF) {
            ++pos_;
            return true;
        }
        return false;
    }

    std::string bytesOrText(const Head& h, unsigned major) {
        if (!h.indefinite) {
            std::size_t n = checkedCount(h.arg, 1);
            std::string out(s_.substr(pos_, n));
            pos_ += n;
            return out;
        }
        std::string out;
        while (!atBreak()) {
            Head c = head();
            if (c.major != major || c.indefinite) fail("malformed CBOR string chunk");
            out += bytesOrText(c, major);
        }
        return out;
    }

    static double halfToDouble(std::uint16_t h) {
        int exp = (h >> 10) & 0x1F;
        int mant = h & 0x3FF;
        double v;
        if (exp == 0) v = std::ldexp(mant, -24);
        else if (exp != 31) v = std::ldexp(mant + 1024, exp - 25);
        else v = mant == 0 ? INFINITY : NAN;
        return (h & 0x8000) ? -v : v;
    }

    Value value(int depth) {
        if (depth > kMaxDepth) fail("CBOR nesting too deep");
        Head h = head();
        switch (h.major) {
            case 0:
                if (h.arg > static_cast<std::uint64_t>(INT64_MAX)) fail("integer out of range");
                return Value(static_cast<long long>(h.arg));
            case 1:
                if (h.arg > static_cast<std::uint64_t>(INT64_MAX)) fail("integer out of range");
                return Value(static_cast<long long>(-1 - static_cast<std::int64_t>(h.arg)));
            case 2: fail("unexpected byte string");
            case 3: return Value(bytesOrText(h, 3));
            case 4: {
                List l;
                if (h.indefinite) {
                    while (!atBreak()) l.push_back(value(depth + 1));
                } else {
                    std::size_t n = checkedCount(h.arg, 1);
                    l.reserve(n);
                    for (std::size_t i = 0; i < n; ++i) l.push_back(value(depth + 1));
                }
                return l;
            }
            case 5: {
                Map m;
                auto entry = [&] {
                    Value key = value(depth + 1);
                    if (!key.isText()) fail("map key is not a text");
                    if (m.contains(key.asText())) fail("duplicate map key \"" + key.asText() + "\"");
                    m.set(std::move(key.asText()), value(depth + 1));
                };
                if (h.indefinite) {
                    while (!atBreak()) entry();
                } else {
                    std::size_t n = checkedCount(h.arg, 2);
                    m.reserve(n);
                    for (std::size_t i = 0; i < n; ++i) entry();
                }
                return m;
            }
            case 6:
                if (h.arg == kTagMultiDim) return multiDim(depth);
                if (h.arg == kTagFloat64LE || h.arg == kTagFloat64BE) {
                    std::vector<double> d = typedArray(h.arg);
                    return NumArray::vector(std::move(d));
                }
                fail("unsupported CBOR tag " + std::to_string(h.arg));
            default:
                switch (h.info) {
                    case 20: return Value(false);
                    case 21: return Value(true);
                    case 22: return Value();
                    case 25: return Value(halfToDouble(static_cast<std::uint16_t>(h.arg)));
                    case 26: return Value(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(h.arg))));
                    case 27: return Value(std::bit_cast<double>(h.arg));
                    default: fail("unsupported CBOR simple value");
                }
        }
    }

    std::vector<double> typedArray(std::uint64_t tag) {
        Head h = head();
        if (h.major != 2) fail("typed array is not a byte string");
        // The common case reads straight from the input, without a copy of the bytes.
        std::string chunked;
        std::string_view bytes;
        if (h.indefinite) {
            chunked = bytesOrText(h, 2);
            bytes = chunked;
        } else {
            std::size_t n = checkedCount(h.arg, 1);
            bytes = s_.substr(pos_, n);
            pos_ += n;
        }
        if (bytes.size() % 8 != 0) fail("float64 typed array of odd length");
        std::vector<double> out(bytes.size() / 8);
        bool swap = (std::endian::native == std::endian::little) != (tag == kTagFloat64LE);
        if (!swap) {
            if (!out.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
            return out;
        }
        for (std::size_t i = 0; i < out.size(); ++i) {
            std::uint64_t u;
            std::memcpy(&u, bytes.data() + 8 * i, 8);
            out[i] = std::bit_cast<double>(__builtin_bswap64(u));
        }
        return out;
    }

    // [dims, elements]: elements a float64 typed array or a plain array of numbers.
    Value multiDim(int depth) {
        Head outer = head();
        if (outer.major != 4 || outer.indefinite || outer.arg != 2) fail("tag 40 needs [dimensions, elements]");
        Value dims = value(depth + 1);
        if (!dims.isList() || dims.asList().empty() || dims.asList().size() > 3)
            fail("array rank must be 1 to 3");
        std::vector<std::size_t> shape;
        std::uint64_t total = 1;
        for (const auto& d : dims.asList()) {
            if (!d.isInt() || d.asInt() < 0) fail("array dimension is not a count");
            auto n = static_cast<std::uint64_t>(d.asInt());
            if (n != 0 && total > (std::uint64_t{1} << 40) / n) fail("array too large");
            total *= n;
            shape.push_back(static_cast<std::size_t>(n));
        }
        std::vector<double> data;
        if (pos_ < s_.size() && static_cast<std::uint8_t>(s_[pos_]) >> 5 == 6) {
            Head tag = head();
            if (tag.arg != kTagFloat64LE && tag.arg != kTagFloat64BE) fail("unsupported typed array");
            data = typedArray(tag.arg);
        } else {
            Value elements = value(depth + 1);
            if (!elements.isList()) fail("array elements are not a list");
            for (const auto& e : elements.asList()) {
                if (!e.isNumber()) fail("array element is not a number");
                data.push_back(e.toDouble());
            }
        }
        if (data.size() != total) fail("array shape does not match its elements");
        return NumArray(std::move(shape), std::move(data));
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

CborPieces encodeCborPieces(const Value& value) {
    CborPieces p;
    Encoder e;
    e.external = &p.arrays_;
    e.value(value);
    p.heads_ = std::move(e.out);
    return p;
}

std::vector<std::string_view> CborPieces::pieces() const& {
    std::vector<std::string_view> out;
    out.reserve(2 * arrays_.size() + 1);
    const std::string_view heads(heads_);
    std::size_t from = 0;
    for (const auto& [at, bytes] : arrays_) {
        if (at > from) out.push_back(heads.substr(from, at - from));
        out.push_back(bytes);
        from = at;
    }
    if (heads.size() > from) out.push_back(heads.substr(from));
    return out;
}

Value decodeCbor(std::string_view bytes) { return Decoder(bytes).document(); }

}  // namespace brovik
