#pragma once
// A zlib stream (RFC 1950/1951) that looks for one kind of match only: a
// byte repeating the byte before it. Filtered rows of a plot are long runs of
// zeros with a few bytes where a line or a letter passes; the PNG writer
// hands those runs over whole (writeRun) and their checksum is taken in one
// step, so the time goes with the bytes that are not runs. Each block gets
// Huffman codes of its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brovik {

class RunDeflater {
public:
    // The stream is appended to out, which must outlive the deflater.
    explicit RunDeflater(std::string& out);

    void write(const unsigned char* data, std::size_t size);
    // count copies of byte, for a writer that knows where its runs are.
    void writeRun(unsigned char byte, std::size_t count);
    // Ends the stream (last block, checksum); nothing may be written after.
    void finish();

private:
    std::string& out_;
    std::vector<std::uint16_t> tokens_;  // a literal byte, or 256 + a run length - 3
    std::vector<std::uint32_t> litlenCount_;
    int previous_ = -1;  // the byte before, once there is one
    unsigned char runByte_ = 0;  // the run not yet coded: it may go on
    std::size_t runCount_ = 0;
    std::uint32_t adlerA_ = 1, adlerB_ = 0;
    std::uint64_t bits_ = 0;
    int bitCount_ = 0;

    void addRun(unsigned char byte, std::size_t count);
    void addLiteral(unsigned char byte);
    void addMatch(std::size_t length);
    void putBits(std::uint32_t value, int count);
    void flushBlock(bool last);
};

}  // namespace brovik
