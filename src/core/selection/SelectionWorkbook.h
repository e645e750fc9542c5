// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The selection's table as a workbook a customer or a colleague can sort and
// filter: one row per candidate, number cells in the units shown, the fans
// left out after the kept ones with their reasons.

#include <string>
#include <vector>

#include "selection/FanSelection.h"

namespace brovik {

// The workbook's bytes (.xlsx), sheet "Selection". Throws workbook::write::WorkbookWriteError only
// for what the format cannot hold.
std::string selectionWorkbook(const std::vector<Candidate>& candidates, const CustomerUnits& units);

}  // namespace brovik
