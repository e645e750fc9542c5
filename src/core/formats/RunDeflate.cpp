#include "formats/RunDeflate.h"

#include <algorithm>
#include <array>

namespace brovik {
namespace {

constexpr std::uint32_t kAdlerModulus = 65521;
constexpr std::size_t kBlockTokens = std::size_t(1) << 15;  // a block's symbols share one set of codes
constexpr int kLitLenSymbols = 286;
constexpr int kEndOfBlock = 256;
constexpr int kMaxRun = 258;

// Length symbols 257-284 of the format: the first length of each and its
// extra bits (285 is 258 exactly).
struct LengthCode {
    std::uint16_t symbol;
    std::uint8_t extraBits;
    std::uint16_t extra;
};

std::array<LengthCode, kMaxRun - 2> makeLengthCodes() {
    std::array<LengthCode, kMaxRun - 2> codes{};
    int length = 3;
    for (int symbol = 257; symbol < 285; ++symbol) {
        const int extraBits = symbol < 265 ? 0 : (symbol - 261) / 4;
        for (int e = 0; e < (1 << extraBits); ++e, ++length)
            codes[length - 3] = {std::uint16_t(symbol), std::uint8_t(extraBits), std::uint16_t(e)};
    }
    codes[kMaxRun - 3] = {285, 0, 0};
    return codes;
}

const std::array<LengthCode, kMaxRun - 2> kLengthCodes = makeLengthCodes();

// Huffman code lengths of at most limit bits for the counts (zero for an
// unused symbol). A tree too deep is built again from flatter counts, which
// costs a little compression and only happens for very skewed counts.
std::vector<std::uint8_t> codeLengths(std::vector<std::uint32_t> counts, int limit) {
    std::vector<std::uint8_t> lengths(counts.size(), 0);
    for (;;) {
        std::vector<int> symbols;
        for (std::size_t s = 0; s < counts.size(); ++s)
            if (counts[s]) symbols.push_back(int(s));
        std::stable_sort(symbols.begin(), symbols.end(), [&](int a, int b) { return counts[a] < counts[b]; });
        const std::size_t leaves = symbols.size();
        if (leaves == 1) {
            lengths[symbols[0]] = 1;
            return lengths;
        }
        // Leaves in rising weight, then the inner nodes in the order they are
        // made (also rising): the two lightest are always at one of the fronts.
        std::vector<std::uint64_t> weight(2 * leaves - 1);
        std::vector<std::size_t> parent(2 * leaves - 1);
        for (std::size_t i = 0; i < leaves; ++i) weight[i] = counts[symbols[i]];
        std::size_t leaf = 0, inner = leaves;
        for (std::size_t node = leaves; node < weight.size(); ++node) {
            // Of the inner nodes only those made so far (below node) can be taken.
            const auto take = [&] {
                if (leaf < leaves && (inner == node || weight[leaf] <= weight[inner])) return leaf++;
                return inner++;
            };
            const std::size_t a = take(), b = take();
            weight[node] = weight[a] + weight[b];
            parent[a] = parent[b] = node;
        }
        std::vector<int> depth(weight.size(), 0);
        int deepest = 0;
        for (std::size_t i = weight.size() - 1; i-- > 0;) {
            depth[i] = depth[parent[i]] + 1;
            if (i < leaves) deepest = std::max(deepest, depth[i]);
        }
        if (deepest <= limit) {
            for (std::size_t i = 0; i < leaves; ++i) lengths[symbols[i]] = std::uint8_t(depth[i]);
            return lengths;
        }
        for (auto& c : counts)
            if (c) c = (c >> 1) | 1;
    }
}

// Canonical codes for the lengths, bit-reversed: the format sends Huffman
// codes from their top bit, into a stream filled from the bottom.
std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t>& lengths) {
    std::array<int, 16> perLength{};
    for (auto l : lengths) ++perLength[l];
    perLength[0] = 0;
    std::array<int, 16> next{};
    int code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + perLength[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        const int l = lengths[s];
        if (!l) continue;
        int c = next[l]++, reversed = 0;
        for (int i = 0; i < l; ++i, c >>= 1) reversed = (reversed << 1) | (c & 1);
        codes[s] = std::uint16_t(reversed);
    }
    return codes;
}

// At least two symbols in use, so every code is a complete one.
void useTwo(std::vector<std::uint32_t>& counts) {
    int used = 0;
    for (auto c : counts) used += c != 0;
    for (std::size_t s = 0; used < 2 && s < counts.size(); ++s)
        if (!counts[s]) {
            counts[s] = 1;
            ++used;
        }
}

// n mod 65521 of n (n + 1) / 2 without overflow.
std::uint64_t triangleMod(std::uint64_t n) {
    return n % 2 == 0 ? (n / 2 % kAdlerModulus) * ((n + 1) % kAdlerModulus) % kAdlerModulus
                      : (n % kAdlerModulus) * ((n + 1) / 2 % kAdlerModulus) % kAdlerModulus;
}

}  // namespace

