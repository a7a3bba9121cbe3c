// Images: BMP files of 1, 4 and 8 bits per pixel made here byte by byte (rows bottom-up,
// rejected forms, truncated files), the archive before the disk, rows of packed pixels, freeing,
// and the destroy hook that releases an image's frame and colours.
#include <cstdint>
#include <string>
#include <vector>

#include "display_support.h"

namespace {

struct Bmp {
    int width = 1;
    int height = 1;
    int bitsPerPixel = 8;
    std::vector<Rgb> palette;
    std::vector<std::vector<int>> rows;  // palette indexes, top row first
    uint32_t coloursUsed = 0;            // written as given (0: all of 2^bits)
    uint32_t infoSize = 40;
    uint32_t compression = 0;
    int32_t storedHeight = 0;  // when not 0, written instead of height
    const char *signature = "BM";
};

void put(std::string &bytes, size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; i++) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

size_t rowBytes(const Bmp &b) {
    return ((static_cast<size_t>(b.width) * b.bitsPerPixel + 7) / 8 + 3) & ~size_t{3};
}

std::string bmpBytes(const Bmp &b) {
    const size_t paletteBytes = 4 * b.palette.size();
    const size_t offset = 54 + paletteBytes;
    std::string bytes(offset + rowBytes(b) * b.rows.size(), '\0');
    bytes[0] = b.signature[0];
    bytes[1] = b.signature[1];
    put(bytes, 2, static_cast<uint32_t>(bytes.size()), 4);
    put(bytes, 10, static_cast<uint32_t>(offset), 4);
    put(bytes, 14, b.infoSize, 4);
    put(bytes, 18, static_cast<uint32_t>(b.width), 4);
    put(bytes, 22, static_cast<uint32_t>(b.storedHeight ? b.storedHeight : b.height), 4);
    put(bytes, 26, 1, 2);
    put(bytes, 28, static_cast<uint32_t>(b.bitsPerPixel), 2);
    put(bytes, 30, b.compression, 4);
    put(bytes, 46, b.coloursUsed, 4);
    for (size_t k = 0; k < b.palette.size(); k++) {
        bytes[54 + 4 * k] = static_cast<char>(b.palette[k].b);
        bytes[55 + 4 * k] = static_cast<char>(b.palette[k].g);
        bytes[56 + 4 * k] = static_cast<char>(b.palette[k].r);
    }
    // Stored bottom-up: the last row first.
    for (size_t stored = 0; stored < b.rows.size(); stored++) {
        const std::vector<int> &row = b.rows[b.rows.size() - 1 - stored];
        const size_t start = offset + stored * rowBytes(b);
        for (size_t x = 0; x < row.size(); x++) {
            const size_t bit = x * b.bitsPerPixel;
            const int shift = 8 - b.bitsPerPixel - static_cast<int>(bit % 8);
            bytes[start + bit / 8] = static_cast<char>(bytes[start + bit / 8] | (row[x] << shift));
        }
    }
    return bytes;
}

std::vector<Rgb> distinctColours(int n) {
    std::vector<Rgb> colours;
    for (int k = 0; k < n; k++) colours.push_back({(k * 37) % 256, (k * 11 + 64) % 256, 255 - k});
    return colours;
}

// A picture of the given size whose pixel indexes vary with x and y.
Bmp pattern(int width, int height, int bits) {
    Bmp b;
    b.width = width;
    b.height = height;
    b.bitsPerPixel = bits;
    b.palette = distinctColours(1 << bits);
    for (int y = 0; y < height; y++) {
        std::vector<int> row;
        for (int x = 0; x < width; x++) row.push_back((x * 3 + y * 5 + x * y) % (1 << bits));
        b.rows.push_back(row);
    }
    return b;
}

class DisplayImage : public DisplayTest {
  public:
    void SetUp() override {
        DisplayTest::SetUp();
        cwd_ = std::make_unique<ScopedCwd>(dir_.path());
        start();
        baseline_ = imageResourceCount();
    }
    void TearDown() override {
        cwd_.reset();
        DisplayTest::TearDown();
    }

