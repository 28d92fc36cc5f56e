// Windows icon files (.ico) of one image: 4 bits a pixel in the VGA palette, fully opaque.
#pragma once
#include <cstdint>
#include <vector>

#include "resources/xpm_image.h"

// The file's bytes: the icon directory, then a BITMAPINFOHEADER, the 16-entry palette, the
// XOR bitmap and the AND mask, both rows from the bottom up.
std::vector<uint8_t> IcoFromImage(const VgaImage& image);
