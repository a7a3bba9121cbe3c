// Tests of the graphics layer's fonts: the GRX font format, the font search path, text widths
// and text drawing, the fonts the build makes, and the BDF converter that makes them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "grx_test_support.h"

namespace {

// A font file made by the tests: glyphs drawn with '#' for set pixels.
struct TestFont {
    // Header values the file is written with: nominal width, cell height, first character code and
    // baseline, matching the expectations in FontHeaderAndWidths.
    unsigned width = 4, height = 3, minchar = 'A', baseline = 2;
    bool fixed = false;
    // Header magic number, written first; MalformedFontsAreRefused changes it by one to get a file
    // the loader must refuse.
    uint32_t magic = 0x19590214;
    std::vector<std::vector<std::string>> glyphs;  // rows of each character from minchar on
    long bitmapSizeDelta = 0;                      // to write a wrong total
    size_t truncate = 0;                           // bytes to cut off the end

    // Builds the file image in little-endian order: magic, bitmap total, width, height, first and
    // last code, fixed flag, a zero, baseline, a one, 16-byte name, 16-byte family, then a width
    // table only for proportional fonts, then the bitmaps of all glyphs back to back.
    std::string bytes() const {
        std::string out;
        auto u16 = [&out](unsigned v) { out += char(v & 0xFF), out += char((v >> 8) & 0xFF); };
        // Low 16 bits go first, so the whole value is little-endian, like u16.
        auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
        std::string bits;
        for (const auto &g : glyphs) {
            // The first row sets a glyph's width; a glyph with no rows counts as width 0 and adds
            // no bitmap bytes.
            size_t w = g.empty() ? 0 : g[0].size();
            for (const std::string &row : g) {
                // Each row is padded to whole bytes with the leftmost pixel in the top bit; for
                // example, the 9-wide row "........#" packs as 0x00 then 0x80.
                for (size_t byte = 0; byte < (w + 7) / 8; ++byte) {
                    unsigned char b = 0;
                    for (size_t i = 0; i < 8 && byte * 8 + i < w; ++i) {
                        if (row[byte * 8 + i] == '#') b |= static_cast<unsigned char>(0x80 >> i);
                    }
                    bits += static_cast<char>(b);
                }
            }
        }
        u32(magic);
        // The total is the real bitmap length plus the delta, so a delta of 1 or -1 gives a header
        // that disagrees with the data.
        u32(static_cast<uint32_t>(static_cast<long>(bits.size()) + bitmapSizeDelta));
        u16(width), u16(height), u16(minchar);
        // Last code is first plus count minus one; three glyphs from 'A' end at 'C'.
        u16(minchar + static_cast<unsigned>(glyphs.size()) - 1);
        u16(fixed ? 1 : 0), u16(0), u16(baseline), u16(1);
        // The length argument keeps the embedded NULs, so name and family each fill exactly 16
        // bytes.
        out += std::string("test\0\0\0\0\0\0\0\0\0\0\0\0", 16);
        out += std::string("family\0\0\0\0\0\0\0\0\0\0", 16);
        if (!fixed) {
            for (const auto &g : glyphs) u16(g.empty() ? 0 : static_cast<unsigned>(g[0].size()));
        }
        out += bits;
        // Cuts bytes off the end; with truncate 0 the whole image is returned.
        return out.substr(0, out.size() - truncate);
    }
};

// Glyphs A, B and C are 3, 5 and 9 pixels wide; C's 9 columns need two bytes per row, so the
// bitmap is 3 + 3 + 6 = 12 bytes.
TestFont abcFont() {
    TestFont f;
    f.glyphs = {{"#..", "###", "#.#"},
                {".....", "#####", "....#"},
                {"#........", ".........", "........#"}};
    return f;
}

// The current context's pixels in a box as rows of characters: '.' for 0, else the value's
// hexadecimal digit.
std::vector<std::string> picture(int x1, int y1, int x2, int y2) {
    std::vector<std::string> rows;
    for (int y = y1; y <= y2; ++y) {
        std::string row;
        for (int x = x1; x <= x2; ++x) {
            GrColor c = GrPixel(x, y);
            // Only the low four bits are shown, so colour 9 prints as '9' and any value above 15
            // prints its last hex digit.
            row += c == 0 ? '.' : "0123456789ABCDEF"[c & 15];
        }
        rows.push_back(row);
    }
    return rows;
}

// Top-left alignment makes the (x, y) given to GrDrawString the top-left pixel of the first cell.
GrTextOption options(GrFont *font, GrColor fg, GrColor bg) {
    GrTextOption o{};
    o.txo_font = font;
    o.txo_fgcolor = fg;
    o.txo_bgcolor = bg;
    o.txo_chrtype = GR_BYTE_TEXT;
    o.txo_direct = GR_TEXT_RIGHT;
    o.txo_xalign = GR_ALIGN_LEFT;
    o.txo_yalign = GR_ALIGN_TOP;
    return o;
}

}  // namespace

