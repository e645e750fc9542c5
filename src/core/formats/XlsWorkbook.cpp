#include "formats/XlsWorkbook.h"

#ifdef BROVIK_HAVE_FREEXL

#include <freexl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "formats/SheetBuilder.h"

namespace brovik::xlsx {

namespace {

class XlsWorkbook final : public Workbook {
public:
    XlsWorkbook(const std::string& path, const Limits& limits) : limits_(limits) {
        if (freexl_open(path.c_str(), &handle_) != FREEXL_OK) {
            if (handle_) freexl_close(handle_);
            handle_ = nullptr;
            throw XlsxError("not a readable workbook");
        }
        unsigned int count = 0, mode = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count > limits_.maxSheets)
            fail("bad sheet count");
        if (freexl_get_info(handle_, FREEXL_BIFF_DATEMODE, &mode) == FREEXL_OK)
            date1904_ = mode == FREEXL_BIFF_DATEMODE_1904;
        std::vector<std::string> names;
        for (unsigned int i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name)
                fail("bad sheet name");
            names.emplace_back(name);
        }
        setSheetNames(std::move(names));
    }
    ~XlsWorkbook() override {
        if (handle_) freexl_close(handle_);
    }

    // FreeXL reads through one active worksheet: one sheet at a time.
    Sheet readSheet(std::size_t index) override {
        checkIndex(index);
        std::lock_guard lock(mutex_);
        if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK)
            throw XlsxError("cannot select worksheet");
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(handle_, &rows, &cols) != FREEXL_OK) throw XlsxError("bad dimensions");
        if (rows > kMaxRows) throw XlsxError("too many rows");
        if (static_cast<std::size_t>(rows) * cols > limits_.maxCellsPerSheet) throw XlsxError("too many cells");
        static const std::vector<std::string> noShared;
        SheetBuilder b(&noShared, limits_.maxCellsPerSheet);
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle_, r, c, &v) != FREEXL_OK) throw XlsxError("unreadable cell");
                switch (v.type) {
                    case FREEXL_CELL_INT: b.add(r, c, CellType::Number, v.value.int_value); break;
                    case FREEXL_CELL_DOUBLE:
                        if (std::isfinite(v.value.double_value)) b.add(r, c, CellType::Number, v.value.double_value);
                        else b.add(r, c, CellType::Error, b.own("#NUM!"));
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                        b.add(r, c, CellType::Text, b.own(v.value.text_value ? v.value.text_value : ""));
                        break;
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME: {
                        double serial = 0;
                        std::string text = v.value.text_value ? v.value.text_value : "";
                        std::replace(text.begin(), text.end(), ' ', 'T');
                        if (isoDateToSerial(text, date1904_, serial)) b.add(r, c, CellType::Number, serial);
                        else b.add(r, c, CellType::Error, b.own(text));
                        break;
                    }
                    default: break;
                }
            }
            if (cols) b.extent(r, static_cast<std::uint32_t>(cols - 1));
        }
        return b.finish();
    }

private:
    [[noreturn]] void fail(const char* why) {
        freexl_close(handle_);
        handle_ = nullptr;
        throw XlsxError(why);
    }

    const void* handle_ = nullptr;
    Limits limits_;
    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Workbook> openXlsFile(const std::string& path, const Limits& limits) {
    return std::make_unique<XlsWorkbook>(path, limits);
}

}  // namespace brovik::xlsx

#endif
