// SPDX-License-Identifier: GPL-3.0-or-later
// Reads WIDTH x HEIGHT pixels of raw RGB (3 bytes each, rows top down) from
// standard input and writes them as PNG to standard output through the
// engine's PNG writer, for the oracle test.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "png/PngWriter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: png_rgb WIDTH HEIGHT < rgb > png\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const std::string rgb((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (width <= 0 || height <= 0 || rgb.size() != std::size_t(width) * height * 3) return 1;
    // A stride wider than the row, as images with padded rows have.
    const std::size_t stride = std::size_t(width) + 3;
    std::vector<std::uint32_t> pixels(stride * height, 0xdeadbeef);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (std::size_t(y) * width + x) * 3;
            pixels[y * stride + x] = 0xff000000u | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        }
    const std::string png = brovik::encodePngRgb(pixels.data(), width, height, stride);
    std::fwrite(png.data(), 1, png.size(), stdout);
    return 0;
}
