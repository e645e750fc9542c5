// The run deflater read back by zlib: the bytes as written and the stream's
// checksum right (zlib checks it).
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "formats/RunDeflate.h"

namespace {

using Bytes = std::vector<unsigned char>;

// What zlib inflates back from a stream.
Bytes inflated(const std::string& stream, std::size_t total) {
    Bytes back(total + 1);
    uLongf size = back.size();
    const int status = uncompress(back.data(), &size, reinterpret_cast<const Bytef*>(stream.data()), stream.size());
    EXPECT_EQ(status, Z_OK);
    back.resize(status == Z_OK ? size : 0);
    return back;
}

// Deflates the pieces one write each; returns what zlib inflates back.
Bytes roundTrip(const std::vector<Bytes>& pieces, std::size_t total) {
    std::string stream;
    brovik::RunDeflater deflater(stream);
    for (const Bytes& piece : pieces) deflater.write(piece.data(), piece.size());
    deflater.finish();
    return inflated(stream, total);
}

void expectRoundTrip(const std::string& name, const std::vector<Bytes>& pieces) {
    Bytes whole;
    for (const Bytes& p : pieces) whole.insert(whole.end(), p.begin(), p.end());
    EXPECT_EQ(roundTrip(pieces, whole.size()), whole) << name;
}

TEST(RunDeflate, BytesComeBackAsWritten) {
    std::mt19937 rng(11);
    Bytes noise(200000);
    for (auto& b : noise) b = static_cast<unsigned char>(rng());
    // Runs of every length around the longest match (258) and its remainders.
    Bytes runs;
    for (int length = 1; length <= 520; ++length)
        runs.insert(runs.end(), length, static_cast<unsigned char>(length % 3 ? 0 : 7 + length % 5));
    // Sparse bytes in zeros, as filtered plot rows are; many blocks of symbols.
    Bytes sparse(3000000, 0);
    for (std::size_t i = 0; i < sparse.size(); i += 1 + rng() % 40) sparse[i] = static_cast<unsigned char>(1 + rng() % 255);
    // Literals counted like the Fibonacci numbers, in one block and never
    // two alike in a row (the most frequent on every other byte first): their
    // Huffman tree is deeper than the format's 15 bits.
    Bytes grouped;
    for (int symbol = 18, a = 6765, b = 4181; symbol >= 0; --symbol, std::swap(a, b), b -= a)
        grouped.insert(grouped.end(), a, static_cast<unsigned char>(2 * symbol + 1));
    Bytes skewed(grouped.size());
    for (std::size_t i = 0, at = 0; i < grouped.size(); ++i, at += 2) skewed[at < skewed.size() ? at : (at = 1)] = grouped[i];
    const std::vector<std::pair<std::string, std::vector<Bytes>>> cases = {
        {"nothing", {}},
        {"one byte", {{0}}},
        {"one other byte", {{200}}},
        {"a run split over writes", {Bytes(100, 0), Bytes(1000, 0), {}, Bytes(5, 0), {9, 9, 9}}},
        {"a long run", {Bytes(1 << 20, 0)}},
        {"noise", {noise}},
        {"runs", {runs}},
        {"sparse", {Bytes(sparse.begin(), sparse.begin() + 1234567), Bytes(sparse.begin() + 1234567, sparse.end())}},
        {"skewed", {skewed}},
    };
    for (const auto& [name, pieces] : cases) expectRoundTrip(name, pieces);
}

// Runs handed over as runs (as the PNG writer does) join those before them.
TEST(RunDeflate, RunsComeBackAsWritten) {
    const std::vector<std::pair<unsigned char, std::size_t>> runs = {
        {2, 1}, {0, 100000}, {0, 0}, {5, 1}, {5, 300}, {0, 2}, {7, 1}, {7, 1}, {7, 1}, {0, 259}, {2, 1}};
    std::string stream;
    brovik::RunDeflater deflater(stream);
    Bytes expected;
    for (const auto& [byte, count] : runs) {
        deflater.writeRun(byte, count);
        expected.insert(expected.end(), count, byte);
    }
    deflater.finish();
    EXPECT_EQ(inflated(stream, expected.size()), expected);
}

}  // namespace
