// The two icons: the XPM images compiled in, and the committed .ico files decoded on their own.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "resources/icons.h"
#include "resources/vga_palette.h"
#include "resources/xpm_image.h"

namespace {

constexpr int SIDE = 32;
// Palette indexes rather than colours: ReadXpm gives its pixels as such indexes, which is why they
// compare with the nibbles of an .ico below.
constexpr uint8_t VGA_BLACK = 0, VGA_WHITE = 15;

struct Icon {
  // Also the stem of the committed file: icon_1 is read from RESOURCES_DIR as icon_1.ico.
  const char* name;
  const char* const* xpm;
};
const Icon ICONS[] = {{"icon_1", ICON_1}, {"icon_2", ICON_2}};

// A file that cannot be opened gives no bytes, which the size check in IcoFilesHoldTheXpmImages
// then reports.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Little-endian number of size bytes, at most 4, built from the last byte down: 2C 01 gives 0x01,
// then 0x012C, which is 300. at() throws past the end instead of reading on.
uint32_t Le(const std::vector<uint8_t>& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes.at(at + i);
  return value;
}

TEST(Icons, XpmImagesAre32SquareInTheVgaPaletteOnAButton) {
  for (const Icon& icon : ICONS) {
    SCOPED_TRACE(icon.name);
    const XpmRead read = ReadXpm(icon.xpm);
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.image.width, SIDE);
    ASSERT_EQ(read.image.height, SIDE);
    const std::vector<uint8_t>& pixels = read.image.pixels;
    EXPECT_LE(std::set<uint8_t>(pixels.begin(), pixels.end()).size(), 16u);
    // Each edge stops one short of a corner: white covers columns and rows 0 to 30, black 1 to 31,
    // so the top right and bottom left pixels, where the two colours meet, are left open.
    for (int i = 0; i < SIDE - 1; ++i) {  // the button's raised edge
      EXPECT_EQ(pixels[i], VGA_WHITE);
      EXPECT_EQ(pixels[i * SIDE], VGA_WHITE);
      EXPECT_EQ(pixels[(SIDE - 1) * SIDE + i + 1], VGA_BLACK);
      EXPECT_EQ(pixels[(i + 1) * SIDE + SIDE - 1], VGA_BLACK);
    }
  }
  EXPECT_NE(ReadXpm(ICON_1).image.pixels, ReadXpm(ICON_2).image.pixels);
}

TEST(Icons, IcoFilesHoldTheXpmImages) {
  for (const Icon& icon : ICONS) {
    SCOPED_TRACE(icon.name);
    const std::vector<uint8_t> ico =
        FileBytes(std::string(RESOURCES_DIR) + "/" + icon.name + ".ico");
    const uint32_t xor_size = SIDE * SIDE / 2, and_size = SIDE * 4;
    // 6 + 16 + 40 + 64 + 512 + 128 = 766 bytes. An ASSERT, since the plain indexing below relies
    // on this size.
    ASSERT_EQ(ico.size(), 6u + 16 + 40 + 64 + xor_size + and_size);
    // The directory of one 32×32 image of 16 colours, 4 bits a pixel.
    EXPECT_EQ(Le(ico, 0, 2), 0u);
    EXPECT_EQ(Le(ico, 2, 2), 1u);
    EXPECT_EQ(Le(ico, 4, 2), 1u);
    EXPECT_EQ(ico[6], SIDE);
    EXPECT_EQ(ico[7], SIDE);
    EXPECT_EQ(ico[8], 16);
    EXPECT_EQ(Le(ico, 10, 2), 1u);
    EXPECT_EQ(Le(ico, 12, 2), 4u);
    // The image's size is all that follows the 22 bytes of directory: 766 - 22 = 744.
    EXPECT_EQ(Le(ico, 14, 4), ico.size() - 22);
    EXPECT_EQ(Le(ico, 18, 4), 22u);
    // The BITMAPINFOHEADER: twice the height, for the XOR bitmap and the AND mask.
    const size_t info = 22;
    EXPECT_EQ(Le(ico, info, 4), 40u);
    EXPECT_EQ(Le(ico, info + 4, 4), uint32_t{SIDE});
    EXPECT_EQ(Le(ico, info + 8, 4), uint32_t{2 * SIDE});
    EXPECT_EQ(Le(ico, info + 12, 2), 1u);
    EXPECT_EQ(Le(ico, info + 14, 2), 4u);
    EXPECT_EQ(Le(ico, info + 16, 4), 0u);
    const size_t palette = info + 40;
    for (size_t i = 0; i < VGA_PALETTE.size(); ++i) {
      // Palette entries are stored as blue, green, red and a spare byte, so the bytes are taken in
      // reverse.
      const Rgb entry{ico[palette + 4 * i + 2], ico[palette + 4 * i + 1], ico[palette + 4 * i]};
      EXPECT_EQ(entry, VGA_PALETTE[i]) << "palette entry " << i;
    }
    // The XOR bitmap from the bottom row up, the left pixel in the high nibble.
    const std::vector<uint8_t> pixels = ReadXpm(icon.xpm).image.pixels;
    const size_t bits = palette + 64;
    for (int y = 0; y < SIDE; ++y) {
      for (int x = 0; x < SIDE; ++x) {
        // A row is 16 bytes. Pixel x = 5 of the top row, y = 0, lies at 31 * 16 + 2 = 498 past
        // bits and, x being odd, in the low nibble.
        const uint8_t byte = ico[bits + (SIDE - 1 - y) * SIDE / 2 + x / 2];
        ASSERT_EQ(x % 2 == 0 ? byte >> 4 : byte & 0x0F, pixels[y * SIDE + x]) << x << "," << y;
      }
    }
    for (size_t at = bits + xor_size; at < ico.size(); ++at) EXPECT_EQ(ico[at], 0) << "opaque";
  }
}

TEST(ReadXpm, RefusesImagesOutsideThePalette) {
  const char* const not_vga[] = {"2 1 2 1", "a c #000000", "b c #123456", "ab"};
  const char* const short_row[] = {"2 1 1 1", "a c #000000", "a"};
  const char* const unknown_pixel[] = {"2 1 1 1", "a c #000000", "az"};
  const char* const bad_header[] = {"2 1 one 1"};
  const char* const named_colour[] = {"1 1 1 1", "a c black", "a"};
  EXPECT_NE(ReadXpm(not_vga).error.find("not of the VGA palette"), std::string::npos);
  EXPECT_NE(ReadXpm(short_row).error.find("not 2 pixels wide"), std::string::npos);
  EXPECT_NE(ReadXpm(unknown_pixel).error.find("unknown pixel"), std::string::npos);
  EXPECT_NE(ReadXpm(bad_header).error.find("bad XPM header"), std::string::npos);
  EXPECT_NE(ReadXpm(named_colour).error.find("#RRGGBB"), std::string::npos);
  // The header calls for four lines, itself, two colours and one row, but the count passed in
  // allows two.
  EXPECT_NE(ReadXpm(not_vga, 2).error.find("fewer lines"), std::string::npos);
}

TEST(XpmFileLines, TakesTheStringsOutsideComments) {
  EXPECT_EQ(XpmFileLines("/* XPM */\nstatic const char *x[] = {\n/* \"no\" */ \"1 1 1 1\",\n"
                         "\"a c #000000\",\n\"a\"};\n"),
            (std::vector<std::string>{"1 1 1 1", "a c #000000", "a"}));
}

}  // namespace
