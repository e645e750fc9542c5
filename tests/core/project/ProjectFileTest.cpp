// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "files/AtomicFile.h"
#include "files/FileAccess.h"
#include "project/CborDecoder.h"
#include "text/Json.h"
#include "project/ProjectFile.h"
#include "files/ProjectLock.h"
#include "model/Records.h"
#include "model/TagPath.h"

using namespace brovik;
namespace fs = std::filesystem;

namespace {

// Gives a test its own folder under the system's temporary path and deletes it with its whole
// content at scope end, also when an ASSERT returns early. Tests declare it first, so later locals
// such as locks and writers are destroyed before the folder goes.
class TempDir {
public:
    TempDir() {
        path_ = fs::temp_directory_path() / ("brovik-test-" + std::to_string(std::random_device{}()));
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    // Joining follows filesystem::path rules, which two callers use: an empty name yields the
    // folder itself with a trailing slash, and an absolute name such as "/dev/null" replaces the
    // folder entirely.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// A random value of any kind, arrays of rank 1..3 with zero extents and
// special doubles included.
Value randomValue(std::mt19937& rng, int depth) {
    // Kinds 0 to 5 are leaves, 6 is a list, and 7 and 8 both fall to the map case. From depth 4 on
    // just the leaves can be drawn, which is what ends the recursion.
    std::uniform_int_distribution<int> kind(0, depth > 3 ? 5 : 8);
    // Five of the six outcomes are values a careless coding would lose: NaN, both infinities,
    // negative zero and the smallest positive subnormal. The sixth is an ordinary number.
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
        // Spreads integers from -2^33 (a draw of 0 minus 4 * 2^31) to 2^32 - 1. Those below -2^32
        // do not fit a four-byte CBOR argument, so the eight-byte form is exercised too.
        case 1: return Value(static_cast<long long>(rng()) - (1LL << 31) * static_cast<long long>(rng() % 5));
        case 2: return Value(special());
        case 3: return Value(std::string(rng() % 30, static_cast<char>('a' + rng() % 26)));
        case 4: return Value();
        case 5: {
            std::size_t rank = 1 + rng() % 3;
            std::vector<std::size_t> shape;
            // Extents run from 0 to 3. One zero makes the array empty, yet its rank and other
            // extents must still survive the round trip.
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
            // Up to five entries with keys k0 to k999, so a key can be drawn twice. The round trip
            // relies on set not storing it twice, since the decoder refuses duplicate keys.
            for (std::size_t i = rng() % 6; i > 0; --i)
                m.set("k" + std::to_string(rng() % 1000), randomValue(rng, depth + 1));
            return m;
        }
    }
}

// A small but complete project: one family, one fan, one line, one run.
Value sampleProject() {
    Value root = newProjectRoot();
    // Nine columns are part of the format: RejectsFilesThatAreNoProject swaps in an array of eight
    // and expects a refusal. The NaN set below means that comparing a loaded project with this one
    // relies on Value's equality treating NaN as equal to NaN.
    NumArray data({2, 9}, 1.5);
    data(0, 4) = NAN;
    Map line{{"data", data}, {"e", 1}, {"Interpolation Property", "Blade Angle"}, {"Units", "Imperial"},
             {"Motor Drive", "Direct"}, {"Frequency", "60 Hz"}, {"FEI Base", 1}, {"Measured RPM", ""},
             {"Diameter", 24.0}};
    Map fan{{"e", 0}, {"Units", "Imperial"}};
    fan.set("30.0", line);
    // A line with no rows and no settings beyond "e" still has to load, as long as its column
    // count is 9.
    fan.set("35.0", Map{{"data", NumArray({0, 9})}, {"e", 0}});
    Map family{{"e", 1}, {"Diameter", 24.0}};
    family.set("Fan 1", fan);
    root.asMap().at("Input Data").asMap().set("Family", family);

    ProcessedFanSource src{"Family", "Fan 1", "Blade Angle", "Imperial", "Direct", "60 Hz", "", 24.0, 1};
    Map pfam = processedFamilySkeleton();
    // The array's last extent, 2, agrees with the two angles 30 and 35. Changing one without the
    // other makes the sample itself invalid, and the tests that load it would fail.
    pfam.set("Fan 1", processedFanSkeleton(src, NumArray({3, 9, 2}, 2.0), NumArray::vector({30, 35}), {30.0, 35.0}));
    Map run{{"e", 1}};
    run.set("Family", pfam);
    root.asMap().at("Processed Data").asMap().set("Interpolation 1", run);
    return root;
}

// Plain, non-atomic write that replaces what was there, so tests can plant broken files without
// going through the code under test. The stream is a temporary, so the file is flushed and closed
// before the function returns.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(Cbor, RandomTreesRoundTripExactly) {
    // The fixed seed makes a failing tree come back on the next run; the assertion also prints
    // that tree as JSON.
    std::mt19937 rng(1234);
    for (int i = 0; i < 500; ++i) {
        Value v = randomValue(rng, 0);
        Value back = decodeCbor(encodeCbor(v));
        ASSERT_EQ(back, v) << toJson(v);
    }
}

// The four values all resemble 1, so a coding that shortened 1.0 to an integer or folded true into
// 1 would be caught by the kind checks. The keys are deliberately out of alphabetical order, so a
// decoder that sorted them would fail.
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
    // Nine head bytes plus two doubles of eight bytes make 25. The size is asserted first so the
    // prefix comparison below has enough bytes to look at.
    ASSERT_GE(bytes.size(), sizeof expected + 16);
    EXPECT_EQ(bytes.substr(0, sizeof expected), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
    EXPECT_EQ(bytes.size(), sizeof expected + 16);
}

TEST(Cbor, RejectsMalformedInput) {
    std::string good = encodeCbor(sampleProject());
    // Every proper prefix is truncated.
    for (std::size_t n = 0; n < good.size(); n += 7) EXPECT_THROW(decodeCbor(good.substr(0, n)), ProjectFileError) << n;
    // Explicit lengths keep the byte counts exact whatever the bytes are. In the shape case, 81 03
    // announces one extent of 3, while 48 introduces eight bytes, which is one double instead of
    // three.
    const std::string bad[] = {
        std::string("\xa1\x61k\x01\x01", 5),              // trailing byte
        std::string("\xa2\x61k\x01\x61k\x02", 7),         // duplicate key
        std::string("\xa1\x01\x01", 3),                   // integer key
        std::string("\x9b\xff\xff\xff\xff\xff\xff\xff\xff", 9),  // absurd length
        std::string("\xd8\x28\x82\x81\x03\xd8\x56\x48", 8) + std::string(8, '\0'),  // shape 3, one element
        std::string("\x1c", 1),                           // reserved additional info
        std::string(200, '\x81'),                         // nesting too deep
    };
    // Checks the exception type alone; the exact wording for particular faults is pinned down by
    // the tests built on causeOfDecode and causeOfLoad.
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
    // The path given to findNode runs from the innermost key outwards: "30.0" inside "Fan 1"
    // inside "Family" inside "Input Data". Each bad project differs from the valid sample in a
    // single spot, so a refusal can be put down to that spot.
    findNode(badLine, {std::string("30.0"), std::string("Fan 1"), std::string("Family"), std::string("Input Data")})
        ->asMap()
        .set("data", NumArray({2, 8}));
    Value badFan = sampleProject();
    // Leaves one angle for an array whose last extent is 2. The bytes are perfectly good CBOR, so
    // the refusal has to come from checking the project's structure after decoding.
    findNode(badFan, {std::string("Fan 1"), std::string("Family"), std::string("Interpolation 1"),
                      std::string("Processed Data")})
        ->asMap()
        .set("Interpolation Angles", NumArray::vector({1}));
    Value badEntries = sampleProject();
    findNode(badEntries, {std::string("Family"), std::string("Interpolation 1"), std::string("Processed Data")})
        ->asMap()
        .set("Entries", List{});
    Value childNotMap = sampleProject();

    // Puts a number where a family's map belongs, beside a valid family, so the loader has to look
    // at the kind of the children and not just at the first one.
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
        // The same file is reused for each case, which works because writeBytes truncates it
        // first.
        writeBytes(dir.file("bad.Brovik"), bytes);
        EXPECT_THROW(loadProject(dir.file("bad.Brovik")), ProjectFileError) << name;
    }
    EXPECT_THROW(loadProject(dir.file("missing.Brovik")), ProjectFileError);
    // An empty name resolves to the temporary folder itself, so this is an attempt to load a
    // directory.
    EXPECT_THROW(loadProject(dir.file("")), ProjectFileError);
}

