// Screenshots: a rectangle of a frame written as an 8-bit RGB PNG file through libpng.
#include <png.h>

#include <cstring>
#include <vector>

#include "platform/grx/grx_internal.h"

namespace grx {

// Converts the box row by row into packed 3-byte RGB through pixelToRgb, then writes it with
// libpng's simplified API, whose png_image must be zeroed with its version set before use.
bool writePng(const std::string &path, const Frame &frame, const Palette &palette, const Box &box) {
    std::vector<uint8_t> rgb(static_cast<size_t>(box.width) * static_cast<size_t>(box.height) * 3);
    size_t i = 0;
    for (int y = box.y; y < box.y + box.height; y++) {
        for (int x = box.x; x < box.x + box.width; x++) {
            pixelToRgb(frame.kind, frame.at(x, y), palette, &rgb[i]);
            i += 3;
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(box.width);
    image.height = static_cast<png_uint_32>(box.height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 means rows packed at width * 3 bytes; on failure libpng puts its reason in
    // image.message.
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "grx: cannot write screenshot '%s': %s\n", path.c_str(),
                     image.message);
        return false;
    }
    return true;
}

}  // namespace grx
