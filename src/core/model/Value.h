// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The project tree is one nested value tree: ordered maps that keep insertion
// order, lists, texts, 64-bit integers, doubles, booleans and contiguous
// numeric arrays of rank 1 to 3. Everything the project stores is a Value.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brovik {

class Value;

// A numeric array of rank 1..3, row-major (C order), any extent including 0.
class NumArray {
public:
    NumArray() : shape_{0} {}
    explicit NumArray(std::vector<std::size_t> shape, double fill = 0.0);
    NumArray(std::vector<std::size_t> shape, std::vector<double> data);

    static NumArray vector(std::vector<double> values);

    std::size_t rank() const { return shape_.size(); }
    const std::vector<std::size_t>& shape() const { return shape_; }
    std::size_t dim(std::size_t axis) const { return axis < shape_.size() ? shape_[axis] : 1; }
    std::size_t size() const { return data_.size(); }
    bool empty() const { return data_.empty(); }

    const std::vector<double>& data() const { return data_; }
    std::vector<double>& data() { return data_; }

    double& operator()(std::size_t i) { return data_[i]; }
    double operator()(std::size_t i) const { return data_[i]; }
    double& operator()(std::size_t i, std::size_t j) { return data_[i * shape_[1] + j]; }
    double operator()(std::size_t i, std::size_t j) const { return data_[i * shape_[1] + j]; }
    double& operator()(std::size_t i, std::size_t j, std::size_t k) {
        return data_[(i * shape_[1] + j) * shape_[2] + k];
    }
    double operator()(std::size_t i, std::size_t j, std::size_t k) const {
        return data_[(i * shape_[1] + j) * shape_[2] + k];
    }

    // Row i of a rank-2 array as a vector.
    std::vector<double> row(std::size_t i) const;
    // Removes row i of a rank-2 array (later rows move up).
    void eraseRow(std::size_t i);

    // Equal shapes and equal elements, NaN equal to NaN (a stored copy).
    bool sameAs(const NumArray& other) const;

private:
    std::vector<std::size_t> shape_;
    std::vector<double> data_;
};

struct MapEntry;

// A key/value map that keeps insertion order. Maps in the project tree are
// small (tens of entries), so a vector with linear lookup is the right shape.
class Map {
public:
    // Special members are defined below, once MapEntry is complete.
    Map();
    ~Map();
    Map(const Map& other);
    Map(Map&& other) noexcept;
    Map& operator=(const Map& other);
    Map& operator=(Map&& other) noexcept;
    Map(std::initializer_list<MapEntry> entries);

    std::size_t size() const;
    bool empty() const;
    bool contains(std::string_view key) const;

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    // Throws std::out_of_range when absent.
    const Value& at(std::string_view key) const;
    Value& at(std::string_view key);

    // Replaces the value of key in place, or appends key at the end.
    Value& set(std::string key, Value value);
    // Appends without looking for key: for callers that know it is new.
    Value& append(std::string key, Value value);
    // Removes the last entry.
    void popBack();
    // Inserts at position pos (clamped); replaces in place when present.
    Value& insertAt(std::size_t pos, std::string key, Value value);
    bool erase(std::string_view key);
    std::size_t indexOf(std::string_view key) const;  // size() when absent

    std::vector<MapEntry>::iterator begin();
    std::vector<MapEntry>::iterator end();
    std::vector<MapEntry>::const_iterator begin() const;
    std::vector<MapEntry>::const_iterator end() const;
    const MapEntry& entry(std::size_t i) const;
    MapEntry& entry(std::size_t i);

    std::vector<std::string> keys() const;
    void reserve(std::size_t n);

private:
    std::vector<MapEntry> entries_;
};

using List = std::vector<Value>;