TEST(ProjectFile, AFailedSaveLeavesTheEarlierFileIntact) {
    TempDir dir;
    std::string target = dir.file("p.Brovik");
    Value first = sampleProject();
    saveProject(first, target);

    Value second = newProjectRoot();
    std::string bytes = encodeCbor(second);
    // The last argument is a byte limit that makes the write fail as if the disk were full. Half
    // the size means some bytes have already gone out when the failure comes, which is the moment
    // a direct overwrite would have ruined the target.
    EXPECT_THROW(writeFileAtomically(target, bytes, WriteTarget::Output, bytes.size() / 2), FileWriteError);
    EXPECT_EQ(loadProject(target), first);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(target).parent_path()), fs::directory_iterator{}), 1);

    // Here the failure surfaces as ProjectFileError, while the direct writeFileAtomically call
    // above is expected to throw FileWriteError.
    EXPECT_THROW(saveProject(second, dir.file("no/such/folder/p.Brovik")), ProjectFileError);
}

namespace {

// Turns the outcome into text so that tests can compare the cause. Success returns "loaded", which
// matches no expected cause and so shows up plainly in a failure; exceptions of other types pass
// through and fail the test.
std::string causeOfLoad(const std::string& path) {
    try {
        loadProject(path);
    } catch (const ProjectFileError& e) {
        return e.what();
    }
    return "loaded";
}

// Same scheme as causeOfLoad, but for raw bytes, without a file or the project checks in between.
std::string causeOfDecode(const std::string& bytes) {
    try {
        decodeCbor(bytes);
    } catch (const ProjectFileError& e) {
        return e.what();
    }
    return "decoded";
}

// Builds a CBOR head with a four-byte big-endian argument: major type in the top three bits, 26 in
// the low five. For example bigHead(4, 20000000) gives 9A 01 31 2D 00, a list announcing 20
// million items, without supplying any of them.
std::string bigHead(unsigned major, std::uint32_t n) {
    std::string h(1, static_cast<char>((major << 5) | 26));
    for (int i = 3; i >= 0; --i) h += static_cast<char>((n >> (8 * i)) & 0xFF);
    return h;
}

}  // namespace