RunDeflater::RunDeflater(std::string& out) : out_(out), litlenCount_(kLitLenSymbols, 0) {
    tokens_.reserve(kBlockTokens);
    out_.append("\x78\x01", 2);  // deflate, 32 KiB window, no dictionary
}

void RunDeflater::write(const unsigned char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) writeRun(data[i], 1);  // equal bytes join into one run
}

void RunDeflater::writeRun(unsigned char byte, std::size_t count) {
    if (!count) return;
    if (runCount_ && byte == runByte_) {
        runCount_ += count;
        return;
    }
    if (runCount_) addRun(runByte_, runCount_);
    runByte_ = byte;
    runCount_ = count;
}

void RunDeflater::addRun(unsigned char byte, std::size_t count) {
    if (count == 1 && previous_ != byte) {  // the usual byte that is no run
        adlerA_ += byte;
        if (adlerA_ >= kAdlerModulus) adlerA_ -= kAdlerModulus;
        adlerB_ += adlerA_;
        if (adlerB_ >= kAdlerModulus) adlerB_ -= kAdlerModulus;
        addLiteral(byte);
        previous_ = byte;
        return;
    }
    // The checksum of count equal bytes at once.
    const std::uint64_t n = count % kAdlerModulus;
    adlerB_ = std::uint32_t((adlerB_ + n * adlerA_ + triangleMod(count) * byte) % kAdlerModulus);
    adlerA_ = std::uint32_t((adlerA_ + n * byte) % kAdlerModulus);
    if (previous_ != byte) {
        addLiteral(byte);
        previous_ = byte;
        --count;
    }
    for (; count >= 3; count -= std::min<std::size_t>(count, kMaxRun)) addMatch(std::min<std::size_t>(count, kMaxRun));
    for (; count; --count) addLiteral(byte);
}

void RunDeflater::addLiteral(unsigned char byte) {
    tokens_.push_back(byte);
    ++litlenCount_[byte];
    if (tokens_.size() == kBlockTokens) flushBlock(false);
}

void RunDeflater::addMatch(std::size_t length) {
    tokens_.push_back(std::uint16_t(256 + length - 3));
    ++litlenCount_[kLengthCodes[length - 3].symbol];
    if (tokens_.size() == kBlockTokens) flushBlock(false);
}

void RunDeflater::putBits(std::uint32_t value, int count) {
    bits_ |= std::uint64_t(value) << bitCount_;
    bitCount_ += count;
    if (bitCount_ >= 32) {
        const char bytes[4] = {char(bits_), char(bits_ >> 8), char(bits_ >> 16), char(bits_ >> 24)};
        out_.append(bytes, 4);
        bits_ >>= 32;
        bitCount_ -= 32;
    }
}

