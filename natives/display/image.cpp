// Image natives, the BMP loader and the image destroy function. The hidden slots hold numbers
// from two host tables (frames and colour records), never addresses.
#include "natives/display/image.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "loader/archive.h"
#include "memory/arrays.h"
#include "memory/heap.h"
#include "natives/display/display.h"
#include "natives/display/resource_table.h"

namespace {

// Every colour allocated for one image: its BMP palette or the colour maps of all its
// ImageSetPixels calls. Pixels already plotted keep their colours, so all of them are held
// until the image is destroyed.
using ColourRecord = std::vector<GrColor>;

// Created on the first call and shared by every image; an image's kImageContext slot holds a
// number from this table, 0 meaning no frame.
ResourceTable<GrContext> &frames() {
    static ResourceTable<GrContext> table;
    return table;
}

// Holds each image's ColourRecord under the number its kImageColors slot keeps.
ResourceTable<ColourRecord> &colourRecords() {
    static ResourceTable<ColourRecord> table;
    return table;
}

// Reads a hidden slot as a table number; the tables give null for 0 and for numbers naming
// nothing.
uint32_t slotNumber(ObjectRef image, int slot) {
    return static_cast<uint32_t>(objectField(image, slot));
}

uint32_t readLe32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t readLe16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Palette index of pixel x of a packed row, leftmost pixel in the most significant bits.
uint32_t packedPixel(const uint8_t *row, uint32_t x, int bitsPerPixel) {
    // For example, at 4 bits pixel 3 is the low nibble of byte 1; at 1 bit pixel 10 is bit 5 of
    // byte 1.
    switch (bitsPerPixel) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4:
            return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
        default:
            return row[x];
    }
}

// Appends colours to the image's colour record, making the record on first use. Returns the
// record, or null when it cannot be made.
ColourRecord *colourRecordOf(ObjectRef image) {
    // An existing record is extended rather than replaced, so colours from earlier calls stay
    // allocated.
    if (ColourRecord *record = colourRecords().get(slotNumber(image, kImageColors))) {
        return record;
    }
    // add never returns 0 for a non-null record, so the slot always names the new record.
    auto *record = new ColourRecord;
    objectField(image, kImageColors) = static_cast<Var>(colourRecords().add(record));
    return record;
}

void releaseColours(ObjectRef image) {
    // Every colour in the record is freed; the slot is zeroed even when it named nothing.
    if (ColourRecord *record = colourRecords().take(slotNumber(image, kImageColors))) {
        for (GrColor c : *record) GrFreeColor(c);
        delete record;
    }
    objectField(image, kImageColors) = 0;
}

void releaseFrame(ObjectRef image) {
    // The slot is cleared after the frame is taken, so calling this twice is harmless.
    if (GrContext *frame = frames().take(slotNumber(image, kImageContext))) {
        GrDestroyContext(frame);
    }
    objectField(image, kImageContext) = 0;
}

// Callers check for null: a frame that cannot be made leaves the image without pixels.
GrContext *newFrame(int32_t width, int32_t height) {
    return GrCreateFrameContext(GrCoreFrameMode(), width, height, nullptr, nullptr);
}

// BMP header offsets and limits.
constexpr size_t kBmpHeadersSize = 54;  // file header (14) and information header (40)
// Offset of the field giving where the pixel rows start.
constexpr size_t kBmpPixelOffset = 10;
// Offset of the information header's size field, which must read 40.
constexpr size_t kBmpInfoSize = 14;
constexpr size_t kBmpWidth = 18;
constexpr size_t kBmpHeight = 22;
constexpr size_t kBmpBitsPerPixel = 28;
constexpr size_t kBmpCompression = 30;
constexpr size_t kBmpColoursUsed = 46;
// Palette entries follow the headers, four bytes each in blue, green, red order, as the loop below
// reads them.
constexpr size_t kBmpPalette = 54;
// Keeps each side within 16 bits, so the int32_t casts and the row arithmetic below cannot
// overflow.
constexpr uint32_t kMaxImageSide = 65535;

}  // namespace

std::vector<ImageFrameState> imageFrames() {
    std::vector<ImageFrameState> out;
    frames().forEach([&](uint32_t number, GrContext *frame) {
        // The frame's size is its largest coordinate plus one.
        out.push_back({number, frame->gc_xmax + 1, frame->gc_ymax + 1, GrReadPixels(frame)});
    });
    return out;
}

std::vector<ColourRecordState> imageColourRecords() {
    std::vector<ColourRecordState> out;
    colourRecords().forEach([&](uint32_t number, ColourRecord *record) {
        out.push_back({number, *record});
    });
    return out;
}