TEST(Cbor, ProjectFilesCarryTheSelfDescribeTagAndReadWithOrWithout) {
    TempDir dir;
    Value project = sampleProject();
    saveProject(project, dir.file("p.Brovik"));
    std::ifstream in(dir.file("p.Brovik"), std::ios::binary);
    // Zeroed beforehand, so a file shorter than three bytes compares unequal instead of reading
    // indeterminate values.
    char head[3] = {};
    in.read(head, 3);
    EXPECT_EQ(std::string(head, 3), "\xD9\xD9\xF7");
    // encodeCbor writes no self-describe tag, unlike saveProject, so this file stands for the
    // untagged form, which must load to the same project.
    writeBytes(dir.file("plain.Brovik"), encodeCbor(project));
    EXPECT_EQ(loadProject(dir.file("plain.Brovik")), project);
    // The tag appears twice: before the list and before its second element. Both are skipped,
    // leaving plain 1 and 2.
    EXPECT_EQ(decodeCbor("\xD9\xD9\xF7\x82\x01\xD9\xD9\xF7\x02"), Value(List{1, 2}));  // on any item
}

TEST(Cbor, LargeMapsDecodeInOrderAndDuplicatesAreFoundAnywhere) {
    Map big;
    for (int i = 0; i < 100000; ++i) big.append("key " + std::to_string(i), i);
    std::string bytes = encodeCbor(big);
    Value back = decodeCbor(bytes);
    // An ASSERT, because the entry(99999) lookups below presuppose the full size.
    ASSERT_EQ(back.asMap().size(), 100000u);
    EXPECT_EQ(back.asMap().entry(0).key, "key 0");
    EXPECT_EQ(back.asMap().entry(99999).key, "key 99999");
    EXPECT_EQ(back, Value(big));

    // The last key repeats the first: found through the index, not only among neighbours.
    big.entry(99999).key = "key 0";
    // The key was changed in place through entry(), and the encoder writes the repeated key as it
    // stands. That leaves detection to the decoder, with 99998 other entries between the two.
    EXPECT_NE(causeOfDecode(encodeCbor(big)).find("duplicate map key \"key 0\""), std::string::npos);
}

TEST(Cbor, TextsThatAreNotUtf8AreRefused) {
    // The reported position is the offset just past the bad text. In the first case the head A1,
    // the text head 61 and FF fill bytes 0 to 2, giving 3; in the second C3 28 fills bytes 4 and
    // 5, giving 6. C3 opens a two-byte character, but 28 cannot continue one.
    const std::pair<std::string, std::string> cases[] = {
        {std::string("\xA1\x61\xFF\xF6", 4), "not a Brovik project (a text is not UTF-8 at byte 3)"},  // a key
        {std::string("\xA1\x61k\x62\xC3\x28", 6), "not a Brovik project (a text is not UTF-8 at byte 6)"},
    };
    for (const auto& [bytes, cause] : cases) EXPECT_EQ(causeOfDecode(bytes), cause);
}

TEST(Cbor, ElementCountsBeyondWhatTheBytesCanHoldAreRefusedEarly) {
    constexpr std::uint32_t n = 20'000'000;
    const std::string nulls(n, '\xF6');
    // Here the announced counts match the bytes present, so the input is complete and well formed
    // in length. What must stop it is the memory the decoded values would take. The forms with 9F
    // and a closing FF carry no count, so a check on the head alone would miss them.
    const std::string cases[] = {
        bigHead(4, n) + nulls,                    // a list of n one-byte nulls
        "\x9F" + nulls + "\xFF",                  // the same without a count
        "\xA1\x61k\x9F" + nulls + "\xFF",         // nested in a map
        bigHead(5, n / 2) + std::string(n, '\x60'),  // a map of n / 2 entries of two bytes each
    };
    // The map case uses the empty text 60 for all its keys, so it also holds duplicates. Expecting
    // the size message means the refusal must come before a duplicate is reported.
    for (const std::string& bytes : cases) {
        const std::string cause = causeOfDecode(bytes);
        EXPECT_NE(cause.find("more elements than the file's size allows"), std::string::npos) << cause;
    }
    // A count the remaining bytes cannot hold at all is a cut-off file.
    EXPECT_EQ(causeOfDecode(bigHead(4, n) + "\xF6\xF6"), "truncated at byte 7");
    EXPECT_EQ(causeOfDecode(bigHead(5, n) + "\x60\xF6"), "truncated at byte 7");
}

