// SPDX-License-Identifier: GPL-3.0-or-later
#include "project/CborDecoder.h"
#include "project/ProjectFile.h"

#include <algorithm>

#include "files/AtomicFile.h"
#include "files/FileAccess.h"
#include "model/Properties.h"
#include "model/TreeKeys.h"

namespace brovik {

namespace {

// Checks a project tree's shape, throwing the first reason it is no project.
class ShapeCheck {
public:
    void root(const Value& r) {
        // Every step tests the kind before calling asMap, because need throws and so ends the
        // check before a value of another kind is read as a map.
        need(r.isMap(), "the root is not a map");
        const Map& m = r.asMap();
        // The size test comes first, so entry(0) and entry(1) exist when their keys are compared.
        // Order counts too: a map with the same two keys the other way round is refused.
        need(m.size() == 2 && m.entry(0).key == kInputData && m.entry(1).key == kProcessedData,
             "the root must hold exactly \"Input Data\" and \"Processed Data\"");
        // Each lambda handles the children of one level and passes its own children down, so the
        // nesting here is the nesting of the tree: family, fan, line.
        branch(m.entry(0).value, kInputData, [&](const Value& family) {
            node(family, "fan family", [&](const Value& fan) {
                node(fan, "fan", [&](const Value& line) { measuredLine(line); });
            });
        });
        branch(m.entry(1).value, kProcessedData, [&](const Value& run) {
            node(run, "interpolation run", [&](const Value& family) {
                node(family, "processed family", [&](const Value& fan) { processedFan(fan); });
            });
        });
    }

private:
    [[noreturn]] static void fail(const std::string& why) { throw ProjectFileError(why); }
    // The message is built before ok is tested here, so it must not read anything that ok is there
    // to guard.
    static void need(bool ok, const std::string& why) {
        if (!ok) fail(why);
    }

    template <typename Child>
    void branch(const Value& b, const char* name, Child child) {
        need(b.isMap(), std::string("\"") + name + "\" is not a map");
        node(b, name, child);
    }

    // Fields are checked by kind; every other entry is a child record.
    template <typename Child>
    void node(const Value& n, const std::string& what, Child child) {
        need(n.isMap(), what + " is not a map");
        for (const auto& e : n.asMap()) {
            // A key that isFieldKey does not know is taken for a child, so a new text field
            // missing there is refused with the "child is not a map" message.
            if (isFieldKey(e.key)) {
                field(e.key, e.value, what);
            } else {
                need(e.value.isMap(), "child \"" + e.key + "\" of a " + what + " is not a map");
                child(e.value);
            }
        }
    }

    void measuredLine(const Value& line) {
        need(line.isMap(), "line is not a map");
        const Value* data = line.get("data");
        // The && chain guards each step: presence, then kind, then rank, and only then dim(1).
        // With a kPropertyCount of 9, a 12 x 9 array passes and a 9 x 12 one fails.
        need(data && data->isArray() && data->asArray().rank() == 2 && data->asArray().dim(1) == kPropertyCount,
             "a line's \"data\" must be a points x 9 array");
        // The required array is settled above; this pass checks the kinds of all fields and turns
        // any child map into an error.
        node(line, "line", [&](const Value&) { fail("a line has no children"); });
    }

    void processedFan(const Value& fan) {
        need(fan.isMap(), "processed fan is not a map");
        const Value* data = fan.get("data");
        need(data && data->isArray() && data->asArray().rank() == 3 && data->asArray().dim(1) == kPropertyCount,
             "a processed fan's \"data\" must be a points x 9 x lines array");
        const Value* angles = fan.get(kInterpolationAngles);
        // The third dimension counts the processed lines, so data of shape 50 x 9 x 11 needs
        // exactly 11 angles. data was proved to have rank 3 just above, which makes dim(2) valid.
        need(angles && angles->isArray() && angles->asArray().rank() == 1 &&
                 angles->asArray().size() == data->asArray().dim(2),
             "\"Interpolation Angles\" must hold one value per processed line");
        // Only presence is tested here, since node would not notice a missing field. The contents
        // are checked when node below passes the entry to field.
        need(fan.get(kEntries) != nullptr, "a processed fan has no \"Entries\"");
        const Value* raw = fan.get("rawData");
        need(raw != nullptr, "a processed fan has no \"rawData\"");
        node(fan, "processed fan", [&](const Value&) { fail("a processed fan has no children"); });
    }

    void entries(const Value& v) {
        need(v.isList() && v.asList().size() == 4, "\"Entries\" must be a list of four plot-page entries");
        for (const auto& entry : v.asList()) {
            need(entry.isMap(), "a plot-page entry is not a map");
            const Value* axis = entry.get(kAxis);
            const Value* props = entry.get(kLineSettings);
            need(axis && axis->isMap() && props && props->isMap(), "a plot-page entry needs \"axis\" and \"properties\"");
            for (const auto& a : axis->asMap()) need(a.value.isText(), "axis setting \"" + a.key + "\" is not a text");
            for (const auto& p : props->asMap()) {
                need(p.value.isMap(), "line setting \"" + p.key + "\" is not a map");
                for (const auto& s : p.value.asMap())
                    need(s.value.isText() || s.value.isBool(), "line setting entry \"" + s.key + "\" has a wrong kind");
            }
            // This setting is optional: an entry without it passes, but one that is there must be
            // a text.
            if (const Value* ip = entry.get(kInterpolationProperty))
                need(ip->isText(), "\"Interpolation Property\" of an entry is not a text");
        }
    }