    // Writes t.bmp and loads it through Image(String).
    void loadDisk(const std::string &bytes) {
        writeFile(dir_.file("t.bmp"), bytes);
        run("loadDiskImage");
    }
    int width() { return objectField(image(), 0); }
    int height() { return objectField(image(), 1); }

    void expectPixels(const Bmp &b) {
        ASSERT_EQ(width(), b.width);
        ASSERT_EQ(height(), b.height);
        for (int y = 0; y < b.height; y++) {
            for (int x = 0; x < b.width; x++) {
                ASSERT_EQ(imagePixel(image(), x, y), b.palette[b.rows[y][x]]) << x << "," << y;
            }
        }
    }

    // The image is empty and, once earlier images are collected, holds nothing.
    void expectEmpty(const char *what) {
        gc();
        EXPECT_EQ(width(), 0) << what;
        EXPECT_EQ(height(), 0) << what;
        EXPECT_EQ(imageContextOf(image()), nullptr) << what;
        EXPECT_EQ(imageResourceCount(), baseline_) << what;
    }

    TempDir dir_;
    std::unique_ptr<ScopedCwd> cwd_;
    size_t baseline_ = 0;
};

TEST_F(DisplayImage, LoadsEachDepthWithRowsBottomUp) {
    const Bmp cases[] = {
        pattern(10, 3, 1),  // rows of 2 bytes padded to 4
        pattern(9, 4, 4),   // rows of 5 bytes padded to 8
        pattern(5, 2, 8),   // rows of 5 bytes padded to 8
        pattern(1, 1, 8),
    };
    EXPECT_EQ(rowBytes(cases[0]), 4u);
    EXPECT_EQ(rowBytes(cases[1]), 8u);
    EXPECT_EQ(rowBytes(cases[2]), 8u);
    for (const Bmp &b : cases) {
        SCOPED_TRACE(testing::Message() << b.width << "x" << b.height << " " << b.bitsPerPixel);
        loadDisk(bmpBytes(b));
        expectPixels(b);
        run("imageSize");
        EXPECT_EQ(intsAt(0), b.width);
        EXPECT_EQ(intsAt(1), b.height);
    }
}

TEST_F(DisplayImage, PaletteSizeComesFromColoursUsed) {
    // Colours used 0 at 4 bits: all 16 entries are read.
    Bmp b = pattern(16, 1, 4);
    b.rows[0] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    loadDisk(bmpBytes(b));
    expectPixels(b);

    // Three colours at 8 bits: the palette ends after three entries, and pixel values beyond
    // it are black.
    Bmp c = pattern(4, 1, 8);
    c.palette = {kRed, kBlue, {0, 255, 0}};
    c.coloursUsed = 3;
    c.rows[0] = {0, 1, 2, 200};
    loadDisk(bmpBytes(c));
    EXPECT_EQ(imagePixel(image(), 0, 0), kRed);
    EXPECT_EQ(imagePixel(image(), 2, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(imagePixel(image(), 3, 0), kBlack);
}

TEST_F(DisplayImage, RejectedFormsLeaveTheImageEmpty) {
    const Bmp good = pattern(4, 2, 8);
    struct Case {
        const char *what;
        std::string bytes;
    };
    std::vector<Case> cases;
    auto variant = [&](const char *what, auto change) {
        Bmp b = good;
        change(b);
        cases.push_back({what, bmpBytes(b)});
    };
    variant("2 bits", [](Bmp &b) { b.bitsPerPixel = 2; });
    variant("compressed", [](Bmp &b) { b.compression = 1; });
    variant("old 12-byte header", [](Bmp &b) { b.infoSize = 12; });
    variant("negative height", [](Bmp &b) { b.storedHeight = -2; });
    variant("signature", [](Bmp &b) { b.signature = "MB"; });
    {
        Bmp wide = pattern(1, 1, 8);
        std::string bytes = bmpBytes(wide);
        put(bytes, 18, 65536, 4);
        cases.push_back({"wider than 65535", bytes});
    }
    const std::string whole = bmpBytes(good);
    {
        std::string bytes = whole;
        put(bytes, 28, 24, 2);
        cases.push_back({"24 bits", bytes});
    }
    // Files too short for what their headers say.
    cases.push_back({"no information header", whole.substr(0, 40)});
    cases.push_back({"headers only", whole.substr(0, 54)});
    cases.push_back({"palette cut", whole.substr(0, 54 + 4 * 256 - 1)});
    cases.push_back({"last row one byte short", whole.substr(0, whole.size() - 1)});
    {
        std::string bytes = whole;
        put(bytes, 10, 0xFFFFFFF0u, 4);
        cases.push_back({"pixel offset past the end", bytes});
    }
    {
        std::string bytes = whole;
        put(bytes, 46, 0x40000000u, 4);
        cases.push_back({"huge colours used", bytes});
    }
    cases.push_back({"empty file", ""});

    for (const Case &c : cases) {
        loadDisk(c.bytes);
        expectEmpty(c.what);
    }
    // The exact size loads.
    loadDisk(whole);
    expectPixels(good);
}

TEST_F(DisplayImage, ArchiveEntryComesBeforeTheDisk) {
    // img/arch.bmp in display.tsk: 3 x 2, 1 bit, red and blue.
    writeFile(dir_.file("img/arch.bmp"), bmpBytes(pattern(1, 1, 8)));
    run("loadArchiveImage");
    ASSERT_EQ(width(), 3);
    ASSERT_EQ(height(), 2);
    const Rgb expected[2][3] = {{kRed, kBlue, kRed}, {kBlue, kBlue, kRed}};
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 3; x++) EXPECT_EQ(imagePixel(image(), x, y), expected[y][x]);
    }
    run("loadMissingImage");
    expectEmpty("missing");
    run("loadEmptyPath");
    expectEmpty("empty path");
}

TEST_F(DisplayImage, LoadingAgainReleasesWhatTheImageHeld) {
    loadDisk(bmpBytes(pattern(4, 4, 8)));
    const size_t loaded = imageResourceCount();
    EXPECT_EQ(loaded, baseline_ + 2);  // a frame and a colour record
    // The load native once more on the same object (the library calls it only from a
    // constructor).
    writeFile(dir_.file("u.bmp"), bmpBytes(pattern(3, 2, 1)));
    const ObjectRef path = createStringFromUtf("u.bmp", 5);
    ASSERT_NE(path, 0u);
    Var args[2] = {static_cast<Var>(image()), static_cast<Var>(path)};
    ImageLoad(args);
    EXPECT_EQ(width(), 3);
    EXPECT_EQ(imageResourceCount(), loaded);
}

TEST_F(DisplayImage, SetPixelsChecksItsArguments) {
    const struct {
        const char *what;
        int bits, mapLength, bytesPerRow, rows, y, length;
        bool plots;
    } cases[] = {
        {"1 bit, 2 colours", 1, 2, 2, 3, 0, 6, true},
        {"8 bits, 256 colours", 8, 256, 10, 1, 0, 10, true},
        {"4 bits, 16 colours", 4, 16, 5, 1, 0, 5, true},
        {"4 bits, 2 colours", 4, 2, 5, 1, 0, 5, false},
        {"8 bits, 16 colours", 8, 16, 10, 1, 0, 10, false},
        {"2 bits", 2, 4, 5, 1, 0, 5, false},
        {"1 byte per row for 10 pixels", 1, 2, 1, 1, 0, 1, false},
        {"pixels short of the rows", 1, 2, 2, 3, 0, 5, false},
    };
    for (const auto &c : cases) {
        run2("newImage", 10, 4);
        run3("imageColor", 255, 255, 255);
        run4("imageFill", 0, 0, 10, 4);
        run("setPixels", "(IIIIII)V", {c.bits, c.mapLength, c.bytesPerRow, c.rows, c.y, c.length});
        // The first pixel is 1 at 1 bit (0xAA), 0xA at 4 bits and 1 at 8 bits: never index 0.
        EXPECT_EQ(imagePixel(image(), 0, 0) == kWhite, !c.plots) << c.what;
    }
}

TEST_F(DisplayImage, SetPixelsPlotsRowsTopDownFromY) {
    run2("newImage", 10, 6);
    run3("imageColor", 255, 255, 255);
    run4("imageFill", 0, 0, 10, 6);
    // Bytes 0xAA: pixels alternate 1 (red) and 0 (black); two rows from y = 3, clipped below.
    run("setPixels", "(IIIIII)V", {1, 2, 2, 4, 3, 8});
    EXPECT_EQ(imagePixel(image(), 0, 2), kWhite);
    for (int y = 3; y < 6; y++) {
        EXPECT_EQ(imagePixel(image(), 0, y), (Rgb{255, 0, 1})) << y;
        EXPECT_EQ(imagePixel(image(), 1, y), kBlack) << y;
        EXPECT_EQ(imagePixel(image(), 9, y), kBlack) << y;
    }
    // Colour records: each call's map is kept with the image until it is destroyed.
    const size_t held = imageResourceCount();
    run("setPixels", "(IIIIII)V", {1, 2, 2, 1, 0, 2});
    EXPECT_EQ(imageResourceCount(), held);
}

TEST_F(DisplayImage, CreatedImagesAndSizes) {
    run2("newImage", 30, 20);
    EXPECT_NE(imageContextOf(image()), nullptr);
    EXPECT_EQ(imageContextOf(image())->gc_xmax, 29);
    EXPECT_EQ(imageContextOf(image())->gc_ymax, 19);
    // Only the low 16 bits of the size reach the frame.
    run2("newImage", 65536 + 7, 5);
    ASSERT_NE(imageContextOf(image()), nullptr);
    EXPECT_EQ(imageContextOf(image())->gc_xmax, 6);
    for (auto size : {std::pair{0, 5}, std::pair{5, -1}}) {
        run2("newImage", size.first, size.second);
        EXPECT_EQ(imageContextOf(image()), nullptr);
        // Drawing into an image without pixels does nothing.
        run3("imageColor", 255, 0, 0);
        run4("imageFill", 0, 0, 5, 5);
    }
}

TEST_F(DisplayImage, FreeAndCollectionReleaseFramesAndColours) {
    loadDisk(bmpBytes(pattern(8, 8, 4)));
    EXPECT_EQ(imageResourceCount(), baseline_ + 2);
    run("freeImage");
    EXPECT_EQ(width(), 0);
    EXPECT_EQ(height(), 0);
    EXPECT_EQ(imageResourceCount(), baseline_);
    // Drawing on the freed image does nothing.
    run3("imageColor", 255, 0, 0);
    run4("imageFill", 0, 0, 8, 8);

    // An image nobody refers to any more is destroyed by the collector.
    loadDisk(bmpBytes(pattern(8, 8, 4)));
    run2("newImage", 16, 16);  // drops the loaded one
    EXPECT_EQ(imageResourceCount(), baseline_ + 3);
    gc();
    EXPECT_EQ(imageResourceCount(), baseline_ + 1);
    run("dropImage");
    gc();
    EXPECT_EQ(imageResourceCount(), baseline_);
}

TEST_F(DisplayImage, ShutdownReleasesImagesStillAlive) {
    run2("newImage", 16, 16);
    loadDisk(bmpBytes(pattern(2, 2, 1)));
    EXPECT_GT(imageResourceCount(), baseline_);
    vm_.reset();
    EXPECT_EQ(imageResourceCount(), 0u);
}

}  // namespace