namespace {

// n items, each the same bytes, as a list (or, with keyed set, as a map
// whose keys are n distinct texts of eight digits).
std::string repeated(std::size_t size, const std::string& item, bool keyed) {
    // A keyed entry costs nine bytes more: one head byte and eight digits. With 12 MiB and the
    // one-byte item A0, each entry takes 10 bytes and n is 1258291; the division rounds down, so
    // the items never exceed the requested size.
    const std::size_t each = item.size() + (keyed ? 9 : 0);
    const auto n = static_cast<std::uint32_t>(size / each);
    std::string out = bigHead(keyed ? 5 : 4, n);
    out.reserve(size + 16);
    char key[16];
    for (std::uint32_t i = 0; i < n; ++i) {
        if (keyed) {
            // 'h' is the head of an eight-byte text.
            std::snprintf(key, sizeof key, "h%08u", i % 100000000u);
            out.append(key, 9);
        }
        out += item;
    }
    return out;
}

std::size_t residentBytes() {
    long pages = 0, resident = 0;
    // Linux only: the first two fields of statm are total and resident size in pages. If the file
    // cannot be read the result is 0, and the test then counts the child's whole peak as growth,
    // which is the stricter reading.
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

// Files of many small items (empty maps, empty lists, short texts, tiny
// arrays) cost many times their bytes once decoded. They are refused once
// the decoded structure has used three times the file's bytes, and the
// decoder's memory stays near that: measured in a child process, whose peak
// the parent reads.
TEST(Cbor, FilesOfManySmallItemsAreRefusedWithinTheirBudget) {
    // At 12 MiB, three times the size is about 36 MiB and lies above the 32 MiB floor, so the test
    // measures the proportional budget and not the fixed minimum. With the slack the limit is
    // about 42 MiB.
    constexpr std::size_t size = 12u << 20;
    // The items are chosen for a high ratio of decoded size to bytes: 81 81 81 81 A0, for
    // instance, is five bytes but five nested values. All inputs are built in the parent before
    // the first fork, so their memory is already part of the baseline.
    const std::pair<const char*, std::string> cases[] = {
        {"a map of empty maps", repeated(size, "\xA0", true)},
        {"a map of zeros", repeated(size, std::string(1, '\0'), true)},
        {"a map of one-letter texts", repeated(size, "\x61z", true)},
        {"a list of one-entry maps", repeated(size, std::string("\xA1\x68", 2) + "kkkkkkkk\xA0", false)},
        {"a list of one-number arrays", repeated(size, std::string("\xD8\x56\x48", 3) + std::string(8, '\0'), false)},
        {"a list of empty tagged arrays", repeated(size, std::string("\xD8\x28\x82\x81\x00\x80", 6), false)},
        {"a list of nested lists", repeated(size, "\x81\x81\x81\x81\xA0", false)},
        {"a list of empty maps without a count", "\x9F" + std::string(size, '\xA0') + "\xFF"},
        // A text past the string's own 15 bytes takes a block of its own.
        {"a list of 16-byte texts", repeated(size, "\x70" + std::string(16, 'a'), false)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Taken right before the fork, because the child starts out sharing the parent's pages,
        // and those must not be charged to the decoder.
        const std::size_t before = residentBytes();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child reports through its exit code alone, 0 meaning refused for the expected
            // reason. It leaves by _exit so that neither the test framework's own shutdown nor the
            // parent's destructors run a second time. An exception of another type would end it by
            // a signal, which the parent also counts as failure.
            const std::string cause = causeOfDecode(bytes);
            ::_exit(cause.find("more elements than the file's size allows") != std::string::npos ? 0 : 1);
        }
        int status = 0;
        rusage usage{};
        // wait4 returns the usage of this one child. Totals over all children would carry the
        // largest peak of earlier cases into later ones.
        ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not refused";
        // The budget (three times the file, 32 MiB at least) and a little
        // slack; charged by count alone, these took 10 to 18 times the file.
        const std::size_t peak = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
        // Linux gives ru_maxrss in kilobytes, hence the factor above. Taking the minimum keeps the
        // unsigned subtraction from wrapping should the peak come out below the baseline.
        const std::size_t grown = peak - std::min(before, peak);
        EXPECT_LT(grown, std::max<std::size_t>(3 * bytes.size(), 32u << 20) + (6u << 20)) << grown / (1 << 20) << " MiB for " << bytes.size() / (1 << 20) << " MiB";
    }
}

TEST(ProjectFile, OpenFailuresSayTheCause) {
    TempDir dir;
    const std::string good = encodeProjectFile(sampleProject());
    // The cut must lie inside the encoded sample for the expected "truncated at byte 1234";
    // shrinking sampleProject below that size would break this case.
    writeBytes(dir.file("cut.Brovik"), good.substr(0, 1234));
    // The first byte '{' is 0x7B, which CBOR would read as the head of a text with an eight-byte
    // length. The expected message shows that the loader must call this "not CBOR" instead of
    // reporting a truncated text.
    writeBytes(dir.file("json.Brovik"), "{\"Input Data\": {}}");
    writeBytes(dir.file("empty.Brovik"), "");
    writeBytes(dir.file("list.Brovik"), encodeCbor(List{1, 2}));
    ASSERT_EQ(::mkfifo(dir.file("fifo.Brovik").c_str(), 0600), 0);
    fs::create_directory(dir.file("folder.Brovik"));

    const std::pair<const char*, const char*> cases[] = {
        {"nope.Brovik", "no such file"},
        {"fifo.Brovik", "not a regular file (a FIFO)"},  // and it does not wait for a writer
        {"folder.Brovik", "a folder, not a file"},
        {"/dev/null", "not a regular file (a device)"},
        {"cut.Brovik", "truncated at byte 1234"},
        {"json.Brovik", "not a Brovik project (not CBOR)"},
        {"empty.Brovik", "empty file"},
        {"list.Brovik", "not a Brovik project (the root is not a map)"},
    };
    for (const auto& [name, cause] : cases) EXPECT_EQ(causeOfLoad(dir.file(name)), cause) << name;

    // A file over the cap is refused before a byte is read (a sparse file: no disk used).
    writeBytes(dir.file("huge.Brovik"), "");
    // 5 << 30 is 5368709120, past the range of a 32-bit int, hence the wide type. resize_file
    // extends the empty file without writing data.
    fs::resize_file(dir.file("huge.Brovik"), std::uintmax_t{5} << 30);
    // rfind with position 0 tests for a prefix, so the cap itself may change without touching this
    // test.
    EXPECT_EQ(causeOfLoad(dir.file("huge.Brovik")).rfind("too large (5368709120 bytes; at most ", 0), 0u);
    // A gigabyte of zeros is no CBOR: the first byte decides, the rest is never read.
    writeBytes(dir.file("zeros.Brovik"), "");
    // One GiB lies below the size cap, so the refusal has to come from the content.
    fs::resize_file(dir.file("zeros.Brovik"), std::uintmax_t{1} << 30);
    EXPECT_EQ(causeOfLoad(dir.file("zeros.Brovik")), "not a Brovik project (not CBOR)");
}

TEST(ProjectFile, SavingThroughALinkReplacesItsTarget) {
    TempDir dir;
    fs::create_directory(dir.file("real"));
    saveProject(newProjectRoot(), dir.file("real/p.Brovik"));
    // Relative link targets resolve from the folder holding the link, so both point into "real".
    // The second target does not exist yet, and saving through that link has to create it.
    fs::create_symlink("real/p.Brovik", dir.file("link.Brovik"));
    fs::create_symlink("real/new.Brovik", dir.file("dangling.Brovik"));

    saveProject(sampleProject(), dir.file("link.Brovik"));
    saveProject(sampleProject(), dir.file("dangling.Brovik"));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.Brovik")));
    EXPECT_EQ(loadProject(dir.file("real/p.Brovik")), sampleProject());
    EXPECT_EQ(loadProject(dir.file("real/new.Brovik")), sampleProject());
    // Exactly the two projects are present, so the temporaries were cleared from the target's
    // folder as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("real")), fs::directory_iterator{}), 2);
}

TEST(ProjectFile, AnOutputNamedByALinkReplacesTheLinkNotItsTarget) {
    TempDir dir;
    writeBytes(dir.file("victim.txt"), "someone else's");
    ::chmod(dir.file("victim.txt").c_str(), 0600);
    // The counterpart to saving a project through a link: with its default arguments
    // writeFileAtomically replaces the link itself, whether it points to an existing file or to
    // nothing.
    fs::create_symlink("victim.txt", dir.file("out.xls"));
    fs::create_symlink("absent.txt", dir.file("dangling.xls"));
    writeFileAtomically(dir.file("out.xls"), "catalog");
    const std::string_view pieces[] = {"cata", "log"};
    writeFileAtomically(dir.file("dangling.xls"), std::span<const std::string_view>(pieces));
    for (const char* name : {"out.xls", "dangling.xls"}) {
        EXPECT_FALSE(fs::is_symlink(dir.file(name))) << name;
        EXPECT_EQ(readWholeFile(dir.file(name)), "catalog") << name;
        // The new file takes the usual permissions, not those of the link's target.
        EXPECT_NE(fs::status(dir.file(name)).permissions() & fs::perms::others_read, fs::perms::none) << name;
    }
    EXPECT_EQ(readWholeFile(dir.file("victim.txt")), "someone else's");
    EXPECT_FALSE(fs::exists(dir.file("absent.txt")));
}

TEST(ProjectFile, StaleTemporariesGoAtTheNextSaveOrAllOfThemUnderTheLock) {
    TempDir dir;
    const std::string target = dir.file("p.Brovik");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // The time is set after the write, since writing would move it back to now. With stale false
    // the file keeps its fresh time and looks like a save in progress.
    auto make = [&](const std::string& name, bool stale) {
        writeBytes(dir.file(name), "partial");
        if (stale) fs::last_write_time(dir.file(name), old);
    };
    make(".p.Brovik.~a1B2c3", true);                  // a crashed save: removed
    make(".p.Brovik.unfinished-save-a1B2c3", true);   // the same, as earlier versions named it
    make(".p.Brovik.tmp-Zz9Yy8", true);               // and as still earlier ones did
    make(".p.Brovik.~d4E5f6", false);                 // a save that may be running now: kept
    make(".q.Brovik.~a1B2c3", true);                  // another project's: kept
    make(".p.Brovik.notes", true);                    // not ours: kept
    saveProject(sampleProject(), target);

    // Collects names into a set because directory iteration has no defined order.
    auto left = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.file(""))) names.insert(e.path().filename().string());
        return names;
    };
    EXPECT_EQ(left(), (std::set<std::string>{"p.Brovik", ".p.Brovik.~d4E5f6", ".q.Brovik.~a1B2c3", ".p.Brovik.notes"}));
    // Under the project's lock no other save of it runs: every leftover of ours is stale, however new.
    { ProjectLock lock(target); }
    // Taking and releasing the lock is enough for the cleanup; no save is involved. The exact set
    // also shows that no lock file stays behind in the folder.
    EXPECT_EQ(left(), (std::set<std::string>{"p.Brovik", ".q.Brovik.~a1B2c3", ".p.Brovik.notes"}));
}