TEST_F(GrxTest, FontHeaderAndWidths) {
    std::string path = tempPath("abc.fnt");
    writeFile(path, abcFont().bytes());
    GrFont *font = GrLoadFont(path.c_str());
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->h.proportional);
    EXPECT_EQ(font->h.width, 4u);
    EXPECT_EQ(font->h.height, 3u);
    EXPECT_EQ(font->h.baseline, 2u);
    EXPECT_EQ(font->h.minchar, unsigned('A'));
    EXPECT_EQ(font->h.numchars, 3u);
    EXPECT_STREQ(font->h.name, "test");
    EXPECT_STREQ(font->h.family, "family");
    EXPECT_EQ(font->chrinfo[0].width, 3u);
    EXPECT_EQ(font->chrinfo[1].width, 5u);
    EXPECT_EQ(font->chrinfo[2].width, 9u);
    struct Case {
        const char *text;
        int width;
    } cases[] = {
        {"", 0}, {"A", 3}, {"ABC", 17}, {"CC", 18}, {"@", 4}, {"D", 4}, {"\xC1", 4}, {"A Z", 11},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GrProportionalTextWidth(font, c.text, static_cast<int>(std::strlen(c.text)),
                                          GR_BYTE_TEXT),
                  c.width)
            << c.text;
    }
    GrUnloadFont(font);

    // A fixed font has no width table, so every code, inside the font or not, takes the header
    // width: "ABZ" is 3 * 3 = 9.
    TestFont fixed = abcFont();
    fixed.fixed = true;
    fixed.width = 3;
    fixed.glyphs = {{"#..", "###", "#.#"}, {"...", "###", "..#"}};
    writeFile(path, fixed.bytes());
    font = GrLoadFont(path.c_str());
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->h.proportional);
    EXPECT_EQ(font->chrinfo[1].width, 3u);
    EXPECT_EQ(GrProportionalTextWidth(font, "ABZ", 3, GR_BYTE_TEXT), 9);
    GrUnloadFont(font);
}

TEST_F(GrxTest, MalformedFontsAreRefused) {
    struct Case {
        const char *what;
        TestFont font;
    } cases[] = {
        {"wrong magic", abcFont()},
        {"glyph of width 0", abcFont()},
        {"bitmap total too big", abcFont()},
        {"bitmap total too small", abcFont()},
        {"truncated", abcFont()},
        {"height 0", abcFont()},
        {"fixed width 0", abcFont()},
    };
    // Each case differs from the valid font in exactly one respect, so a refusal points at that
    // check alone.
    cases[0].font.magic = 0x19590215;
    // A fourth glyph of three empty rows adds no bitmap bytes, so the total still agrees and only
    // its zero width is wrong.
    cases[1].font.glyphs.push_back({"", "", ""});
    cases[2].font.bitmapSizeDelta = 1;
    cases[3].font.bitmapSizeDelta = -1;
    cases[4].font.truncate = 1;
    cases[5].font.height = 0;
    // Two glyphs without rows keep the bitmap empty and consistent with the zero height.
    cases[5].font.glyphs = {{}, {}};
    cases[6].font.fixed = true;
    cases[6].font.width = 0;
    cases[6].font.glyphs = {{"", "", ""}};
    std::string path = tempPath("bad.fnt");
    for (const Case &c : cases) {
        writeFile(path, c.font.bytes());
        EXPECT_EQ(GrLoadFont(path.c_str()), nullptr) << c.what;
    }
    // An empty file, an empty name and a null name must all give null rather than a crash.
    writeFile(path, "");
    EXPECT_EQ(GrLoadFont(path.c_str()), nullptr);
    EXPECT_EQ(GrLoadFont(""), nullptr);
    EXPECT_EQ(GrLoadFont(nullptr), nullptr);
}

