// SPDX-License-Identifier: GPL-3.0-or-later
// CBOR decoding of value trees (RFC 8949): numeric arrays come as RFC 8746
// multi-dimensional arrays (tag 40) over float64 typed arrays (tag 86 little
// endian, tag 82 big endian) or over plain lists of numbers; the
// self-describe tag 55799 is accepted in front of any item.
//
// The input is outside data, so the decoder bounds what it builds: time is
// linear in the input (map keys are checked for duplicates through a hash
// index), a count is refused when the remaining bytes cannot hold that many
// items, and the memory of the decoded structure (every block the allocator
// hands out, with its header) is charged against a budget of a small multiple
// of the input's size, checked before anything grows, so that a file of fifty
// million one-byte nulls or of millions of empty maps is refused at once
// instead of growing to gigabytes.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "project/CborDecoder.h"
#include "project/ProjectFileError.h"
#include "text/Utf8.h"
#include "model/MapBuilder.h"

namespace brovik {

namespace {

constexpr std::uint64_t kTagMultiDim = 40;
constexpr std::uint64_t kTagFloat64BE = 82;
constexpr std::uint64_t kTagFloat64LE = 86;
constexpr std::uint64_t kTagSelfDescribe = 55799;
constexpr int kMaxDepth = 64;
// The decoded structure may take this many times the input's size. A real
// project is mostly float64 arrays, which cost their bytes, and small maps of
// settings beside them: 1.1 to 1.7 times the file (an imported family, a
// processed run), under 3 for lines of very few points. A hostile file of
// small items costs far more per byte (an empty map in a list is one byte and
// a 40-byte value) and is refused once it has used the budget, so that
// reading a large one takes about four times its size, the file included.
constexpr std::size_t kBytesPerInputByte = 3;
// The budget of a small file: maps of settings cost four to eight times
// their bytes, and a small project may be mostly such maps.
constexpr std::size_t kSmallFileAllowance = std::size_t{32} << 20;

constexpr std::size_t budgetFor(std::size_t inputBytes) {
    return std::max(kBytesPerInputByte * inputBytes, kSmallFileAllowance);
}
// The duplicate-key index of a large map, while the map is read: up to four
// slots of a hash and an entry number per entry, six while it grows (the old
// slots beside the new).
constexpr std::size_t kIndexCostPerEntry = 4 * (sizeof(std::uint64_t) + sizeof(std::size_t));
constexpr std::size_t kGrowingIndexCostPerEntry = 6 * (sizeof(std::uint64_t) + sizeof(std::size_t));

// What the allocator takes for a block of n bytes: a header, rounded up to 16
// bytes, 32 at least.
constexpr std::size_t heapBlock(std::size_t n) {
    return n == 0 ? 0 : std::max<std::size_t>(32, (n + 8 + 15) & ~std::size_t{15});
}
// A text or key longer than the string's own 15 bytes has a block of its own.
std::size_t textCost(std::size_t capacity) { return capacity > 15 ? heapBlock(capacity + 1) : 0; }
// An array's box and its shape, beside its elements' block.
constexpr std::size_t kArrayCost = heapBlock(sizeof(NumArray)) + heapBlock(3 * sizeof(std::size_t));

class Decoder {
public:
    explicit Decoder(std::string_view bytes) : s_(bytes), budget_(budgetFor(bytes.size())) {}