TEST(ProjectFile, TemporaryNamesFitWhereverTheTargetsNameFits) {
    TempDir dir;
    // 255 bytes, the longest name a folder takes, in whole UTF-8 characters and in ASCII.
    std::string wide;
    while (wide.size() + 2 <= 255 - 7) wide += "\xC3\xA4";
    // The suffix ".Brovik" takes 7 bytes, which leaves 248: 124 two-byte characters in the first
    // name, 248 letters in the second, both 255 in total. The short name covers the ordinary case.
    for (const std::string& base : {wide + ".Brovik", std::string(248, 'p') + ".Brovik", std::string("p.Brovik")}) {
        ASSERT_LE(base.size(), 255u);
        // A temporary adds characters to the base name, so for a 255-byte base it can fit only by
        // shortening the base.
        const std::string temporary = temporaryNameOf(base, "XXXXXX");
        EXPECT_LE(temporary.size(), 255u) << base.size();
        saveProject(sampleProject(), dir.file(base));
        EXPECT_EQ(loadProject(dir.file(base)), sampleProject());
    }
    // Two long names with the same head get different temporaries.
    EXPECT_NE(temporaryNameOf(std::string(250, 'a') + "1", ""), temporaryNameOf(std::string(250, 'a') + "2", ""));
}

TEST(ProjectFile, ALockedLoadModifySaveLosesNoUpdate) {
    TempDir dir;
    const std::string path = dir.file("p.Brovik");
    saveProject(newProjectRoot(), path);
    // Loads the file afresh on each call and returns the changed tree unsaved. Callers must hold
    // the lock from before this call until their save; otherwise another process could save in
    // between and its family would be overwritten.
    auto addFamily = [&](const std::string& name) {
        Value root = loadProject(path);
        root.asMap().at("Input Data").asMap().set(name, Map{{"e", 0}});
        return root;
    };
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        // Holds the lock across its whole load-modify-save, slowly.
        ProjectLock lock(path);
        // Loading comes before the signal to the parent, so the parent starts competing while this
        // copy is already out of the file. Without a working lock the parent would load a project
        // lacking "First", and one of the two families would be lost.
        Value root = addFamily("First");
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        ::usleep(300'000);
        // The process then ends by _exit inside the lock's scope, so the lock's destructor does
        // not run and the lock must fall away with the process. Returning normally would instead
        // destroy the copied TempDir and delete the parent's folder.
        saveProject(root, path);
        ::_exit(0);
    }
    char c;
    // Blocks until the child holds the lock and has loaded, which fixes the order of the two
    // updates without guessing at timing.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    {
        ProjectLock lock(path);  // waits for the child's save
        saveProject(addFamily("Second"), path);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Both families present shows that no update was lost, and their order shows that the parent's
    // load came after the child's save.
    EXPECT_EQ(loadProject(path).asMap().at("Input Data").asMap().keys(),
              (std::vector<std::string>{"e", "First", "Second"}));
}

