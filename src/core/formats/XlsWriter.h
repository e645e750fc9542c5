#pragma once
// A writer of Excel 97-2003 workbooks (BIFF8 records in a "Workbook" stream of
// a compound file). It covers what Brovik's exports need: text (through the
// shared-string table), numbers and blank cells; cell formats made of the
// default font (Arial 10) regular or bold, a solid fill from the default
// palette, thin / medium / dotted borders and the horizontal alignment;
// merged ranges and column widths.
//
// A workbook is built in memory and written in one piece: save() writes a
// temporary file next to the target and renames it over the target, so a
// failed save leaves an earlier file untouched.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brovik::xls {

struct XlsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::uint32_t kMaxRows = 65536;
inline constexpr std::uint32_t kMaxColumns = 256;
inline constexpr std::size_t kMaxSheetNameLength = 31;

// Palette indices of the default (BIFF8) palette used by the exports.
namespace colour {
inline constexpr std::uint8_t White = 1;
inline constexpr std::uint8_t Silver = 22;       // C0C0C0
inline constexpr std::uint8_t LightYellow = 43;  // FFFF99
inline constexpr std::uint8_t Lime = 50;         // 99CC00
inline constexpr std::uint8_t Orange = 53;       // FF6600
}  // namespace colour

// The RGB value (0xRRGGBB) of a palette index 8..63 of the default palette.
std::uint32_t defaultPaletteColour(int index);

enum class Line : std::uint8_t { None = 0, Thin = 1, Medium = 2, Dotted = 4 };
enum class HAlign : std::uint8_t { General = 0, Left = 1, Centre = 2, Right = 3 };

struct CellStyle {
    std::uint8_t fill = 0;  // palette index of a solid fill; 0 = no fill
    Line left = Line::None;
    Line top = Line::None;
    Line bottom = Line::None;
    Line right = Line::None;
    HAlign align = HAlign::General;
    bool bold = false;

    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// A cell format registered with a workbook (its XF index).
using StyleId = std::uint16_t;

class Workbook;

class Sheet {
public:
    const std::string& name() const { return name_; }

    // Cells; a later write to the same cell replaces the earlier one.
    // Throws XlsError outside 65,536 rows x 256 columns, and for a number
    // that is not finite (the format has no NaN or infinity).
    void text(std::uint32_t row, std::uint32_t col, std::string_view utf8, StyleId style);
    void number(std::uint32_t row, std::uint32_t col, double value, StyleId style);
    void blank(std::uint32_t row, std::uint32_t col, StyleId style);

    // A merged range, rows r1..r2 and columns c1..c2 inclusive. The cells of
    // the range are written by the caller (the first holds the content, the
    // others are usually blank cells of the same style). A range of a single
    // cell is no merge and is ignored. Throws XlsError on a range outside the
    // sheet or one that overlaps an earlier range.
    void merge(std::uint32_t r1, std::uint32_t r2, std::uint32_t c1, std::uint32_t c2);

    // Column width in 1/256 of the width of the default font's "0".
    void columnWidth(std::uint32_t col, std::uint16_t width);

    std::size_t cellCount() const { return cells_.size(); }
    // Room for n cells (a hint).
    void reserve(std::size_t n) { cells_.reserve(n); }

private:
    friend class Workbook;
    Sheet(Workbook* book, std::string name) : book_(book), name_(std::move(name)) {}

    enum class CellKind : std::uint8_t { Blank, Number, Text };
    struct Cell {
        std::uint32_t key;  // row << 8 | col
        StyleId xf;
        CellKind kind;
        union {
            double number;
            std::uint32_t sst;
        };
    };
    struct Range {
        std::uint16_t r1, r2;
        std::uint8_t c1, c2;
    };
    struct Width {
        std::uint8_t col;
        std::uint16_t width;
    };

    void put(std::uint32_t row, std::uint32_t col, const Cell& cell);
    // Cells in row-major order, one per position (the last write wins).
    void normalise();

    Workbook* book_;
    std::string name_;
    std::vector<Cell> cells_;
    std::vector<Range> merges_;
    std::vector<Width> widths_;
};

class Workbook {
public:
    Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // The format of the given look; equal looks share one format.
    StyleId addStyle(const CellStyle& style);

    // Adds a worksheet. Throws XlsError when the name breaks the format's
    // rules (empty, longer than 31 characters, one of : \ / ? * [ ], a quote
    // at either end, or equal to an earlier sheet's name ignoring case).
    Sheet& addSheet(std::string_view name);

    std::size_t sheetCount() const { return sheets_.size(); }
    Sheet& sheet(std::size_t i) { return *sheets_[i]; }

    // The whole file: a compound file with the "Workbook" stream.
    std::string toBytes();
    // Writes the file atomically; throws FileWriteError (formats/AtomicFile.h).
    void save(const std::string& path);

private:
    friend class Sheet;
    std::uint32_t intern(std::string_view utf8);

    std::vector<CellStyle> styles_;
    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::vector<std::string> strings_;  // UTF-8, in SST order
    std::unordered_map<std::string, std::uint32_t> stringIndex_;
};

// A name a worksheet may carry, made from any text: the characters the format
// refuses become "_", at most 31 characters, "_" for an empty name, and a
// " (2)", " (3)", ... suffix when `taken` already holds it (ignoring case).
std::string makeSheetName(std::string_view wanted, const std::vector<std::string>& taken);

}  // namespace brovik::xls
