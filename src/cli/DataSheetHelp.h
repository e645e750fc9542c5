// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The datasheet command's usage and help, shared by brovik-cli (which hands
// the command over) and brovik-plot (which draws the page).

namespace brovik::cli {

inline constexpr const char* kDataSheetUsage =
    "datasheet --project FILE.Brovik --run RUN --fan [FAMILY/]FAN --flow Q --pressure P "
    "[--pressure-kind static|total] [--density RHO | --altitude H --temperature T] [--flow-unit U] "
    "[--pressure-unit U] [--power-unit U] [limits as for select] [--page A4|Letter] [--heading TEXT] [--dpi N] "
    "--out FILE.pdf|FILE.png|FILE.svg";

inline constexpr const char* kDataSheetSummary = "write the one-page data sheet of a fan selected for a duty point";

inline constexpr const char* kDataSheetDetails =
    "Selects the fan FAN of the run RUN for the duty point, as select does,\n"
    "and writes one page a customer can be sent: the heading, program,\n"
    "date and project; the fan, its family and blade angle or speed; the\n"
    "duty point and the site air; the operating point's values with their\n"
    "units; the fan's curve with the duty point, the system curve, the\n"
    "neighbouring lines and the efficiency islands; the power curve; and\n"
    "the notes of the selection (out of the measured range, extrapolated).\n"
    "\n"
    "  --fan [FAMILY/]FAN  the fan; its family too where two families of\n"
    "                      the run hold a fan of that name\n"
    "  --flow, --pressure, --pressure-kind, --density, --altitude,\n"
    "  --temperature, --flow-unit, --pressure-unit, --power-unit\n"
    "                      the duty point, site air and units as for select\n"
    "  --min-fei, --max-noise, --max-power, --max-speed, --max-tip-speed,\n"
    "  --stall-margin      limits as for select: a fan that breaks one still\n"
    "                      has its sheet, with the reason among its notes\n"
    "  --page PAGE         A4 or Letter (default: Letter for an Imperial fan,\n"
    "                      A4 for a Metric one)\n"
    "  --heading TEXT      the maker's heading at the top of the page\n"
    "  --dpi N             the resolution of a PNG page (default 150)\n"
    "  --out FILE          .pdf (vector, the default for a name without\n"
    "                      extension), .png or .svg\n";

}  // namespace brovik::cli