    // The last branch takes any remaining field to be a text, so a field of another kind needs its
    // own branch before it.
    void field(const std::string& key, const Value& v, const std::string& what) {
        auto kindIs = [&](bool ok) { need(ok, "field \"" + key + "\" of a " + what + " has a wrong kind"); };
        if (key == "e" || key == "FEI Base") kindIs(v.isInt() || v.isBool());
        else if (key == "Diameter") kindIs(v.isNumber());
        else if (key == "data" || key == kInterpolationAngles) kindIs(v.isArray());
        else if (key == kInputAngles) {
            kindIs(v.isList());
            for (const auto& x : v.asList()) kindIs(x.isNumber());
        } else if (key == "rawData") {
            // The size is tested before the two elements are indexed, so a shorter list is refused
            // without being read out of range.
            kindIs(v.isList() && v.asList().size() == 2 && v.asList()[0].isText() && v.asList()[1].isText());
        } else if (key == kEntries) {
            entries(v);
        } else {
            kindIs(v.isText());  // Interpolation Property, Units, Motor Drive, Frequency, Measured RPM
        }
        // what is compared as text, so these two labels must stay the same as those measuredLine
        // and processedFan pass to node.
        if (key == "data" && what != "line" && what != "processed fan") fail("a " + what + " holds no \"data\"");
    }
};

}  // namespace

// Turns the first failure into a returned reason, or nullopt when the shape fits. Exceptions of
// other types pass through.
std::optional<std::string> checkProjectShape(const Value& root) {
    try {
        ShapeCheck().root(root);
    } catch (const ProjectFileError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

namespace {

// A project is one map, maybe behind the self-describe tag; a file that starts
// with anything but a map, a list or a tag is no CBOR we would have written.
bool looksLikeCbor(std::string_view bytes) {
    // substr shortens its count at the end of the input, so fewer than three bytes simply compare
    // unequal. front() below does need at least one byte, which decodeProject ensures.
    if (bytes.substr(0, kSelfDescribeCbor.size()) == kSelfDescribeCbor) return true;
    // The top three bits are the major type: 0xA2 gives 5, a map, while '{' (0x7B) gives 3 and is
    // refused. The cast to unsigned keeps bytes from 0x80 up from turning negative where char is
    // signed.
    const unsigned major = static_cast<std::uint8_t>(bytes.front()) >> 5;
    return major == 4 || major == 5 || major == 6;
}

}  // namespace

Value loadProject(const std::string& path) {
    FileBytes file;
    // The first byte tells CBOR's map, array or tag from anything else: a
    // large file that is no project is refused before it is read.
    const auto firstByteFits = [](unsigned char first) {
        const unsigned major = first >> 5;
        return major == 4 || major == 5 || major == 6;
    };
    try {
        // The smaller of the fixed limit and the memory-based one applies.
        file = readRegularFileBytes(path, std::min(kMaxProjectFileBytes, memoryBoundFileSize()), firstByteFits);
    } catch (const WrongKindError&) {
        throw ProjectFileError("not a Brovik project (not CBOR)");
    } catch (const FileReadError& e) {
        throw ProjectFileError(e.what());
    }
    return decodeProject(file.view());
}

Value decodeProject(std::string_view bytes) {
    if (bytes.empty()) throw ProjectFileError("empty file");
    if (!looksLikeCbor(bytes)) throw ProjectFileError("not a Brovik project (not CBOR)");
    Value root = decodeCbor(bytes);
    // The shape is checked only after the whole tree is decoded; the reason found is put in the
    // brackets of the message.
    if (auto why = checkProjectShape(root)) throw ProjectFileError("not a Brovik project (" + *why + ")");
    return root;
}

void saveProject(const Value& root, const std::string& path, const StreamedMap& streamed) {
    try {
        AtomicFileWriter file(path, WriteTarget::Project);
        file.write(kSelfDescribeCbor);
        encodeCborStreamed(root, streamed, [&file](std::span<const std::string_view> pieces) { file.write(pieces); });
        // Reached only when the whole coding has been written. A wrong entry count makes
        // encodeCborStreamed throw a ProjectFileError, which skips this line and passes the
        // handler below unchanged.
        file.commit();
    } catch (const FileWriteError& e) {
        throw ProjectFileError(e.message());
    }
}

void saveProject(const Value& root, const std::string& path) {
    // The self-describe tag, then the tree's heads and its arrays' bytes
    // straight from the tree.
    const CborPieces coded = encodeCborPieces(root);
    // The views point into coded and into root's arrays, so coded has to be a named object that
    // lives until the write is done.
    std::vector<std::string_view> pieces = coded.pieces();
    // The tag goes in as a piece of its own, because the array positions kept in coded count from
    // the start of its heads.
    pieces.insert(pieces.begin(), kSelfDescribeCbor);
    try {
        writeFileAtomically(path, pieces, WriteTarget::Project);
    } catch (const FileWriteError& e) {
        throw ProjectFileError(e.message());
    }
}

}  // namespace brovik
