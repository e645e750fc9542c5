// SPDX-License-Identifier: GPL-3.0-or-later
#include "workbook/read/SerialDates.h"

namespace brovik::workbook::read {

namespace {

// Days from the civil date 1970-01-01 (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Counts the year from March, so January and February belong to the year before and the leap
    // day falls at the year's end, where it shifts no later month.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // For March the month term is 0 and for February 11; 153 / 5 spreads the 30- and 31-day
    // months.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 2024-03-01 has era 5, yoe 24, doy 0 and doe 8766, so 730485 + 8766 - 719468 = 19783.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Takes exactly n digits off the front of s. On failure s is left as it was, but out may already
// hold part of a number.
bool readDigits(std::string_view& s, std::size_t n, unsigned& out) {
    if (s.size() < n) return false;
    out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + static_cast<unsigned>(s[i] - '0');
    }
    s.remove_prefix(n);
    return true;
}

}  // namespace

bool isoDateToSerial(std::string_view s, bool date1904, double& serial) {
    double days = 0;
    bool haveDate = false;
    // A dash at index 4 marks a date. Other text, such as "12:30:00", goes straight to the time
    // part with days at 0.
    if (s.size() >= 10 && s[4] == '-') {
        unsigned y, m, d;
        std::string_view p = s;
        if (!readDigits(p, 4, y) || p.empty() || p[0] != '-') return false;
        p.remove_prefix(1);
        if (!readDigits(p, 2, m) || p.empty() || p[0] != '-') return false;
        p.remove_prefix(1);
        if (!readDigits(p, 2, d)) return false;
        static constexpr unsigned kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (m < 1 || m > 12 || d < 1 || d > kMonthDays[m - 1]) return false;
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        // The table lets 29 February through for any year, so the leap rule is applied here.
        if (m == 2 && d == 29 && !leap) return false;
        const long long civil = daysFromCivil(y, m, d);
        if (date1904) {
            days = static_cast<double>(civil - daysFromCivil(1904, 1, 1));
        } else {
            // Serial 1 is 1900-01-01; serial 60 is the fictitious 1900-02-29,
            // so dates from March 1900 on count from 1899-12-30.
            const long long fromEpoch = civil - daysFromCivil(1899, 12, 31);
            // 1900-02-28 gives 59 and 1900-03-01 gives 60 + 1 = 61, so no real date yields 60.
            days = static_cast<double>(civil >= daysFromCivil(1900, 3, 1) ? fromEpoch + 1 : fromEpoch);
        }
        haveDate = true;
        s = p;
        // Only T or t may part date and time; a caller whose text has a space there must replace
        // it first.
        if (!s.empty() && (s[0] == 'T' || s[0] == 't')) s.remove_prefix(1);
        else if (!s.empty()) return false;
    }
    double fraction = 0;
    if (!s.empty()) {
        unsigned h, mi, sec = 0;
        if (!readDigits(s, 2, h) || s.empty() || s[0] != ':') return false;
        s.remove_prefix(1);
        if (!readDigits(s, 2, mi)) return false;
        double frac = 0;
        if (!s.empty() && s[0] == ':') {
            s.remove_prefix(1);
            if (!readDigits(s, 2, sec)) return false;
            if (!s.empty() && s[0] == '.') {
                s.remove_prefix(1);
                double scale = 0.1;
                if (s.empty() || s[0] < '0' || s[0] > '9') return false;
                while (!s.empty() && s[0] >= '0' && s[0] <= '9') {
                    frac += (s[0] - '0') * scale;
                    scale /= 10;
                    s.remove_prefix(1);
                }
            }
        }
        // A zone designator is accepted and ignored: workbook times are local.
        if (!s.empty() && (s == "Z" || ((s[0] == '+' || s[0] == '-') && s.size() == 6 && s[3] == ':'))) s = {};
        // Hour 24 and second 60 pass, so "24:00" gives a fraction of 1.0, the start of the next
        // day. Leftover text is refused.
        if (!s.empty() || h > 24 || mi > 59 || sec > 60) return false;
        fraction = (h * 3600.0 + mi * 60.0 + sec + frac) / 86400.0;
    } else if (!haveDate) {
        return false;
    }
    // Written on success only: "2024-03-01T12:30:00" gives 45352 + 45000 / 86400, about
    // 45352.5208.
    serial = days + fraction;
    return true;
}

}  // namespace brovik::workbook::read
