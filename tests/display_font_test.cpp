// Font metrics from Java: vertical metrics of the two fonts, widths of strings, character
// ranges and single characters, measured in 40-character chunks, and the font state restored.
#include <string>

#include "display_support.h"
#include "natives/display/font_metrics.h"

namespace {

class DisplayFont : public DisplayTest {
  public:
    void SetUp() override {
        DisplayTest::SetUp();
        start();
        ASSERT_NE(pfntPlain, nullptr) << "fonts not built";
    }

    // Width of text in a font, summed character by character from the font's own table.
    static int expectedWidth(const GrFont *font, const std::string &text) {
        int w = 0;
        for (unsigned char c : text) {
            const unsigned index = c - font->h.minchar;
            w += index < font->h.numchars ? static_cast<int>(font->chrinfo[index].width)
                                          : static_cast<int>(font->h.width);
        }
        return w;
    }

    static std::string letters(int n) {
        std::string s;
        for (int k = 0; k < n; k++) s.push_back(static_cast<char>('A' + k % 26));
        return s;
    }

    void metrics(int style, bool withSurface) { run("metrics", "(IZ)V", {style, withSurface}); }
    int width(const char *method, std::vector<Var> args, const char *descriptor) {
        run(method, descriptor, args);
        return staticInt("i");
    }
};

TEST_F(DisplayFont, VerticalMetricsComeFromTheFontCell) {
    const struct {
        int style;
        GrFont **font;
    } cases[] = {{0, &pfntPlain}, {1, &pfntBold}, {2, &pfntPlain}, {-1, &pfntPlain}};
    for (const auto &c : cases) {
        metrics(c.style, true);
        const GrFont *font = *c.font;
        EXPECT_EQ(intsAt(0), static_cast<int>(font->h.baseline)) << c.style;
        EXPECT_EQ(intsAt(1), static_cast<int>(font->h.height - font->h.baseline)) << c.style;
        EXPECT_EQ(intsAt(2), 0) << c.style;
        EXPECT_EQ(intsAt(0) + intsAt(1), static_cast<int>(font->h.height));
    }
    EXPECT_NE(pfntPlain, pfntBold);
    EXPECT_EQ(pfntCurrent, pfntPlain);
    EXPECT_EQ(nCurrentFontID, 0);
}

TEST_F(DisplayFont, MetricsWithoutASecondReferenceAreZero) {
    metrics(1, false);
    EXPECT_EQ(intsAt(0), 0);
    EXPECT_EQ(intsAt(1), 0);
    EXPECT_EQ(intsAt(2), 0);
    ObjectRef fm = staticRef("metrics", "Lmivo/fx/FontMetrics;");
    Var args[1] = {static_cast<Var>(fm)};
    EXPECT_EQ(FontMetricsCreate(args), 0);
    EXPECT_EQ(width("stringWidth", {5}, "(I)V"), 0);
    EXPECT_EQ(width("charWidth", {'A'}, "(I)V"), 0);

    metrics(1, true);
    fm = staticRef("metrics", "Lmivo/fx/FontMetrics;");
    args[0] = static_cast<Var>(fm);
    EXPECT_EQ(FontMetricsCreate(args), static_cast<Var>(fm));
}

TEST_F(DisplayFont, StringWidthsAddUpChunkByChunk) {
    for (int style : {0, 1}) {
        metrics(style, true);
        const GrFont *font = style ? pfntBold : pfntPlain;
        const std::string text = letters(100);
        const int whole = width("stringWidth", {100}, "(I)V");
        EXPECT_EQ(whole, expectedWidth(font, text));
        // The first 40, the next 40 and the last 20 characters measured on their own.
        const int parts = width("charsWidth", {100, 0, 40}, "(III)V") +
                          width("charsWidth", {100, 40, 40}, "(III)V") +
                          width("charsWidth", {100, 80, 20}, "(III)V");
        EXPECT_EQ(whole, parts);
        EXPECT_EQ(width("stringWidth", {0}, "(I)V"), 0);
        EXPECT_EQ(pfntCurrent, pfntPlain);
    }
    EXPECT_EQ(width("nullStringWidth", {}, "()V"), 0);
}

TEST_F(DisplayFont, CharacterArrayRanges) {
    metrics(0, true);
    const struct {
        int length, start, count;
        int expected;  // -1: the width of `count` letters from `start`
    } cases[] = {
        {10, 6, 4, -1},  // start + count equal to the length
        {10, 7, 4, 0},   // one more
        {10, -1, 2, 0},  // negative start
        {10, 2, -1, 0},  // negative count
        {10, 3, 0, 0},   // nothing to measure
        {10, 10, 0, 0},
    };
    for (const auto &c : cases) {
        const int expected =
            c.expected == -1 ? expectedWidth(pfntPlain, letters(c.length).substr(c.start, c.count))
                             : c.expected;
        EXPECT_EQ(width("charsWidth", {c.length, c.start, c.count}, "(III)V"), expected)
            << c.start << "+" << c.count;
    }
}

TEST_F(DisplayFont, SingleCharacters) {
    metrics(0, true);
    const GrFont *font = pfntPlain;
    ASSERT_GT(font->h.minchar, 0u);
    const struct {
        int c;
        int expected;
    } cases[] = {
        {'A', expectedWidth(font, "A")},
        {'i', expectedWidth(font, "i")},
        {256 + 'A', expectedWidth(font, "A")},  // only the low eight bits count
        {233, expectedWidth(font, "\xE9")},     // as wide as inside a string
        {static_cast<int>(font->h.minchar) - 1, static_cast<int>(font->h.width)},  // nominal
    };
    for (const auto &c : cases) EXPECT_EQ(width("charWidth", {c.c}, "(I)V"), c.expected) << c.c;
    EXPECT_NE(expectedWidth(font, "i"), expectedWidth(font, "W"));
}

}  // namespace
