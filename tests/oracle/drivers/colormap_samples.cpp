// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the colour a published colour map gives at each fraction read from
// standard input (one per line): "r g b a" per line, for the oracle test.
#include <cstdio>
#include <iostream>
#include <string>

#include "model/NumberText.h"
#include "plotting/ColorMaps.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: colormap_samples NAME < fractions\n");
        return 2;
    }
    auto map = brovik::colorMapByName(argv[1]);
    if (!map) {
        std::fprintf(stderr, "no colour map %s\n", argv[1]);
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        auto f = brovik::parseDouble(line);
        if (!f) return 1;
        auto c = (*map)(*f);
        std::printf("%d %d %d %d\n", c.r, c.g, c.b, c.a);
    }
    return 0;
}
