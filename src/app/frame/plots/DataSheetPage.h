// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lays out and paints the data sheet of a selected fan on one page: the
// texts of dataSheetText in the upper part, the two charts below, drawn by
// the plot canvas the window and brovik-plot use. PDF and SVG are vector
// graphics with the sheet's title in their metadata; PNG is the same page
// rastered.

#include <QPageSize>
#include <optional>

#include "plotting/DataSheet.h"

class QIODevice;

namespace brovik {

enum class SheetFormat { Pdf, Png, Svg };

// The page of a sheet: A4 for Metric fans, Letter for Imperial, unless given.
QPageSize dataSheetPage(const DataSheetText& text, std::optional<QPageSize::PageSizeId> chosen);

// Writes the sheet; dpi is the PNG's resolution. False when the device
// could not be written.
bool writeDataSheet(QIODevice& device, SheetFormat format, const DataSheetInput& in,
                    std::optional<QPageSize::PageSizeId> page = std::nullopt, int dpi = 150);

}  // namespace brovik