TEST_F(GrxTest, FontSearchPath) {
    // Directory a stays empty, so each load can only succeed through the second entry of the path.
    std::string dirA = tempPath("a"), dirB = tempPath("b");
    mkdir(dirA.c_str(), 0700);
    mkdir(dirB.c_str(), 0700);
    writeFile(dirB + "/alpha.fnt", abcFont().bytes());
    // Separators tried: semicolon, colon, space, and a run mixing space, semicolon and tab.
    for (std::string separator : {";", ":", " ", " ;\t"}) {
        setenv("GRXFONT", (dirA + separator + dirB).c_str(), 1);
        // The bare name must also load, so the loader has to add ".fnt" itself.
        for (const char *name : {"alpha.fnt", "alpha"}) {
            GrFont *font = GrLoadFont(name);
            EXPECT_NE(font, nullptr) << "'" << separator << "' " << name;
            GrUnloadFont(font);
        }
    }
    // No directory holds this name, with or without the extension.
    EXPECT_EQ(GrLoadFont("beta"), nullptr);
    // An absolute name is not looked up along the path.
    EXPECT_EQ(GrLoadFont("/alpha.fnt"), nullptr);
    // A name with a directory part but no extension still loads.
    GrFont *font = GrLoadFont((dirB + "/alpha").c_str());
    EXPECT_NE(font, nullptr);
    GrUnloadFont(font);
    std::filesystem::remove_all(dirA);
    std::filesystem::remove_all(dirB);
}

TEST_F(GrxTest, FontsBesideTheExecutableAreFound) {
    std::string exeDir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    // The process id in the name keeps concurrent test runs from using the same file beside the
    // shared executable.
    std::string name = "grx_exe_dir_" + std::to_string(getpid());
    writeFile(exeDir + "/" + name + ".fnt", abcFont().bytes());
    std::string elsewhere = tempPath("cwd");
    mkdir(elsewhere.c_str(), 0700);
    std::string cwd = std::filesystem::current_path();
    // Moving to an empty directory means the font cannot be found through the current directory,
    // only through the executable's.
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    GrFont *font = GrLoadFont(name.c_str());
    // The old directory is restored before the check, so a failing expectation does not leave the
    // process elsewhere.
    EXPECT_EQ(chdir(cwd.c_str()), 0);
    EXPECT_NE(font, nullptr);
    GrUnloadFont(font);
    std::remove((exeDir + "/" + name + ".fnt").c_str());
    std::filesystem::remove_all(elsewhere);
}

TEST_F(GrxTest, DrawStringColoursClipsAndFillsCharactersOutsideTheFont) {
    graphics();
    std::string path = tempPath("abc.fnt");
    writeFile(path, abcFont().bytes());
    GrFont *font = GrLoadFont(path.c_str());
    ASSERT_NE(font, nullptr);

    GrTextOption o = options(font, 9, 2);
    // "AB" at (1, 1) fills columns 1..8 (widths 3 and 5) on rows 1..3; the border of '.' shows
    // nothing is drawn outside the cells.
    GrDrawString("AB", 2, 1, 1, &o);
    EXPECT_EQ(picture(0, 0, 9, 4), (std::vector<std::string>{
                                       "..........",
                                       ".92222222.",
                                       ".99999999.",
                                       ".92922229.",
                                       "..........",
                                   }));
    // Without a background only the set bits are drawn; the rest keeps its pixels.
    GrFilledBox(0, 0, 20, 5, 5);
    o = options(font, 9, GrNOCOLOR);
    GrDrawString("A", 1, 0, 0, &o);
    // Column 3 keeps the 5 of the filled box because A is only three wide.
    EXPECT_EQ(picture(0, 0, 3, 2), (std::vector<std::string>{"9555", "9995", "9595"}));
    // A character outside the font is a box of the nominal width (4) in the background colour.
    GrFilledBox(0, 0, 20, 5, 0);
    o = options(font, 9, 3);
    GrDrawString("AzA", 3, 0, 0, &o);
    // A (3) + box for 'z' (4) + A (3) fills columns 0..9, leaving column 10 untouched.
    EXPECT_EQ(picture(0, 0, 10, 2),
              (std::vector<std::string>{"9333333933.", "9993333999.", "9393333939."}));
    // Each cell is cut to the clip box; the pen still advances.
    GrFilledBox(0, 0, 20, 5, 0);
    GrSetClipBox(2, 1, 5, 1);
    o = options(font, 9, 2);
    // Only row 1 can be drawn, which is the glyphs' last row; B spans x -1..3 and A spans 4..6, so
    // x 2..5 shows B's "..#" tail then A's "#.".
    GrDrawString("BA", 2, -1, -1, &o);
    GrSetClipBox(0, 0, 639, 479);
    EXPECT_EQ(picture(0, 0, 7, 2), (std::vector<std::string>{"........", "..2992..", "........"}));
    // XOR text, drawn twice, leaves nothing.
    GrFilledBox(0, 0, 20, 5, 0);
    o = options(font, 9 | GrXOR, 6 | GrXOR);
    // The second drawing undoes the first, so both set bits and background must be XORed;
    // countScreen(0) equal to 640 * 480 means every pixel is back to 0.
    GrDrawString("ABC", 3, 4, 2, &o);
    GrDrawString("ABC", 3, 4, 2, &o);
    EXPECT_EQ(countScreen(0), 640 * 480);
    GrUnloadFont(font);
}

