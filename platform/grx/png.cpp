// Screenshots: a frame written as an 8-bit RGB PNG file through libpng.
#include <png.h>

#include <cstring>
#include <vector>

#include "platform/grx/grx_internal.h"

namespace grx {

bool writePng(const std::string &path, const Frame &frame, const Palette &palette) {
    std::vector<uint8_t> rgb(static_cast<size_t>(frame.width) * frame.height * 3);
    size_t i = 0;
    for (uint32_t value : frame.pixels) {
        pixelToRgb(frame.kind, value, palette, &rgb[i]);
        i += 3;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "grx: cannot write screenshot '%s': %s\n", path.c_str(),
                     image.message);
        return false;
    }
    return true;
}

}  // namespace grx
