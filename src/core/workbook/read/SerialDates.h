// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dates and times as serial numbers of the workbook date systems.

#include <string_view>

namespace brovik::workbook::read {

// The serial number of an ISO 8601 date/time text ("2024-03-01",
// "2024-03-01T12:30:00", "12:30:00") in the 1900 or 1904 date system; false
// when the text does not read.
bool isoDateToSerial(std::string_view text, bool date1904, double& serial);

}  // namespace brovik::workbook::read
