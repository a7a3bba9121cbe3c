// Fuzz target: GRX20DRV text, read on its own and then as the graphics layer reads it at start-up
// (with the memory driver forced, since the last driver word wins), followed by what the display
// does with the mode: the window context at the screen's centre, a frame for an image, colours,
// drawing and the return to text mode.
#include <string>

#include "fuzz_support.h"
#include "natives/display/display.h"
#include "platform/grx/grx_internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    isolateEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 256) return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (text.find('\0') != std::string::npos) return 0;

    grx::ModeSpec spec;
    grx::parseDriverSpec(text.c_str(), spec);
    FUZZ_CHECK(spec.gw >= 1 && spec.gw <= grx::kMaxModeSide);
    FUZZ_CHECK(spec.gh >= 1 && spec.gh <= grx::kMaxModeSide);
    FUZZ_CHECK(spec.tw >= 1 && spec.tw <= grx::kMaxModeSide);
    FUZZ_CHECK(spec.th >= 1 && spec.th <= grx::kMaxModeSide);
    FUZZ_CHECK(spec.nc >= 1 && spec.nc <= 16777216);

    resetDisplayState();
    GrShutdown();
    const std::string forced = text + " memory";
    setenv("GRX20DRV", forced.c_str(), 1);
    // The display's start: graphics mode, the window context, the fonts (absent here).
    initPalmEmul();
    if (pCurContext) {
        GrSetContext(pCurContext);
        const int32_t cursor[4] = {0, 0, 3, 11};
        DrawCursor(cursor);
    }
    GrContext *image = GrCreateFrameContext(GrCoreFrameMode(), 5, 3, nullptr, nullptr);
    if (image) {
        GrSetContext(image);
        const GrColor red = GrAllocColor(255, 0, 0);
        GrFilledBox(0, 0, 4, 2, red);
        FUZZ_CHECK(GrPixel(2, 1) == (red & GrCVALUEMASK));
        GrBitBlt(pCurContext, 1, 1, image, 0, 0, 4, 2, GrWRITE);
        GrFreeColor(red);
        GrDestroyContext(image);
    }
    GrSetContext(nullptr);
    GrLine(GrScreenX() - 9, GrScreenY() - 1, GrScreenX() + 9, GrScreenY() - 3, GrWhite());
    GrSetMode(GR_default_text);
    resetDisplayState();
    GrShutdown();
    return 0;
}
