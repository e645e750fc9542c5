/*
 * Exercises the CBOR coding and the saving and loading of project files. Random trees and a small
 * hand-built project are coded, decoded and compared with what went in, while damaged bytes and
 * trees of the wrong structure must end in ProjectFileError. The rejection tests start from the
 * valid sample project and spoil it in one place, so the refusal can be put down to that change.
 * Writes broken off part way must leave the earlier file readable and no other file beside it. The
 * tests that touch the disk each work in a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "formats/AtomicFile.h"
#include "formats/Json.h"
#include "formats/ProjectFile.h"
#include "model/Records.h"
#include "model/TagPath.h"

using namespace brovik;
namespace fs = std::filesystem;

namespace {

// The random number in the name keeps test runs at the same time out of each other's folder. The
// destructor removes the folder with its contents, also when a failed ASSERT returns from the test
// early.
class TempDir {
public:
    TempDir() {
        path_ = fs::temp_directory_path() / ("brovik-test-" + std::to_string(std::random_device{}()));
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// A random value of any kind, arrays of rank 1..3 with zero extents and
// special doubles included.
Value randomValue(std::mt19937& rng, int depth) {
    // Kinds 6 to 8 are the containers. From depth 4 on only 0 to 5 can be drawn, which ends the
    // recursion. Both 7 and 8 land in the default case, so maps come up twice as often as lists.
    std::uniform_int_distribution<int> kind(0, depth > 3 ? 5 : 8);
    // NaN is among these values, so the round-trip comparisons rely on Value's equality taking NaN
    // as equal to NaN. 5e-324 is the smallest positive double, lost if anything rounds subnormals
    // to zero.
    auto special = [&]() -> double {
        switch (rng() % 6) {
            case 0: return NAN;
            case 1: return INFINITY;
            case 2: return -INFINITY;
            case 3: return -0.0;
            case 4: return 5e-324;
            default: return std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
        }
    };
    switch (kind(rng)) {
        case 0: return Value(rng() % 2 == 0);
        // The generator gives 0 to 4294967295 and up to four times 2^31 is taken off, so the
        // integers reach from -8589934592 to 4294967295 and need more than 32 bits.
        case 1: return Value(static_cast<long long>(rng()) - (1LL << 31) * static_cast<long long>(rng() % 5));
        case 2: return Value(special());
        case 3: return Value(std::string(rng() % 30, static_cast<char>('a' + rng() % 26)));
        case 4: return Value();
        case 5: {
            std::size_t rank = 1 + rng() % 3;
            std::vector<std::size_t> shape;
            // Extents run from 0 to 3. With a zero extent the array has no elements, yet its shape
            // must still survive the coding.
            for (std::size_t i = 0; i < rank; ++i) shape.push_back(rng() % 4);
            NumArray a(shape);
            for (double& d : a.data()) d = special();
            return a;
        }
        case 6: {
            List l;
            for (std::size_t i = rng() % 5; i > 0; --i) l.push_back(randomValue(rng, depth + 1));
            return l;
        }
        default: {
            Map m;
            // The count is drawn once, in the loop's initialiser. The same key may be drawn twice;
            // as the decoder refuses duplicate keys, the round trip needs set to keep one entry
            // per key.
            for (std::size_t i = rng() % 6; i > 0; --i)
                m.set("k" + std::to_string(rng() % 1000), randomValue(rng, depth + 1));
            return m;
        }
    }
}

// A small but complete project: one family, one fan, one line, one run.
Value sampleProject() {
    Value root = newProjectRoot();
    NumArray data({2, 9}, 1.5);
    // A missing value in a cell, so that comparing whole projects covers NaN inside an array too.
    data(0, 4) = NAN;
    Map line{{"data", data}, {"e", 1}, {"Interpolation Property", "Blade Angle"}, {"Units", "Imperial"},
             {"Motor Drive", "Direct"}, {"Frequency", "60 Hz"}, {"FEI Base", 1}, {"Measured RPM", ""},
             {"Diameter", 24.0}};
    Map fan{{"e", 0}, {"Units", "Imperial"}};
    fan.set("30.0", line);
    // A line without points is valid as long as its array keeps the nine columns.
    fan.set("35.0", Map{{"data", NumArray({0, 9})}, {"e", 0}});
    Map family{{"e", 1}, {"Diameter", 24.0}};
    family.set("Fan 1", fan);
    root.asMap().at("Input Data").asMap().set("Family", family);

    ProcessedFanSource src{"Family", "Fan 1", "Blade Angle", "Imperial", "Direct", "60 Hz", "", 24.0, 1};
    Map pfam = processedFamilySkeleton();
    // The last extent of the array, 2, matches the two angles 30 and 35.
    pfam.set("Fan 1", processedFanSkeleton(src, NumArray({3, 9, 2}, 2.0), NumArray::vector({30, 35}), {30.0, 35.0}));
    Map run{{"e", 1}};
    run.set("Family", pfam);
    root.asMap().at("Processed Data").asMap().set("Interpolation 1", run);
    return root;
}

// The stream is a temporary: it is closed at the end of the statement, so the bytes are on file
// before the caller loads them. An existing file is replaced.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// The fixed seed makes a failing round come back on the next run.
TEST(Cbor, RandomTreesRoundTripExactly) {
    std::mt19937 rng(1234);
    for (int i = 0; i < 500; ++i) {
        Value v = randomValue(rng, 0);
        Value back = decodeCbor(encodeCbor(v));
        ASSERT_EQ(back, v) << toJson(v);
    }
}

// 1 and 1.0 are equal as numbers but must return as integer and double. The keys are deliberately
// out of alphabetical order, so a sorting coder would fail.
TEST(Cbor, KeepsKindsAndKeyOrder) {
    Map m;
    m.set("z", 1);
    m.set("a", 1.0);
    m.set("m", true);
    m.set("b", "1");
    Value back = decodeCbor(encodeCbor(m));
    EXPECT_EQ(back.asMap().keys(), (std::vector<std::string>{"z", "a", "m", "b"}));
    EXPECT_TRUE(back.get("z")->isInt());
    EXPECT_TRUE(back.get("a")->isDouble());
    EXPECT_TRUE(back.get("m")->isBool());
    EXPECT_TRUE(back.get("b")->isText());
}

TEST(Cbor, ArraysUseTheMultiDimensionalTypedArrayTags) {
    std::string bytes = encodeCbor(NumArray({1, 2}, 1.0));
    // tag 40, [ [1, 2], tag 86 bytes(16) ]
    const unsigned char expected[] = {0xd8, 0x28, 0x82, 0x82, 0x01, 0x02, 0xd8, 0x56, 0x50};
    ASSERT_GE(bytes.size(), sizeof expected + 16);
    EXPECT_EQ(bytes.substr(0, sizeof expected), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
    // Nine head bytes and two doubles of eight bytes make 25, with nothing after them.
    EXPECT_EQ(bytes.size(), sizeof expected + 16);
}

TEST(Cbor, RejectsMalformedInput) {
    // The lengths tried are 0, 7, 14 and so on below the full size, so empty input is included and
    // the complete coding is not.
    std::string good = encodeCbor(sampleProject());
    // Every proper prefix is truncated.
    for (std::size_t n = 0; n < good.size(); n += 7) EXPECT_THROW(decodeCbor(good.substr(0, n)), ProjectFileError) << n;
    // The shape case announces three doubles, which need 24 bytes, but its byte string (0x48)
    // holds 8.
    const std::string bad[] = {
        std::string("\xa1\x61k\x01\x01", 5),              // trailing byte
        std::string("\xa2\x61k\x01\x61k\x02", 7),         // duplicate key
        std::string("\xa1\x01\x01", 3),                   // integer key
        std::string("\x9b\xff\xff\xff\xff\xff\xff\xff\xff", 9),  // absurd length
        std::string("\xd8\x28\x82\x81\x03\xd8\x56\x48", 8) + std::string(8, '\0'),  // shape 3, one element
        std::string("\x1c", 1),                           // reserved additional info
        std::string(200, '\x81'),                         // nesting too deep
    };
    for (const auto& b : bad) EXPECT_THROW(decodeCbor(b), ProjectFileError);
}

TEST(ProjectFile, SavesAndLoadsAProject) {
    TempDir dir;
    Value project = sampleProject();
    saveProject(project, dir.file("p.Brovik"));
    EXPECT_EQ(loadProject(dir.file("p.Brovik")), project);
}

TEST(ProjectFile, RejectsFilesThatAreNoProject) {
    TempDir dir;
    std::mt19937 rng(7);
    std::string random(4096, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    std::string good = encodeCbor(sampleProject());

    Value wrongRoot = sampleProject();
    wrongRoot.asMap().erase("Processed Data");
    Value badLine = sampleProject();
    // findNode takes the path from the node up to the root: its own key first, the top-level key
    // last.
    findNode(badLine, {std::string("30.0"), std::string("Fan 1"), std::string("Family"), std::string("Input Data")})
        ->asMap()
        .set("data", NumArray({2, 8}));
    // One angle is left where the sample's data has two.
    Value badFan = sampleProject();
    findNode(badFan, {std::string("Fan 1"), std::string("Family"), std::string("Interpolation 1"),
                      std::string("Processed Data")})
        ->asMap()
        .set("Interpolation Angles", NumArray::vector({1}));
    Value badEntries = sampleProject();
    findNode(badEntries, {std::string("Family"), std::string("Interpolation 1"), std::string("Processed Data")})
        ->asMap()
        .set("Entries", List{});
    Value childNotMap = sampleProject();

    childNotMap.asMap().at("Input Data").asMap().set("Family 2", 5);

    const std::pair<const char*, std::string> files[] = {
        {"random", random},
        {"truncated", good.substr(0, good.size() / 2)},
        {"empty", ""},
        {"wrong root", encodeCbor(wrongRoot)},
        {"line with 8 columns", encodeCbor(badLine)},
        {"angles of wrong length", encodeCbor(badFan)},
        {"no entries", encodeCbor(badEntries)},
        {"child not a map", encodeCbor(childNotMap)},
        {"a plain list", encodeCbor(List{1, 2})},
    };
    for (const auto& [name, bytes] : files) {
        writeBytes(dir.file("bad.Brovik"), bytes);
        EXPECT_THROW(loadProject(dir.file("bad.Brovik")), ProjectFileError) << name;
    }
    // A missing file and the folder itself, which is what an empty name gives, must fail with the
    // same exception as bad contents.
    EXPECT_THROW(loadProject(dir.file("missing.Brovik")), ProjectFileError);
    EXPECT_THROW(loadProject(dir.file("")), ProjectFileError);
}

TEST(ProjectFile, AFailedSaveLeavesTheEarlierFileIntact) {
    TempDir dir;
    std::string target = dir.file("p.Brovik");
    Value first = sampleProject();
    saveProject(first, target);

    Value second = newProjectRoot();
    std::string bytes = encodeCbor(second);
    // The last argument is the number of bytes after which the write breaks off, here half of
    // them.
    EXPECT_THROW(writeFileAtomically(target, bytes, bytes.size() / 2), FileWriteError);
    EXPECT_EQ(loadProject(target), first);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(target).parent_path()), fs::directory_iterator{}), 1);

    EXPECT_THROW(saveProject(second, dir.file("no/such/folder/p.Brovik")), ProjectFileError);
}

TEST(ProjectFile, SavedPiecesAreTheCodingByteForByte) {
    // The save writes heads and array bytes as separate pieces; the file must
    // be exactly the one-buffer coding, for random trees full of arrays.
    TempDir dir;
    std::mt19937 rng(18);
    for (int round = 0; round < 40; ++round) {
        // Arrays near the start, without elements and at the very end test the places where pieces
        // meet.
        Map m{{"e", 0}, {"first", NumArray({3, 2}, 1.5)}};
        for (int i = 0; i < 6; ++i) m.set("k" + std::to_string(i), randomValue(rng, 0));
        m.set("empty", NumArray({0, 9}));
        m.set("last", NumArray({2, 9, 3}, -2.0));
        const Value v(std::move(m));
        const std::string target = dir.file("pieces.Brovik");
        const CborPieces coded = encodeCborPieces(v);
        writeFileAtomically(target, coded.pieces());
        EXPECT_EQ(readWholeFile(target), encodeCbor(v)) << "round " << round;
    }
}

TEST(ProjectFile, AFailureInsideAPieceLeavesTheEarlierFileIntact) {
    TempDir dir;
    const std::string target = dir.file("p.Brovik");
    saveProject(sampleProject(), target);
    const std::string before = readWholeFile(target);
    // The pieces add up to 75003 bytes. The write breaks off before the first byte, one byte short
    // of the end of a, exactly between a and b, inside b, and one byte before the end.
    const std::string a(5000, 'a'), b(70000, 'b'), c(3, 'c');
    const std::vector<std::string_view> pieces{a, b, c};
    for (std::size_t failAt : {0ul, 4999ul, 5000ul, 20000ul, 75002ul}) {
        EXPECT_THROW(writeFileAtomically(target, pieces, failAt), FileWriteError) << failAt;
        EXPECT_EQ(readWholeFile(target), before) << failAt;
    }
    // A limit equal to the total is not reached too early, so this write succeeds and replaces the
    // file.
    writeFileAtomically(target, pieces, 75003);
    EXPECT_EQ(readWholeFile(target), a + b + c);
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(target).parent_path()), fs::directory_iterator{}), 1);
}