TEST_F(GrxTest, DrawStringAtExtremeCoordinatesDrawsOnlyWhatLiesOnTheScreen) {
    graphics();
    std::string path = tempPath("abc.fnt");
    writeFile(path, abcFont().bytes());
    GrFont *font = GrLoadFont(path.c_str());
    ASSERT_NE(font, nullptr);
    GrTextOption o = options(font, 9, 2);
    const struct {
        int x, y;
        int drawn;  // pixels of the screen that change
    } cases[] = {
        {0, -2147483647 - 1, 0},
        {-2147483647 - 1, 0, 0},
        {2147483647, 0, 0},
        {0, 2147483647, 0},
        {2147483647 - 3, -2147483647 - 1, 0},
        // Only the last row of the cells (widths 3, 5 and 9) reaches the screen.
        {0, -2, 3 + 5 + 9},
    };
    for (const auto &c : cases) {
        GrFilledBox(0, 0, 639, 479, 0);
        GrDrawString("ABC", 3, c.x, c.y, &o);
        // Foreground 9 and background 2 are both non-zero, so every pixel inside a visible cell
        // changes.
        EXPECT_EQ(640 * 480 - countScreen(0), c.drawn) << c.x << "," << c.y;
    }
    GrUnloadFont(font);
}

TEST_F(GrxTest, BuiltFontsLoadWithTheExpectedMetrics) {
    // Points the font path at the build directory so both built fonts are found by bare name.
    setenv("GRXFONT", MIVO_BUILD_DIR, 1);
    for (const char *name : {"helv11.fnt", "helv11b"}) {
        SCOPED_TRACE(name);
        GrFont *font = GrLoadFont(name);
        ASSERT_NE(font, nullptr) << "the build makes helv11.fnt and helv11b.fnt in " MIVO_BUILD_DIR;
        EXPECT_TRUE(font->h.proportional);
        EXPECT_EQ(font->h.height, 11u);
        EXPECT_EQ(font->h.baseline, 9u);
        EXPECT_EQ(font->h.minchar, 32u);
        EXPECT_EQ(font->h.numchars, 224u);
        EXPECT_GE(font->h.width, 4u);
        EXPECT_LE(font->h.width, 8u);
        auto width = [font](char c) {
            // chrinfo starts at the first code, 32, so a character's entry is its code minus 32.
            return font->chrinfo[static_cast<unsigned char>(c) - 32].width;
        };
        EXPECT_LT(width('i'), width('W'));
        EXPECT_EQ(GrProportionalTextWidth(font, "Wi", 2, GR_BYTE_TEXT),
                  static_cast<int>(width('W') + width('i')));
        // 'H' stands on the baseline: two full columns from the cap height down to row 8.
        graphics();
        GrTextOption o = options(font, 1, 0);
        GrDrawString("H", 1, 0, 0, &o);
        int lit = 0;
        for (int y = 0; y < 11; ++y) {
            // Counts pixels of the foreground colour 1 in the H's cell.
            for (int x = 0; x < static_cast<int>(width('H')); ++x) lit += GrPixel(x, y) == 1;
        }
        // Two full columns spanning several rows give more than 16 lit pixels.
        EXPECT_GT(lit, 16);
        for (int x = 0; x < static_cast<int>(width('H')); ++x) {
            EXPECT_EQ(GrPixel(x, 9), 0) << x;  // nothing below the baseline
            // Row 11 lies below the 11-row cell, so it must keep the black the screen was cleared
            // to.
            EXPECT_EQ(GrPixel(x, 11), GrBlack()) << x;
        }
        GrUnloadFont(font);
    }
}

