// Images: off-screen drawing surfaces made blank, loaded from BMP files (in a tesk archive or on
// disk) or filled from rows of packed pixels. An image object has two declared fields, width and
// height, and two hidden slots that name its memory frame and its colours in host tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/grx/grx.h"
#include "state/types.h"

// Slots of an image object.
enum ImageSlot { kImageWidth = 0, kImageHeight = 1, kImageContext = 2, kImageColors = 3 };

// The image's memory frame, or null when it has no pixels.
GrContext *imageContextOf(ObjectRef image);

// Parses the BMP of `size` bytes at `bytes` and gives the image its size, frame, colours and
// pixels. Accepts uncompressed files of 1, 4 or 8 bits per pixel with a 40-byte information
// header, at most 65535 pixels each way, bottom-up rows. A file of any other form, or one too
// short for what its headers say, is rejected: false, and the image is left unchanged. Nothing
// is ever read outside the `size` bytes.
bool ImageLoadBMP(ObjectRef image, const uint8_t *bytes, size_t size);

Var ImageCreate(Var *args);
Var ImageFree(Var *args);
Var ImageLoad(Var *args);
Var ImageSetPixels(Var *args);

// Releases the image's colours and memory frame; called by the collector when an image dies and
// for every image left at shutdown, and by ImageFree.
void ImageDestroy(ObjectRef image);

// What a suspended run keeps of images: every memory frame with its pixels and every colour
// record, under the numbers the images' hidden slots hold.
struct ImageFrameState {
    uint32_t number;
    int width, height;
    std::vector<uint32_t> pixels;
};
struct ColourRecordState {
    uint32_t number;
    std::vector<GrColor> colours;
};
std::vector<ImageFrameState> imageFrames();
std::vector<ColourRecordState> imageColourRecords();
// Puts a frame or a colour record back under its number (the colours are taken as allocated
// already: the palette comes back with its use counts). False when it cannot be made or the
// number is taken.
bool restoreImageFrame(const ImageFrameState &frame);
bool restoreColourRecord(const ColourRecordState &record);

// Number of frames and of colour records held for images, for the tests' leak checks.
size_t imageResourceCount();