    Value document() {
        Value v = value(0);
        if (pos_ != s_.size()) malformed("trailing bytes after the CBOR item");
        return v;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    std::size_t budget_;
    std::size_t grown_ = 0;

    struct Head {
        unsigned major;
        unsigned info;
        std::uint64_t arg;
        bool indefinite;
    };

    [[noreturn]] void truncated() const {
        throw ProjectFileError("truncated at byte " + std::to_string(s_.size()));
    }
    [[noreturn]] void malformed(const std::string& what) const {
        throw ProjectFileError("not a Brovik project (" + what + " at byte " + std::to_string(pos_) + ")");
    }

    [[noreturn]] void overBudget() const { malformed("more elements than the file's size allows"); }

    // Charges memory of the decoded structure against the budget.
    void charge(std::size_t bytes) {
        if (bytes > budget_) overBudget();
        budget_ -= bytes;
    }
    // Charges one block of count items.
    void chargeBlock(std::uint64_t count, std::size_t bytesEach) {
        if (count > budget_ / bytesEach) overBudget();
        charge(heapBlock(static_cast<std::size_t>(count) * bytesEach));
    }

    // Indefinite-length items announce no count, so their growth is held to
    // the bytes read so far: a long run of one-byte items is refused after a
    // few megabytes, not after a multiple of the whole file.
    void chargeGrowth(std::size_t bytes) {
        charge(bytes);
        grown_ += bytes;
        if (grown_ > budgetFor(pos_)) overBudget();
    }

    std::uint8_t byte() {
        if (pos_ >= s_.size()) truncated();
        return static_cast<std::uint8_t>(s_[pos_++]);
    }

    std::uint64_t big(int bytes) {
        if (s_.size() - pos_ < static_cast<std::size_t>(bytes)) truncated();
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
        else if (!(h.major == 7 && h.info == 31)) malformed("malformed CBOR head");
        return h;
    }

    // A count of items that each take at least minBytesEach cannot exceed
    // what is left: such a count means the file was cut short.
    std::size_t checkedCount(std::uint64_t n, std::size_t minBytesEach) {
        if (n > (s_.size() - pos_) / minBytesEach) truncated();
        return static_cast<std::size_t>(n);
    }

    bool atBreak() {
        if (pos_ >= s_.size()) truncated();
        if (static_cast<std::uint8_t>(s_[pos_]) == 0xFF) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Text and byte strings are copies of input bytes; a long one is charged
    // its block.
    std::string bytesOrText(const Head& h, unsigned major) {
        if (!h.indefinite) {
            std::size_t n = checkedCount(h.arg, 1);
            charge(textCost(n));
            std::string out(s_.substr(pos_, n));
            pos_ += n;
            return out;
        }
        std::string out;
        while (!atBreak()) {
            Head c = head();
            if (c.major != major || c.indefinite) malformed("malformed CBOR string chunk");
            std::string chunk = bytesOrText(c, major);
            budget_ += textCost(chunk.size());
            const std::size_t was = out.capacity();
            out += chunk;
            if (out.capacity() != was) chargeGrowth(textCost(out.capacity()));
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
        if (depth > kMaxDepth) malformed("CBOR nesting too deep");
        Head h = head();
        switch (h.major) {
            case 0:
                if (h.arg > static_cast<std::uint64_t>(INT64_MAX)) malformed("integer out of range");
                return Value(static_cast<long long>(h.arg));
            case 1:
                if (h.arg > static_cast<std::uint64_t>(INT64_MAX)) malformed("integer out of range");
                return Value(static_cast<long long>(-1 - static_cast<std::int64_t>(h.arg)));
            case 2: malformed("unexpected byte string");
            case 3: {
                // A text string must be UTF-8 (RFC 8949 3.1); a name that is
                // not would be shown and written back garbled.
                std::string text = bytesOrText(h, 3);
                if (!utf8::isValid(text)) malformed("a text is not UTF-8");
                return Value(std::move(text));
            }
            case 4: return list(h, depth);
            case 5: return map(h, depth);
            case 6:
                if (h.arg == kTagSelfDescribe) return value(depth + 1);
                if (h.arg == kTagMultiDim) return multiDim(depth);
                if (h.arg == kTagFloat64LE || h.arg == kTagFloat64BE) {
                    charge(kArrayCost);
                    return NumArray::vector(typedArray(h.arg));
                }
                malformed("unsupported CBOR tag " + std::to_string(h.arg));
            default:
                switch (h.info) {
                    case 20: return Value(false);
                    case 21: return Value(true);
                    case 22: return Value();
                    case 25: return Value(halfToDouble(static_cast<std::uint16_t>(h.arg)));
                    case 26: return Value(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(h.arg))));
                    case 27: return Value(std::bit_cast<double>(h.arg));
                    default: malformed("unsupported CBOR simple value");
                }
        }
    }

    Value list(const Head& h, int depth) {
        List l;
        if (!h.indefinite) {
            std::size_t n = checkedCount(h.arg, 1);
            chargeBlock(n, sizeof(Value));
            l.reserve(n);
            for (std::size_t i = 0; i < n; ++i) l.push_back(value(depth + 1));
            return l;
        }
        // Growth is charged before it happens, so the budget holds the peak.
        while (!atBreak()) {
            if (l.size() == l.capacity()) {
                // The old block stays charged: it is alive while the new one fills.
                std::size_t grown = l.empty() ? 8 : 2 * l.size();
                chargeGrowth(heapBlock(grown * sizeof(Value)));
                l.reserve(grown);
            }
            l.push_back(value(depth + 1));
        }
        return l;
    }

    Value map(const Head& h, int depth) {
        MapBuilder m;
        auto entry = [&] {
            Value key = value(depth + 1);
            if (!key.isText()) malformed("map key is not a text");
            std::string name = std::move(key.asText());
            if (!m.add(name, value(depth + 1))) malformed("duplicate map key \"" + name + "\"");
        };
        std::size_t index = 0;  // what the index was charged, given back when it is dropped
        if (!h.indefinite) {
            std::size_t n = checkedCount(h.arg, 2);
            chargeBlock(n, sizeof(MapEntry));
            if (n > 8) {
                index = heapBlock(n * kIndexCostPerEntry);
                charge(index);
            }
            m.reserve(n);
            for (std::size_t i = 0; i < n; ++i) entry();
        } else {
            while (!atBreak()) {
                // The entries' block grows by doubling, the old one alive
                // while the new one fills.
                chargeGrowth(3 * sizeof(MapEntry) + kGrowingIndexCostPerEntry);
                entry();
            }
        }
        budget_ += index;
        return m.take();
    }

    // The bytes of a float64 typed array as doubles; the bytes come from the
    // input, so the array costs no more than its part of the file.
    std::vector<double> typedArray(std::uint64_t tag) {
        Head h = head();
        if (h.major != 2) malformed("typed array is not a byte string");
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
        if (bytes.size() % 8 != 0) malformed("float64 typed array of odd length");
        // Appended value by value into reserved space: no zero-filled array
        // written twice.
        const std::size_t count = bytes.size() / 8;
        charge(heapBlock(bytes.size()));
        std::vector<double> out;
        out.reserve(count);
        const bool swap = (std::endian::native == std::endian::little) != (tag == kTagFloat64LE);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t u;
            std::memcpy(&u, bytes.data() + 8 * i, 8);
            out.push_back(std::bit_cast<double>(swap ? __builtin_bswap64(u) : u));
        }
        return out;
    }