void RunDeflater::flushBlock(bool last) {
    litlenCount_[kEndOfBlock] = 1;
    useTwo(litlenCount_);
    const auto litlenLengths = codeLengths(litlenCount_, 15);
    const auto litlenCodes = canonicalCodes(litlenLengths);
    int litlenUsed = kLitLenSymbols;
    while (litlenUsed > 257 && !litlenLengths[litlenUsed - 1]) --litlenUsed;
    // Every match is one byte back (distance code 0); codes 0 and 1 of one
    // bit each make the distance code complete.
    std::vector<std::uint8_t> lengths(litlenLengths.begin(), litlenLengths.begin() + litlenUsed);
    lengths.push_back(1);
    lengths.push_back(1);

    // The code lengths themselves, run-length coded with symbols 16 (repeat
    // the last 3-6 times), 17 (3-10 zeros) and 18 (11-138 zeros).
    struct LengthToken {
        std::uint8_t symbol, extra;
    };
    std::vector<LengthToken> lengthTokens;
    std::vector<std::uint32_t> lengthCount(19, 0);
    const auto emit = [&](int symbol, int extra) {
        lengthTokens.push_back({std::uint8_t(symbol), std::uint8_t(extra)});
        ++lengthCount[symbol];
    };
    for (std::size_t i = 0; i < lengths.size();) {
        const std::uint8_t l = lengths[i];
        std::size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == l) ++run;
        i += run;
        if (l == 0) {
            for (; run >= 11; run -= std::min<std::size_t>(run, 138)) emit(18, int(std::min<std::size_t>(run, 138) - 11));
            if (run >= 3) {
                emit(17, int(run - 3));
                run = 0;
            }
        } else {
            emit(l, 0);
            --run;
            for (; run >= 3; run -= std::min<std::size_t>(run, 6)) emit(16, int(std::min<std::size_t>(run, 6) - 3));
        }
        for (; run; --run) emit(l, 0);
    }
    useTwo(lengthCount);
    const auto lengthLengths = codeLengths(lengthCount, 7);
    const auto lengthCodes = canonicalCodes(lengthLengths);
    static constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int orderUsed = 19;
    while (orderUsed > 4 && !lengthLengths[kOrder[orderUsed - 1]]) --orderUsed;

    putBits(last ? 1 : 0, 1);
    putBits(2, 2);  // dynamic Huffman codes
    putBits(std::uint32_t(litlenUsed - 257), 5);
    putBits(2 - 1, 5);
    putBits(std::uint32_t(orderUsed - 4), 4);
    for (int i = 0; i < orderUsed; ++i) putBits(lengthLengths[kOrder[i]], 3);
    for (const auto& t : lengthTokens) {
        putBits(lengthCodes[t.symbol], lengthLengths[t.symbol]);
        if (t.symbol == 16) putBits(t.extra, 2);
        else if (t.symbol == 17) putBits(t.extra, 3);
        else if (t.symbol == 18) putBits(t.extra, 7);
    }
    for (const std::uint16_t t : tokens_) {
        if (t < 256) {
            putBits(litlenCodes[t], litlenLengths[t]);
            continue;
        }
        const LengthCode& c = kLengthCodes[t - 256];
        putBits(litlenCodes[c.symbol], litlenLengths[c.symbol]);
        if (c.extraBits) putBits(c.extra, c.extraBits);
        putBits(0, 1);  // distance 1
    }
    putBits(litlenCodes[kEndOfBlock], litlenLengths[kEndOfBlock]);
    tokens_.clear();
    std::fill(litlenCount_.begin(), litlenCount_.end(), 0);
}

void RunDeflater::finish() {
    if (runCount_) addRun(runByte_, runCount_);
    runCount_ = 0;
    flushBlock(true);
    while (bitCount_ > 0) {
        out_.push_back(char(bits_));
        bits_ >>= 8;
        bitCount_ -= 8;
    }
    bits_ = 0;
    bitCount_ = 0;
    const std::uint32_t adler = adlerB_ << 16 | adlerA_;
    const char bytes[4] = {char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler)};
    out_.append(bytes, 4);
}

}  // namespace brovik