TEST_F(GrxTest, ConverterPlacesGlyphsOnTheBaselineAndFillsMissingCodes) {
    std::string bdf = tempPath("tiny.bdf");
    // Ascent 5 and descent 1; the default glyph (code 0) is 2 wide; A sits on the baseline; B's
    // BBX offset of 1, -1 moves it right by one and puts one row below the baseline.
    writeFile(
        bdf,
        "STARTFONT 2.1\nFONT tiny\nSIZE 5 75 75\nFONTBOUNDINGBOX 4 6 0 -1\n"
        "STARTPROPERTIES 4\nFONT_ASCENT 5\nFONT_DESCENT 1\nDEFAULT_CHAR 0\n"
        "FAMILY_NAME \"Tiny\"\nENDPROPERTIES\nCHARS 3\n"
        "STARTCHAR default\nENCODING 0\nDWIDTH 2 0\nBBX 2 2 0 0\nBITMAP\nC0\nC0\nENDCHAR\n"
        "STARTCHAR A\nENCODING 65\nDWIDTH 4 0\nBBX 3 5 0 0\nBITMAP\n40\nA0\nE0\nA0\nA0\nENDCHAR\n"
        "STARTCHAR B\nENCODING 66\nDWIDTH 5 0\nBBX 4 3 1 -1\nBITMAP\nF0\n90\nF0\nENDCHAR\n"
        "ENDFONT\n");
    std::string converter = MIVO_BUILD_DIR "/tools/fonts/bdf2fnt";
    struct Case {
        const char *height;
        unsigned cellHeight, baseline;
        // Glyph pixels are '#'; '@' (columns 0-1) and 'C' are not in the BDF, so they come from
        // the default glyph, then A at 2-4 and B at 6-9.
        std::vector<std::string> picture;  // "@AB" drawn from (0, 0)
    } cases[] = {
        {"",
         6,
         5,
         {"...#........", "..#.#.......", "..###.......", "###.#..####.", "###.#..#..#.",
          ".......####."}},
        {"--height 4", 4, 3, {"..###.......", "###.#..####.", "###.#..#..#.", ".......####."}},
    };
    graphics();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        std::string fnt = tempPath("tiny.fnt");
        std::string command =
            converter + " --name tiny --first 64 --last 67 " + c.height + " " + bdf + " " + fnt;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        GrFont *font = GrLoadFont(fnt.c_str());
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->h.height, c.cellHeight);
        EXPECT_EQ(font->h.baseline, c.baseline);
        EXPECT_EQ(font->h.minchar, 64u);
        EXPECT_EQ(font->h.numchars, 4u);
        EXPECT_TRUE(font->h.proportional);
        EXPECT_EQ(font->h.width, 5u);  // average of the glyphs the font has: (4 + 5) / 2 rounded
        EXPECT_STREQ(font->h.family, "Tiny");
        EXPECT_STREQ(font->h.name, "tiny");
        EXPECT_EQ(font->chrinfo[0].width, 2u);  // missing codes take the default character
        EXPECT_EQ(font->chrinfo[3].width, 2u);
        GrFilledBox(0, 0, 20, 10, 0);
        GrTextOption o = options(font, 1, 0);
        GrDrawString("@AB", 3, 0, 0, &o);
        std::vector<std::string> drawn = picture(0, 0, 11, static_cast<int>(c.cellHeight) - 1);
        // The converter's glyphs are drawn in colour 1; every other value becomes '.'.
        for (std::string &row : drawn) {
            for (char &ch : row) ch = ch == '1' ? '#' : '.';
        }
        EXPECT_EQ(drawn, c.picture);
        GrUnloadFont(font);
    }
    std::string bad = tempPath("bad.bdf");
    writeFile(
        bad,
        "STARTFONT 2.1\nSTARTCHAR A\nENCODING 65\nDWIDTH 4 0\nBBX 3 2 0 0\nBITMAP\n40\nENDCHAR\n");
    // The converter's error output is discarded; only a non-zero exit status is required.
    std::string command = converter + " " + bad + " " + tempPath("bad.fnt") + " 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
}