    // A plain list of numbers read straight into doubles (8 bytes each, not a
    // whole value per element).
    std::vector<double> numberList(int depth) {
        Head h = head();
        if (h.major != 4) malformed("array elements are not a list");
        std::vector<double> out;
        auto element = [&] {
            Value e = value(depth + 1);
            if (!e.isNumber()) malformed("array element is not a number");
            out.push_back(e.toDouble());
        };
        if (!h.indefinite) {
            std::size_t n = checkedCount(h.arg, 1);
            chargeBlock(n, sizeof(double));
            out.reserve(n);
            for (std::size_t i = 0; i < n; ++i) element();
        } else {
            while (!atBreak()) {
                chargeGrowth(3 * sizeof(double));
                element();
            }
        }
        return out;
    }

    // [dims, elements]: elements a float64 typed array or a plain array of numbers.
    Value multiDim(int depth) {
        charge(kArrayCost);
        Head outer = head();
        if (outer.major != 4 || outer.indefinite || outer.arg != 2) malformed("tag 40 needs [dimensions, elements]");
        Value dims = value(depth + 1);
        if (!dims.isList() || dims.asList().empty() || dims.asList().size() > 3) malformed("array rank must be 1 to 3");
        std::vector<std::size_t> shape;
        std::uint64_t total = 1;
        for (const auto& d : dims.asList()) {
            if (!d.isInt() || d.asInt() < 0) malformed("array dimension is not a count");
            auto n = static_cast<std::uint64_t>(d.asInt());
            if (n != 0 && total > (std::uint64_t{1} << 40) / n) malformed("array too large");
            total *= n;
            shape.push_back(static_cast<std::size_t>(n));
        }
        std::vector<double> data;
        if (pos_ < s_.size() && static_cast<std::uint8_t>(s_[pos_]) >> 5 == 6) {
            Head tag = head();
            if (tag.arg != kTagFloat64LE && tag.arg != kTagFloat64BE) malformed("unsupported typed array");
            data = typedArray(tag.arg);
        } else {
            data = numberList(depth);
        }
        if (data.size() != total) malformed("array shape does not match its elements");
        return NumArray(std::move(shape), std::move(data));
    }
};

}  // namespace

Value decodeCbor(std::string_view bytes) { return Decoder(bytes).document(); }

}  // namespace brovik