bool restoreImageFrame(const ImageFrameState &state) {
    // A taken number is refused before any frame is made.
    if (frames().get(state.number)) return false;
    GrContext *frame = newFrame(state.width, state.height);
    if (!frame) return false;
    // On a failed write or put the new frame is destroyed, so nothing stays allocated outside the
    // table.
    if (!GrWritePixels(frame, state.pixels) || !frames().put(state.number, frame)) {
        GrDestroyContext(frame);
        return false;
    }
    return true;
}

bool restoreColourRecord(const ColourRecordState &state) {
    if (colourRecords().get(state.number)) return false;
    auto *record = new ColourRecord(state.colours);
    if (!colourRecords().put(state.number, record)) {
        delete record;
        return false;
    }
    return true;
}

GrContext *imageContextOf(ObjectRef image) {
    // Only an image has the hidden slot; a surface field may name any object, or none.
    if (SurfaceGetType(image) != kSurfaceImage) return nullptr;
    // A zero slot gives null through get.
    return frames().get(slotNumber(image, kImageContext));
}

bool ImageLoadBMP(ObjectRef image, const uint8_t *bytes, size_t size) {
    if (size < kBmpHeadersSize || bytes[0] != 'B' || bytes[1] != 'M') return false;
    // Only the 40-byte information header is accepted; its fields sit at the fixed offsets above.
    if (readLe32(bytes + kBmpInfoSize) != 40) return false;
    const uint32_t width = readLe32(bytes + kBmpWidth);
    const uint32_t height = readLe32(bytes + kBmpHeight);
    const int bitsPerPixel = readLe16(bytes + kBmpBitsPerPixel);
    if (width > kMaxImageSide || height > kMaxImageSide) return false;
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8) return false;
    if (readLe32(bytes + kBmpCompression) != 0) return false;
    const uint32_t coloursUsed = readLe32(bytes + kBmpColoursUsed);
    // With no count given the palette is full: 8 bits gives 256 entries.
    const uint64_t numColours = coloursUsed ? coloursUsed : (1u << bitsPerPixel);
    // Checked in 64 bits, so a huge colour count cannot wrap past the size.
    if (kBmpPalette + 4 * numColours > size) return false;
    const uint64_t pixelOffset = readLe32(bytes + kBmpPixelOffset);
    // Rows are padded to four bytes: 10 pixels at 4 bits are 5 bytes, stored as 8.
    const uint64_t rowBytes = ((static_cast<uint64_t>(width) * bitsPerPixel + 7) / 8 + 3) & ~3ull;
    // For example, width 10 at 1 bit and height 3 gives rows of 4 bytes, so pixelOffset plus 12
    // must fit.
    if (pixelOffset + rowBytes * height > size) return false;

    ColourRecord *colours = colourRecordOf(image);
    // This palette begins at first, after any colours the record already held.
    const size_t first = colours->size();
    for (uint64_t k = 0; k < numColours; k++) {
        const uint8_t *entry = bytes + kBmpPalette + 4 * k;
        colours->push_back(GrAllocColor(entry[2], entry[1], entry[0]));
    }
    GrContext *frame = newFrame(static_cast<int32_t>(width), static_cast<int32_t>(height));
    // add stores 0 for a null frame, so the slot then names nothing.
    objectField(image, kImageContext) = static_cast<Var>(frames().add(frame));
    objectField(image, kImageWidth) = static_cast<Var>(width);
    objectField(image, kImageHeight) = static_cast<Var>(height);
    // Without a frame the load still counts as done: the size is set and the palette stays held.
    if (!frame) return true;

    ContextSwap swap(frame);
    const GrColor *palette = colours->data() + first;
    for (uint32_t k = 0; k < height; k++) {
        const uint8_t *row = bytes + pixelOffset + rowBytes * k;
        // Rows are stored bottom-up: with height 3, row 0 becomes y = 2.
        const int y = static_cast<int>(height - 1 - k);
        for (uint32_t x = 0; x < width; x++) {
            // A palette shorter than the pixel values reach: those pixels are black.
            const uint32_t index = packedPixel(row, x, bitsPerPixel);
            GrPlot(static_cast<int>(x), y, index < numColours ? palette[index] : GrBlack());
        }
    }
    return true;
}

Var ImageCreate(Var *args) {
    const ObjectRef self = static_cast<ObjectRef>(args[0]);
    // Only the frame is dropped here; colours already held stay in the record.
    releaseFrame(self);
    const int32_t width = objectField(self, kImageWidth);
    const int32_t height = objectField(self, kImageHeight);
    if (width > 0 && height > 0) {
        // Only the low 16 bits of each side are used: a width of 70000 gives 4464.
        GrContext *frame = newFrame(width & 0xFFFF, height & 0xFFFF);
        objectField(self, kImageContext) = static_cast<Var>(frames().add(frame));
    }
    return 0;
}