TEST(ProjectFile, WriteErrorsSayTheCause) {
    TempDir dir;
    const std::string target = dir.file("p.Brovik");
    try {
        // The limit of 10 bytes for 100 stands in for a full disk, so no real one is needed to see
        // that message.
        writeFileAtomically(target, std::string(100, 'x'), WriteTarget::Output, 10);
        ADD_FAILURE() << "written";
    } catch (const FileWriteError& e) {
        EXPECT_EQ(e.message(), "Cannot write " + target + ": no space left on device");
    }
    // The flag tells whether the error arose at the folder or at the file, which is why EACCES
    // appears twice with different texts. An exceeded quota reads like a full disk, and EBUSY
    // gives a general text without the file's name.
    const std::tuple<int, bool, const char*> cases[] = {
        {EROFS, true, "Cannot write f.xls: the folder is read-only"},
        {EACCES, true, "Cannot write f.xls: the folder is read-only"},
        {EACCES, false, "Cannot write f.xls: permission denied"},
        {EDQUOT, false, "Cannot write f.xls: no space left on device"},
        {ENOENT, true, "Cannot write f.xls: the folder does not exist"},
        {EISDIR, false, "Cannot write f.xls: a folder of that name is in the way"},
        {EBUSY, false, "Cannot write file. Please close the file and try again."},
    };
    for (const auto& [err, inFolder, text] : cases) EXPECT_EQ(FileWriteError("f.xls", err, inFolder).message(), text);
}

