// Fuzz target: a font file, then text drawn with it into a small frame at any coordinates and
// clip box, in 40-character chunks as the graphics natives draw, and measured as the font
// metrics measure. Input: x, y (32 bits each), the clip box (four 16-bit values), a text length
// byte and the text, then the font file.
#include <vector>

#include "fuzz_support.h"
#include "natives/display/display.h"
#include "natives/display/font_metrics.h"
#include "platform/grx/grx_internal.h"

namespace {

GrContext *frame = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    isolateEnvironment();
    if (!startHeadlessGraphics("gw 64 gh 48 nc 16")) std::exit(1);
    frame = GrCreateFrameContext(GrCoreFrameMode(), 40, 20, nullptr, nullptr);
    if (!frame) std::exit(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    int32_t x = in.i32();
    const int32_t y = in.i32();
    const int clip[4] = {static_cast<int16_t>(in.u16()), static_cast<int16_t>(in.u16()),
                         static_cast<int16_t>(in.u16()), static_cast<int16_t>(in.u16())};
    const std::string text = in.bytes(in.u8());
    const std::vector<unsigned char> file(in.rest(), in.rest() + in.restSize());

    GrFont *font = grx::fontFromBytes(file);
    if (!font) return 0;
    FUZZ_CHECK(font->h.height > 0 && font->h.numchars > 0);
    FUZZ_CHECK(font->minwidth > 0 && font->minwidth <= font->maxwidth);

    GrSetContext(frame);
    GrSetClipBox(clip[0], clip[1], clip[2], clip[3]);
    GrTextOption options{font,
                         1,
                         static_cast<GrColor>(text.size() & 1 ? 2 : GrNOCOLOR),
                         GR_BYTE_TEXT,
                         GR_TEXT_RIGHT,
                         GR_ALIGN_LEFT,
                         GR_ALIGN_TOP};
    for (size_t done = 0; done < text.size(); done += kTextChunkLength) {
        const int length = static_cast<int>(std::min<size_t>(kTextChunkLength, text.size() - done));
        GrDrawString(text.data() + done, length, x, y, &options);
        x = wrapAdd(x, textChunkWidth(font, text.data() + done, length));
    }
    std::vector<uint8_t> chars(2 * text.size());
    for (size_t i = 0; i < text.size(); i++) chars[2 * i] = static_cast<uint8_t>(text[i]);
    const int32_t width = textWidth(font, chars.data(), static_cast<int32_t>(text.size()));
    int64_t expected = 0;
    for (unsigned char c : text) {
        const unsigned index = c - font->h.minchar;
        expected += index < font->h.numchars ? font->chrinfo[index].width : font->h.width;
    }
    FUZZ_CHECK(width == expected);
    GrUnloadFont(font);
    GrSetContext(nullptr);
    return 0;
}
