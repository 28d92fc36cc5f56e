/*
 * Builds the whole icon in memory by appending little-endian fields to one byte vector. Both
 * bitmap sizes are worked out first, because the directory and the info header state them before
 * any pixel is written. The image must hold width times height palette indices, each below 16.
 */
#include "resources/ico_file.h"

#include "resources/vga_palette.h"

namespace {

constexpr uint32_t DIRECTORY_SIZE = 6 + 16;
constexpr uint32_t INFO_HEADER_SIZE = 40;
constexpr uint32_t PALETTE_SIZE = 16 * 4;
constexpr uint16_t ICON_TYPE = 1;
constexpr uint16_t BITS_PER_PIXEL = 4;

// Each bitmap row is padded to whole 32-bit words.
uint32_t RowBytes(int width, int bits) {
  // Rounds up to 32 bits: 32 pixels take 16 bytes at 4 bits each and 4 bytes at 1 bit.
  return (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
}

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

std::vector<uint8_t> IcoFromImage(const VgaImage& image) {
  const uint32_t xor_size = RowBytes(image.width, BITS_PER_PIXEL) * image.height;
  const uint32_t and_size = RowBytes(image.width, 1) * image.height;
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, ICON_TYPE);
  Put16(out, 1);                                     // images
  out.push_back(static_cast<uint8_t>(image.width));  // 256 would be 0
  out.push_back(static_cast<uint8_t>(image.height));
  out.push_back(16);  // colours
  out.push_back(0);
  Put16(out, 1);  // planes
  Put16(out, BITS_PER_PIXEL);
  // For a 32×32 image this is 40 + 64 + 512 + 128 = 744 bytes.
  Put32(out, INFO_HEADER_SIZE + PALETTE_SIZE + xor_size + and_size);
  Put32(out, DIRECTORY_SIZE);

  Put32(out, INFO_HEADER_SIZE);
  Put32(out, static_cast<uint32_t>(image.width));
  Put32(out, static_cast<uint32_t>(image.height) * 2);  // the XOR bitmap and the AND mask
  Put16(out, 1);
  Put16(out, BITS_PER_PIXEL);
  Put32(out, 0);  // uncompressed
  Put32(out, xor_size + and_size);
  for (int i = 0; i < 4; ++i) Put32(out, 0);  // resolution and colour counts: the defaults
  for (const Rgb& colour : VGA_PALETTE) {
    // Bitmap palette entries store blue first and end in a zero byte.
    out.insert(out.end(), {colour.blue, colour.green, colour.red, 0});
  }

  const uint32_t row_bytes = RowBytes(image.width, BITS_PER_PIXEL);
  for (int y = image.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(row_bytes, 0);
    for (int x = 0; x < image.width; ++x) {
      const uint8_t pixel = image.pixels[static_cast<size_t>(y) * image.width + x];
      // The left pixel of a pair takes the high half: 3 then 10 give 0x3A. An odd width leaves the
      // last low half zero.
      row[x / 2] |= x % 2 == 0 ? pixel << 4 : pixel;
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  out.insert(out.end(), and_size, 0);  // every pixel opaque
  return out;
}
