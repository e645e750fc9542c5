// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/Value.h"

#include <cmath>
#include <stdexcept>

namespace brovik {

namespace {
// Carries out the array, map and value operations of the project tree. An array keeps its elements
// in one flat vector whose length is the product of the extents, which the constructors either
// create or check. Map lookups scan the entries in order; writing by key goes through the same
// lookup, so an existing key keeps its place, and a value's own lookups end there too. Equality
// walks two trees in step and leaves arrays to their own comparison.
std::size_t product(const std::vector<std::size_t>& shape) {
    std::size_t n = 1;
    for (std::size_t d : shape) n *= d;
    return n;
}
}  // namespace

// The element count is taken from the member shape_, because the parameter has already been moved
// from. This relies on shape_ being declared before data_.
NumArray::NumArray(std::vector<std::size_t> shape, double fill)
    : shape_(std::move(shape)), data_(product(shape_), fill) {
    // The product of an empty shape is 1, so the element count cannot reveal a missing rank and it
    // is tested on its own.
    if (shape_.empty() || shape_.size() > 3) throw std::invalid_argument("array rank must be 1 to 3");
}

NumArray::NumArray(std::vector<std::size_t> shape, std::vector<double> data)
    : shape_(std::move(shape)), data_(std::move(data)) {
    if (shape_.empty() || shape_.size() > 3) throw std::invalid_argument("array rank must be 1 to 3");
    // Shape {2, 3} needs 6 values; a shape with a zero extent, such as {0, 5}, needs none.
    if (product(shape_) != data_.size()) throw std::invalid_argument("array shape does not match its data");
}

NumArray NumArray::vector(std::vector<double> values) {
    // Read before the move below, which takes the elements out of values.
    std::size_t n = values.size();
    return NumArray({n}, std::move(values));
}

// With 4 columns, row 2 is a copy of elements 8 to 11. The index is not checked here, so the
// caller must keep it below dim(0).
std::vector<double> NumArray::row(std::size_t i) const {
    std::size_t cols = dim(1);
    auto first = data_.begin() + static_cast<std::ptrdiff_t>(i * cols);
    return std::vector<double>(first, first + static_cast<std::ptrdiff_t>(cols));
}

void NumArray::eraseRow(std::size_t i) {
    if (shape_.empty() || i >= shape_[0]) throw std::out_of_range("row index out of range");
    // The test above also rules out a first extent of 0, so the divisor is not zero. Shape {4, 3}
    // gives a stride of 3; removing row 1 erases elements 3 to 5 and leaves {3, 3}.
    std::size_t stride = data_.size() / shape_[0];
    auto first = data_.begin() + static_cast<std::ptrdiff_t>(i * stride);
    data_.erase(first, first + static_cast<std::ptrdiff_t>(stride));
    --shape_[0];
}

bool NumArray::sameAs(const NumArray& other) const {
    if (shape_ != other.shape_) return false;
    for (std::size_t i = 0; i < data_.size(); ++i) {
        double a = data_[i], b = other.data_[i];
        if (std::isnan(a) && std::isnan(b)) continue;
        // 0.0 == -0.0 holds, so the signs are compared as well and the two zeros count as
        // different.
        if (a != b || std::signbit(a) != std::signbit(b)) return false;
    }
    return true;
}

Map::Map(std::initializer_list<MapEntry> entries) {
    // A repeated key keeps its first position and takes its last value: a=1, b=2, a=3 becomes a=3,
    // b=2.
    for (const auto& e : entries) set(e.key, e.value);
}

// The pointer leads into the entry vector, so adding or removing entries can leave it dangling.
const Value* Map::find(std::string_view key) const {
    for (const auto& e : entries_)
        if (e.key == key) return &e.value;
    return nullptr;
}

Value* Map::find(std::string_view key) {
    for (auto& e : entries_)
        if (e.key == key) return &e.value;
    return nullptr;
}

const Value& Map::at(std::string_view key) const {
    if (const Value* v = find(key)) return *v;
    throw std::out_of_range("no entry \"" + std::string(key) + "\"");
}

Value& Map::at(std::string_view key) {
    if (Value* v = find(key)) return *v;
    throw std::out_of_range("no entry \"" + std::string(key) + "\"");
}

Value& Map::set(std::string key, Value value) {
    // The lookup has to come before key is moved into a new entry.
    if (Value* v = find(key)) {
        *v = std::move(value);
        return *v;
    }
    entries_.push_back(MapEntry{std::move(key), std::move(value)});
    return entries_.back().value;
}

Value& Map::insertAt(std::size_t pos, std::string key, Value value) {
    if (Value* v = find(key)) {
        *v = std::move(value);
        return *v;
    }
    // Keeps the iterator below within the vector: a position past the end, up to the largest
    // size_t, appends.
    if (pos > entries_.size()) pos = entries_.size();
    auto it = entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(pos),
                              MapEntry{std::move(key), std::move(value)});
    return it->value;
}