TEST(ProjectFile, SavedPiecesAreTheCodingByteForByte) {
    // The save writes heads and array bytes as separate pieces; the file must
    // be exactly the one-buffer coding, for random trees full of arrays.
    TempDir dir;
    std::mt19937 rng(18);
    for (int round = 0; round < 40; ++round) {
        // Fixed arrays near the start and at the end, and one without elements, make sure that
        // piece boundaries at those places occur in each round, whatever the random values hold.
        Map m{{"e", 0}, {"first", NumArray({3, 2}, 1.5)}};
        for (int i = 0; i < 6; ++i) m.set("k" + std::to_string(i), randomValue(rng, 0));
        m.set("empty", NumArray({0, 9}));
        m.set("last", NumArray({2, 9, 3}, -2.0));
        const Value v(std::move(m));
        const std::string target = dir.file("pieces.Brovik");
        // Both the value and its pieces are locals that outlive the write below, so views into
        // either remain valid while the file is written.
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
    const std::string a(5000, 'a'), b(70000, 'b'), c(3, 'c');
    const std::vector<std::string_view> pieces{a, b, c};
    // The three pieces hold 5000, 70000 and 3 bytes. The limits fall before the first byte, one
    // short of the end of a, on the boundary to b, inside b, and one short of the total of 75003.
    // A limit of 0 must count as a real limit, not as none.
    for (std::size_t failAt : {0ul, 4999ul, 5000ul, 20000ul, 75002ul}) {
        EXPECT_THROW(writeFileAtomically(target, pieces, WriteTarget::Output, failAt), FileWriteError) << failAt;
        EXPECT_EQ(readWholeFile(target), before) << failAt;
    }
    // A limit equal to the total lets the write succeed, so failure begins just when a byte beyond
    // it is needed.
    writeFileAtomically(target, pieces, WriteTarget::Output, 75003);
    EXPECT_EQ(readWholeFile(target), a + b + c);
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(target).parent_path()), fs::directory_iterator{}), 1);
}

