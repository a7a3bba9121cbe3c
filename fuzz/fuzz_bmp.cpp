// Fuzz target: a BMP file loaded into an image object of the class library in a 256-colour
// mode. An accepted file gives the image the size its header states and a frame of that size;
// a refused one leaves it empty; either way destroying the image returns every frame and colour.
#include "engine/vm.h"
#include "fuzz_support.h"
#include "loader/classes.h"
#include "memory/heap.h"
#include "natives/display/display.h"
#include "natives/display/image.h"

namespace {

ObjectRef image = 0;
size_t baseline = 0;

uint32_t readLe32(const uint8_t *p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    isolateEnvironment();
    if (!startHeadlessGraphics("gw 64 gh 48 nc 256") || !startLibraryVm()) std::exit(1);
    VmClass *imageClass = getClass(createUtfString("mivo/fx/Image"));
    if (!imageClass) std::exit(1);
    image = createObject(imageClass);
    if (!image || pushObject(image) != 0) std::exit(1);
    baseline = imageResourceCount();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (int slot = 0; slot < 4; slot++) objectField(image, slot) = 0;
    const bool accepted = ImageLoadBMP(image, data, size);
    const int32_t width = objectField(image, kImageWidth);
    const int32_t height = objectField(image, kImageHeight);
    if (accepted) {
        FUZZ_CHECK(size >= 54);
        FUZZ_CHECK(static_cast<uint32_t>(width) == readLe32(data + 18));
        FUZZ_CHECK(static_cast<uint32_t>(height) == readLe32(data + 22));
        if (const GrContext *frame = imageContextOf(image)) {
            FUZZ_CHECK(frame->gc_xmax == width - 1 && frame->gc_ymax == height - 1);
        }
    } else {
        FUZZ_CHECK(width == 0 && height == 0 && imageContextOf(image) == nullptr);
    }
    ImageDestroy(image);
    FUZZ_CHECK(imageResourceCount() == baseline);
    return 0;
}