bool Map::erase(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key == key) {
            entries_.erase(it);
            // Leaves at once, since the erase has invalidated the iterator.
            return true;
        }
    }
    return false;
}

std::size_t Map::indexOf(std::string_view key) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].key == key) return i;
    return entries_.size();
}

std::vector<MapEntry>::iterator Map::begin() { return entries_.begin(); }
std::vector<MapEntry>::iterator Map::end() { return entries_.end(); }
std::vector<MapEntry>::const_iterator Map::begin() const { return entries_.begin(); }
std::vector<MapEntry>::const_iterator Map::end() const { return entries_.end(); }
const MapEntry& Map::entry(std::size_t i) const { return entries_.at(i); }
MapEntry& Map::entry(std::size_t i) { return entries_.at(i); }

std::vector<std::string> Map::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.key);
    return out;
}

// Integers beyond 2^53 in magnitude may be rounded. A kind that is no number throws from asDouble.
double Value::toDouble() const {
    if (isInt()) return static_cast<double>(asInt());
    return asDouble();
}

const Value* Value::get(std::string_view key) const {
    return isMap() ? asMap().find(key) : nullptr;
}

Value* Value::get(std::string_view key) {
    return isMap() ? asMap().find(key) : nullptr;
}

std::string Value::textOr(std::string_view key, std::string fallback) const {
    const Value* v = get(key);
    // A stored empty text is returned as it is; it does not count as absent.
    return (v && v->isText()) ? v->asText() : fallback;
}

bool operator==(const Value& a, const Value& b) {
    // Once the kinds agree, the accessors below cannot meet a mismatch on either side.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Kind::Null: return true;
        case Kind::Bool: return a.asBool() == b.asBool();
        case Kind::Int: return a.asInt() == b.asInt();
        case Kind::Double: {
            double x = a.asDouble(), y = b.asDouble();
            if (std::isnan(x) && std::isnan(y)) return true;
            return x == y && std::signbit(x) == std::signbit(y);
        }
        case Kind::Text: return a.asText() == b.asText();
        // The vector comparison comes back to this operator for its elements, so nested lists and
        // maps recurse.
        case Kind::List: return a.asList() == b.asList();
        case Kind::Map: {
            const Map& m = a.asMap();
            const Map& n = b.asMap();
            // Entries are compared by position, so the same keys in another order make two maps
            // unequal.
            if (m.size() != n.size()) return false;
            for (std::size_t i = 0; i < m.size(); ++i)
                if (m.entry(i).key != n.entry(i).key || m.entry(i).value != n.entry(i).value) return false;
            return true;
        }
        case Kind::Array: return a.asArray().sameAs(b.asArray());
    }
    return false;
}

const char* kindName(Kind k) {
    switch (k) {
        case Kind::Null: return "null";
        case Kind::Bool: return "boolean";
        case Kind::Int: return "integer";
        case Kind::Double: return "double";
        case Kind::Text: return "text";
        case Kind::List: return "list";
        case Kind::Map: return "map";
        case Kind::Array: return "array";
    }
    return "?";
}

}  // namespace brovik
