// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plot command's usage and help, shared by brovik-cli (which hands the
// command over) and brovik-plot (which draws).

namespace brovik::cli {

inline constexpr const char* kPlotUsage =
    "plot --project FILE.Brovik --node PATH [--page Pressure|Power|Efficiency|Noise] [--point ROW] "
    "--out FILE.png|FILE.svg|FILE.pdf|FILE.json|DIR/|- [--format png|svg|pdf|json] [--size 1600x1000] "
    "[--scale F | --dpi N] "
    "[--plot-data PROPERTY] [--options grid,xlog,ylog] [--lines LINES.json] [--density RHO] [--quiet]";

inline constexpr const char* kPlotSummary = "draw a node's plot as PNG, SVG or PDF, or describe it as JSON";

inline constexpr const char* kPlotDetails =
    "Draws the plot the window shows for a node: imported data (a family, fan,\n"
    "line or, with --point, one point of a line) or a processed fan's\n"
    "performance map with its stored line settings. A processed run or family\n"
    "(or the whole \"Processed Data\") draws the map of every fan under it into\n"
    "a folder, one file per fan named after the fan as catalogs are, the\n"
    "same picture the fan alone would give.\n"
    "\n"
    "  --project FILE    the project file (- reads it from standard input)\n"
    "  --node PATH       the node, as \"Input Data/Family/Fan\" or a JSON array\n"
    "                    of the keys from the root\n"
    "  --page PAGE       Pressure (default), Power, Efficiency or Noise\n"
    "  --point ROW       a point of the line PATH names, by row number\n"
    "  --out FILE        the picture; its extension chooses the type: .png,\n"
    "                    .svg or .pdf (vector), or .json (what is drawn, in\n"
    "                    data units); a name without extension gets .png;\n"
    "                    - writes to standard output; for a run or family the\n"
    "                    folder the maps go into (it must exist; a name that\n"
    "                    ends with / always means a folder)\n"
    "  --format TYPE     with --out - or a folder: png (the default), svg, pdf\n"
    "                    or json\n"
    "  --size WxH        the picture in pixels, 16 to 20000 each (1600x1000)\n"
    "  --scale F         draws text, lines and markers F times as large, for\n"
    "                    print-size pictures (0.25 to 16; default 1)\n"
    "  --dpi N           the same as --scale N/96\n"
    "  --plot-data PROP  the property an input plot shows on its page\n"
    "  --options LIST    grid, xlog, ylog, comma-separated\n"
    "  --lines FILE      line settings (line id -> setting, as stored) drawn on\n"
    "                    the page of a processed fan instead of the stored ones\n"
    "                    (- reads them from standard input)\n"
    "  --density RHO     draws a processed fan's map at site air of this density\n"
    "                    (kg/m3 for a Metric fan, lb/ft3 for Imperial) instead\n"
    "                    of the page's own: pressures and power by RHO over\n"
    "                    standard air, noise by 20 log10 of it, FEI at site air;\n"
    "                    the title names the air\n"
    "  --quiet           with a folder: no result line\n"
    "\n"
    "Line settings of a map that cannot be drawn are named on stderr, one per\n"
    "line; the rest of the map is still written and the exit status is 1.\n"
    "Into a folder, the maps are worked out on all cores; a fan whose map\n"
    "cannot be written is named on stderr, the others are still written, the\n"
    "exit status is 1, and \"N maps written.\" ends the command.\n";

}  // namespace brovik::cli