// A numeric array held through a pointer. A tree is mostly small values
// (keys with texts, numbers and empty maps) next to a few large arrays, and
// an array in place would make every value 56 bytes instead of 40. Copies
// are deep; a moved-from box reads as an empty array.
class ArrayBox {
public:
    ArrayBox(NumArray a) : p_(std::make_unique<NumArray>(std::move(a))) {}
    ArrayBox(const ArrayBox& other) : p_(std::make_unique<NumArray>(other.get())) {}
    ArrayBox(ArrayBox&& other) noexcept = default;
    ArrayBox& operator=(const ArrayBox& other) {
        if (this != &other) p_ = std::make_unique<NumArray>(other.get());
        return *this;
    }
    ArrayBox& operator=(ArrayBox&& other) noexcept = default;
    ~ArrayBox() = default;

    const NumArray& get() const {
        static const NumArray none;
        return p_ ? *p_ : none;
    }
    NumArray& get() {
        if (!p_) p_ = std::make_unique<NumArray>();
        return *p_;
    }

private:
    std::unique_ptr<NumArray> p_;
};

enum class Kind { Null, Bool, Int, Double, Text, List, Map, Array };

class Value {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, List, Map, ArrayBox>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t{i}) {}
    Value(long i) : v_(std::int64_t{i}) {}
    Value(long long i) : v_(std::int64_t{i}) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(List l) : v_(std::move(l)) {}
    Value(Map m) : v_(std::move(m)) {}
    Value(NumArray a) : v_(std::in_place_type<ArrayBox>, std::move(a)) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isText() const { return kind() == Kind::Text; }
    bool isList() const { return kind() == Kind::List; }
    bool isMap() const { return kind() == Kind::Map; }
    bool isArray() const { return kind() == Kind::Array; }

    // Accessors throw std::bad_variant_access on a kind mismatch.
    bool asBool() const { return std::get<bool>(v_); }
    std::int64_t asInt() const { return std::get<std::int64_t>(v_); }
    double asDouble() const { return std::get<double>(v_); }
    // Int or Double as a double.
    double toDouble() const;
    const std::string& asText() const { return std::get<std::string>(v_); }
    std::string& asText() { return std::get<std::string>(v_); }
    const List& asList() const { return std::get<List>(v_); }
    List& asList() { return std::get<List>(v_); }
    const Map& asMap() const { return std::get<Map>(v_); }
    Map& asMap() { return std::get<Map>(v_); }
    const NumArray& asArray() const { return std::get<ArrayBox>(v_).get(); }
    NumArray& asArray() { return std::get<ArrayBox>(v_).get(); }

    // Map shortcuts: nullptr when this is no map or the key is absent.
    const Value* get(std::string_view key) const;
    Value* get(std::string_view key);
    // The text at key, or fallback when absent or not a text.
    std::string textOr(std::string_view key, std::string fallback = {}) const;

    const Storage& storage() const { return v_; }

    // Deep equality: same kinds (Int 1 differs from Double 1.0), same order,
    // arrays equal element by element with NaN equal to NaN.
    friend bool operator==(const Value& a, const Value& b);
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

private:
    Storage v_;
};

struct MapEntry {
    std::string key;
    Value value;
};

// Every item of a decoded tree costs at least one of these: keep them small.
static_assert(sizeof(Value) <= 40 && sizeof(MapEntry) <= 72);

inline Map::Map() = default;
inline Map::~Map() = default;
inline Map::Map(const Map& other) = default;
inline Map::Map(Map&& other) noexcept = default;
inline Map& Map::operator=(const Map& other) = default;
inline Map& Map::operator=(Map&& other) noexcept = default;
inline std::size_t Map::size() const { return entries_.size(); }
inline bool Map::empty() const { return entries_.empty(); }
inline bool Map::contains(std::string_view key) const { return find(key) != nullptr; }
inline void Map::reserve(std::size_t n) { entries_.reserve(n); }
inline Value& Map::append(std::string key, Value value) {
    entries_.push_back(MapEntry{std::move(key), std::move(value)});
    return entries_.back().value;
}
inline void Map::popBack() { entries_.pop_back(); }

const char* kindName(Kind k);

}  // namespace brovik