Var ImageFree(Var *args) {
    const ObjectRef self = static_cast<ObjectRef>(args[0]);
    // Both hidden slots are cleared by ImageDestroy; zeroing the size keeps imageContextOf
    // consistent with it.
    ImageDestroy(self);
    objectField(self, kImageWidth) = 0;
    objectField(self, kImageHeight) = 0;
    return 0;
}

Var ImageLoad(Var *args) {
    const ObjectRef self = static_cast<ObjectRef>(args[0]);
    // A loaded image gives up what it held before.
    ImageDestroy(self);
    objectField(self, kImageWidth) = 0;
    objectField(self, kImageHeight) = 0;

    // The text is copied at once: it may lie in a byte array that the next allocation moves.
    const UtfString text =
        stringToUtf(static_cast<ObjectRef>(args[1]), UTF_ZERO_TERMINATE | UTF_STATIC_BUFFER);
    // The path ends at the first zero byte within the converted length.
    std::string path(text.bytes, strnlen(text.bytes, text.length));
    if (path.empty()) return 0;

    int size = 0;
    // The archive is searched first; only when it has no entry is the path read from disk.
    if (const uint8_t *entry =
            loadFromMem(path.data(), static_cast<uint32_t>(path.size()), &size)) {
        ImageLoadBMP(self, entry, static_cast<size_t>(size));
        return 0;
    }
    uint8_t *file = readFileIntoMemory(path.data(), 0, &size);
    if (!file) return 0;
    // The file buffer is freed once parsed; the archive entry is not freed here.
    ImageLoadBMP(self, file, static_cast<size_t>(size));
    std::free(file);
    return 0;
}

Var ImageSetPixels(Var *args) {
    const ObjectRef self = static_cast<ObjectRef>(args[0]);
    const int32_t bitsPerPixel = args[1];
    const ObjectRef colourMap = static_cast<ObjectRef>(args[2]);
    const int32_t bytesPerRow = args[3];
    const int32_t numRows = args[4];
    const int32_t firstY = args[5];
    const ObjectRef pixels = static_cast<ObjectRef>(args[6]);

    GrContext *frame = imageContextOf(self);
    // Nothing is drawn into a non-image, an image without pixels or a null array.
    if (!frame || colourMap == 0 || pixels == 0) return 0;
    int32_t mapLength = 0;
    switch (bitsPerPixel) {
        case 1:
            mapLength = 2;
            break;
        case 4:
            mapLength = 16;
            break;
        case 8:
            mapLength = 256;
            break;
        default:
            return 0;
    }
    // The map must have exactly one entry per possible pixel value, so every palette index below
    // is in range.
    if (arrayLengthOf(objectPtr(colourMap)) != mapLength) return 0;
    const int32_t width = objectField(self, kImageWidth);
    // Each row must cover the width: 5 bytes at 4 bits give 10 pixels.
    if (static_cast<int64_t>(bytesPerRow) * 8 / bitsPerPixel < width) return 0;
    // The pixel array must hold numRows full rows.
    if (arrayLengthOf(objectPtr(pixels)) < static_cast<int64_t>(bytesPerRow) * numRows) return 0;

    ColourRecord *colours = colourRecordOf(self);
    const size_t first = colours->size();
    const uint8_t *map = arrayElements(objectPtr(colourMap));
    for (int32_t k = 0; k < mapLength; k++) {
        int32_t rgb;
        // Each map entry is read as red * 65536 + green * 256 + blue.
        std::memcpy(&rgb, map + 4 * static_cast<size_t>(k), sizeof rgb);
        colours->push_back(GrAllocColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    }

    // GrPlot takes no context, so swap stays alive across the whole pixel loop.
    ContextSwap swap(frame);
    const GrColor *palette = colours->data() + first;
    const uint8_t *data = arrayElements(objectPtr(pixels));
    for (int32_t r = 0; r < numRows; r++) {
        const uint8_t *row = data + static_cast<size_t>(r) * static_cast<size_t>(bytesPerRow);
        const int y = wrapAdd(firstY, r);
        for (int32_t x = 0; x < width; x++) {
            GrPlot(x, y, palette[packedPixel(row, static_cast<uint32_t>(x), bitsPerPixel)]);
        }
    }
    return 0;
}

void ImageDestroy(ObjectRef image) {
    // Colours go before the frame; both slots read 0 afterwards.
    releaseColours(image);
    releaseFrame(image);
}

size_t imageResourceCount() {
    // Zero once every image has been destroyed.
    return frames().size() + colourRecords().size();
}
