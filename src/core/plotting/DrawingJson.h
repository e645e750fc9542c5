// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drawing as data: what a recording canvas holds, written as one JSON
// document in data units (title, axis labels and ranges, every line and text
// with its role), so that reports and tests can use a map without reading
// pixels. Text boxes are in pixels of the picture the canvas was laid out for.

#include "model/Value.h"
#include "plotting/RecordingCanvas.h"

namespace brovik {

Value drawingDocument(const RecordingCanvas& canvas);

}  // namespace brovik