TEST(ProjectFile, LargeFilesAreWrittenExactlyWhateverTheirLengthAndPieces) {
    // Large files go past the page cache in aligned blocks, the last one
    // padded and cut back: lengths around a block and a staging buffer, odd
    // and empty pieces, and a shorter file over a longer one; written at
    // once and handed to a writer part by part.
    TempDir dir;
    const std::string target = dir.file("large.Brovik");
    constexpr std::size_t MiB = std::size_t{1} << 20;
    std::mt19937 rng(7);
    // All sizes go to the same target in this order, so the shorter ones at the end replace longer
    // files and a leftover tail would show.
    for (std::size_t total : {4 * MiB, 4 * MiB + 1, 6 * MiB - 1, 6 * MiB + 4095, 9 * MiB + 517, 5 * MiB, 2 * MiB,
                              2 * MiB - 3, std::size_t{1000}}) {
        std::string bytes(total, '\0');
        for (auto& ch : bytes) ch = static_cast<char>(rng());
        std::vector<std::string_view> pieces;
        // The step runs 1, 8, 57, 400, giving pieces of 997, 7976, 56829 and 398800 bytes that do
        // not line up with blocks. Adding 1 after the remainder keeps the step above zero, so the
        // loop advances; the minimum below trims the last piece.
        for (std::size_t at = 0, step = 1; at < total; step = step * 7 % 3001 + 1) {
            const std::size_t len = std::min(step * 997, total - at);
            pieces.emplace_back(bytes.data() + at, len);
            pieces.emplace_back();  // an empty piece between every two
            at += len;
        }
        writeFileAtomically(target, pieces);
        // Compared inside EXPECT_TRUE, so a mismatch reports the size and not megabytes of binary
        // data.
        EXPECT_TRUE(readWholeFile(target) == bytes) << total;
        // The pieces are views into this string, so reversing it in place changes their content
        // without moving them. Anything that reallocated the string would leave them dangling.
        std::reverse(bytes.begin(), bytes.end());  // the same pieces, other bytes
        {
            AtomicFileWriter writer(target);
            // Hands over three pieces per call; the minimum shortens the final group when the
            // count is not a multiple of three.
            for (std::size_t p = 0; p < pieces.size(); p += 3)
                writer.write(std::span<const std::string_view>(pieces).subspan(p, std::min<std::size_t>(3, pieces.size() - p)));
            // The target still holds the unreversed bytes of the first write at this point.
            EXPECT_FALSE(readWholeFile(target) == bytes) << "nothing reaches the target before commit";
            writer.commit();
        }
        EXPECT_TRUE(readWholeFile(target) == bytes) << total << " part by part";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(target).parent_path()), fs::directory_iterator{}), 1);
}

TEST(ProjectFile, AStreamedMapIsWrittenInItsPlaceOrNotAtAll) {
    TempDir dir;
    const std::string target = dir.file("p.Brovik");
    Value root = Map{{"Input Data", Map{{"e", 0}}},
                     {"Processed Data", Map{{"e", 0}, {"Run", Map{}}, {"Later", Map{{"e", 1}}}}},
                     {"Tail", NumArray({2, 2}, std::vector<double>{1, 2, 3, 4})}};
    // Points at the empty "Run" node inside root, which marks where the streamed map goes. root
    // must not be altered afterwards, or the pointer could go stale.
    const Value* place = root.asMap().at("Processed Data").asMap().find("Run");
    // What the streamed map stands for, stored whole.
    Value whole = root;
    Map made{{"e", 1}, {"Fam", Map{{"e", 0}, {"A", NumArray::vector({1.5, 2.5})}, {"B", Map{}}}}};
    whole.asMap().at("Processed Data").asMap().set("Run", made);
    // entries counts the entry calls over both levels: the outer "e", then "e", "A" and any "B" in
    // "Fam". With 4 the announced sizes of 2 and 3 are met; 3 leaves "Fam" one short and 5 makes
    // it one too many.
    auto fill = [&](std::size_t entries, bool failing) {
        return StreamedMap{place, 2, [=](EntrySink& out) {
                               out.entry("e", Value(1));
                               // Counts as the second of the two announced outer entries. No call
                               // closes the map; its end follows from the three entries announced
                               // for it.
                               out.beginMap("Fam", 3);
                               out.entry("e", Value(0));
                               Value a = NumArray::vector({1.5, 2.5});
                               out.entry("A", a);
                               // The expected file holds 1.5 and 2.5, so entry must have finished
                               // with the value before it returns. A sink that kept a reference
                               // would write 9.0 instead.
                               a = NumArray::vector({9.0, 9.0});  // dropped once handed over
                               if (failing) throw std::runtime_error("a fan failed");
                               for (std::size_t i = 3; i < entries; ++i) out.entry("B", Map{});
                           }};
    };
    saveProject(root, target, fill(4, false));
    // "Run" sits between "e" and "Later", so byte equality also proves that the streamed map
    // landed at its place and not at the end.
    EXPECT_TRUE(readWholeFile(target) == encodeProjectFile(whole));

    // A failure on the way, or entries other than announced, leave the file as it was.
    const std::string before = readWholeFile(target);
    // An exception from the callback reaches the caller with its own type, while a wrong number of
    // entries is reported as ProjectFileError.
    EXPECT_THROW(saveProject(root, target, fill(4, true)), std::runtime_error);
    EXPECT_THROW(saveProject(root, target, fill(3, false)), ProjectFileError);
    EXPECT_THROW(saveProject(root, target, fill(5, false)), ProjectFileError);
    // The copy compares equal to root but has nodes of its own, so place does not belong to it.
    // Nodes are matched by identity, not by content.
    Value other = root;
    EXPECT_THROW(saveProject(other, target, fill(4, false)), ProjectFileError);  // not a node of that tree
    EXPECT_TRUE(readWholeFile(target) == before);
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(target).parent_path()), fs::directory_iterator{}), 1);
}
