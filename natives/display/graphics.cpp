// The graphics natives: the state natives that set a graphics object's hidden slots, and
// GraphicsDraw, which picks the colour and the target context, applies the clip rectangle and
// the translation, and performs one of the eight drawing operations through GRX.
#include "natives/display/graphics.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "memory/heap.h"
#include "natives/display/display.h"
#include "natives/display/font_metrics.h"
#include "natives/display/image.h"
#include "state/settings.h"

GrColor clrCurrent = 0;

namespace {

Var &field(Var *args, int slot) {
    return objectField(static_cast<ObjectRef>(args[0]), slot);
}

// The drawing colour of the packed RGB value: allocated on colour displays, black or white on
// black-and-white ones (white only when every component is at least 127).
GrColor drawingColour(int32_t rgb) {
    const int red = (rgb / 65536) & 0xFF;
    const int green = (rgb / 256) % 256;
    const int blue = rgb % 256;
    if (nGetVMIsColor) {
        clrCurrent = GrAllocColor(red, green, blue);
        return clrCurrent;
    }
    return red >= 127 && green >= 127 && blue >= 127 ? GrWhite() : GrBlack();
}

// The inclusive box of a rectangle given by corner and size, with the window edge rule.
void boxOf(int32_t x, int32_t y, int32_t width, int32_t height, int32_t &x2, int32_t &y2) {
    x2 = lastOf(x, width);
    y2 = lastOf(y, height);
    applyWindowEdge(x2, y2);
}

// The first value from `from` in steps of 2 that is not below 0 (values below 0 lie outside
// every context), kept as a 64-bit number so that stepping can never overflow.
int64_t firstDotAtOrAfterZero(int32_t from) {
    int64_t v = from;
    if (v < 0) v += ((-v + 1) / 2) * 2;
    return v;
}

// A dotted line: every second pixel from the smaller end, horizontal or vertical only. Dots
// beyond the context's extent would be clipped anyway and are not visited.
void drawDots(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GrColor colour) {
    const GrContext *c = GrCurrentContext();
    if (x1 == x2) {
        if (y1 > y2) std::swap(y1, y2);
        const int64_t last = std::min<int64_t>(y2, c->gc_ymax);
        for (int64_t y = firstDotAtOrAfterZero(y1); y <= last; y += 2) {
            GrLine(x1, static_cast<int>(y), x1, static_cast<int>(y), colour);
        }
    } else if (y1 == y2) {
        if (x1 > x2) std::swap(x1, x2);
        const int64_t last = std::min<int64_t>(x2, c->gc_xmax);
        for (int64_t x = firstDotAtOrAfterZero(x1); x <= last; x += 2) {
            GrLine(static_cast<int>(x), y1, static_cast<int>(x), y1, colour);
        }
    }
}

// Draws `count` characters with the top-left corner of the first cell at (x, y), in chunks of
// at most 40, each chunk starting where the previous one ended.
void drawText(const uint8_t *chars, int32_t count, int32_t x, int32_t y, bool bold,
              GrColor colour) {
    FontSelection selection(bold);
    GrFont *font = selection.font();
    if (!font) return;
    GrTextOption options{font,          colour,        GrNOCOLOR,   GR_BYTE_TEXT,
                         GR_TEXT_RIGHT, GR_ALIGN_LEFT, GR_ALIGN_TOP};
    forEachTextChunk(chars, count, [&](const char *text, int length) {
        GrDrawString(text, length, x, y, &options);
        x = satAdd(x, textChunkWidth(font, text, length));
    });
}

void fillPolygon(ObjectRef xsRef, ObjectRef ysRef, int32_t count, int32_t transX, int32_t transY,
                 GrColor colour) {
    if (xsRef == 0 || ysRef == 0 || count <= 2) return;
    Var *xs = objectPtr(xsRef);
    Var *ys = objectPtr(ysRef);
    if (count > arrayLengthOf(xs) || count > arrayLengthOf(ys)) return;
    auto *points = static_cast<int(*)[2]>(std::malloc(sizeof(int[2]) * static_cast<size_t>(count)));
    if (!points) return;
    const auto *xv = reinterpret_cast<const int32_t *>(arrayElements(xs));
    const auto *yv = reinterpret_cast<const int32_t *>(arrayElements(ys));
    for (int32_t i = 0; i < count; i++) {
        points[i][0] = satAdd(xv[i], transX);
        points[i][1] = satAdd(yv[i], transY);
    }
    GrFilledPolygon(count, points, colour);
    std::free(points);
}

GrColor copyOperation(int32_t drawOp) {
    switch (drawOp) {
        case 2:
            return GrAND;
        case 3:
            return GrOR;
        case 4:
            return GrXOR;
        default:
            return GrWRITE;  // 1, and any value without an operation of its own
    }
}

}  // namespace

Var GraphicsDraw(int operation, Var *args) {
    if (operation < kDrawFillRect || operation > kDrawCursor) return 0;
    const GrColor colour = drawingColour(field(args, kGraphicsColor));

    // The target: the window context, current already, or an image's frame made current for
    // this call.
    GrContext *target = nullptr;
    std::optional<ContextSwap> swap;
    switch (field(args, kGraphicsSurfaceType)) {
        case kSurfaceMainWindow:
            if (!windowDrawable()) return 0;
            target = pCurContext;
            break;
        case kSurfaceImage:
            target = imageContextOf(static_cast<ObjectRef>(field(args, kGraphicsSurface)));
            if (!target) return 0;
            swap.emplace(target);
            break;
        default:
            return 0;
    }
    GrContext *window = swap ? swap->windowContext() : pCurContext;

    const bool clipped = field(args, kGraphicsHasClip) != 0;
    int savedClip[4] = {0, 0, 0, 0};
    if (clipped) {
        GrGetClipBox(&savedClip[0], &savedClip[1], &savedClip[2], &savedClip[3]);
        int32_t rect[4] = {field(args, kGraphicsClipX), field(args, kGraphicsClipY),
                           field(args, kGraphicsClipWidth), field(args, kGraphicsClipHeight)};
        WinClipRectangleC(target, rect);
        // An empty clip rectangle lets nothing through (GRX would sort its corners and open a
        // one- or two-pixel strip instead).
        if (rect[2] <= 0 || rect[3] <= 0) return 0;
        int32_t x2, y2;
        boxOf(rect[0], rect[1], rect[2], rect[3], x2, y2);
        GrSetClipBox(rect[0], rect[1], x2, y2);
    }

    const int32_t tx = field(args, kGraphicsTransX);
    const int32_t ty = field(args, kGraphicsTransY);
    auto atX = [&](int i) { return satAdd(args[i], tx); };
    auto atY = [&](int i) { return satAdd(args[i], ty); };
    const bool bold = field(args, kGraphicsFontBold) == 1;
    switch (operation) {
        case kDrawFillRect: {
            if (args[3] <= 0 || args[4] <= 0) break;
            const int32_t x = atX(1), y = atY(2);
            int32_t x2, y2;
            boxOf(x, y, args[3], args[4], x2, y2);
            GrFilledBox(x, y, x2, y2, colour);
            break;
        }
        case kDrawLine:
            GrLine(atX(1), atY(2), atX(3), atY(4), colour);
            break;
        case kDrawFillPolygon:
            fillPolygon(static_cast<ObjectRef>(args[1]), static_cast<ObjectRef>(args[2]), args[3],
                        tx, ty, colour);
            break;
        case kDrawChars: {
            const uint8_t *chars = nullptr;
            if (charArrayRange(static_cast<ObjectRef>(args[1]), args[2], args[3], &chars)) {
                drawText(chars, args[3], atX(4), atY(5), bold, colour);
            }
            break;
        }
        case kDrawString: {
            const uint8_t *chars = nullptr;
            int32_t count = 0;
            if (stringChars(static_cast<ObjectRef>(args[1]), &chars, &count)) {
                drawText(chars, count, atX(2), atY(3), bold, colour);
            }
            break;
        }
        case kDrawDots:
            drawDots(atX(1), atY(2), atX(3), atY(4), colour);
            break;
        case kDrawCopyRect: {
            const ObjectRef source = static_cast<ObjectRef>(args[1]);
            if (source == 0) break;
            GrContext *from = nullptr;
            if (source == static_cast<ObjectRef>(field(args, kGraphicsSurface))) {
                from = target;
            } else {
                switch (SurfaceGetType(source)) {
                    case kSurfaceMainWindow:
                        from = windowDrawable() ? window : nullptr;
                        break;
                    case kSurfaceImage:
                        from = imageContextOf(source);
                        break;
                    default:
                        break;
                }
            }
            if (!from) break;
            int32_t x2, y2;
            boxOf(args[2], args[3], args[4], args[5], x2, y2);
            // Into the current context, so that the clip rectangle holds for copies too.
            GrBitBlt(nullptr, atX(6), atY(7), from, args[2], args[3], x2, y2,
                     copyOperation(field(args, kGraphicsDrawOp)));
            break;
        }
        case kDrawCursor: {
            const int32_t rect[4] = {atX(1), atY(2), args[3], args[4]};
            DrawCursor(rect);
            break;
        }
    }

    if (clipped) GrSetClipBox(savedClip[0], savedClip[1], savedClip[2], savedClip[3]);
    return 0;
}

Var GraphicsCreate(Var *args) {
    // Classifying the surface may load classes and so move objects: slots are written after.
    const int type = SurfaceGetType(static_cast<ObjectRef>(field(args, kGraphicsSurface)));
    field(args, kGraphicsSurfaceType) = type;
    field(args, kGraphicsColor) = 0;
    field(args, kGraphicsHasClip) = 0;
    field(args, kGraphicsFontBold) = 0;
    field(args, kGraphicsDrawOp) = 1;
    field(args, kGraphicsTransX) = 0;
    field(args, kGraphicsTransY) = 0;
    return 0;
}

Var GraphicsSetColor(Var *args) {
    field(args, kGraphicsColor) =
        (args[1] & 0xFF) * 65536 + (args[2] & 0xFF) * 256 + (args[3] & 0xFF);
    return 0;
}

Var GraphicsSetFont(Var *args) {
    // A null font leaves the font as it was.
    const ObjectRef font = static_cast<ObjectRef>(args[1]);
    if (font != 0) field(args, kGraphicsFontBold) = fontObjectIsBold(font) ? 1 : 0;
    return 0;
}

Var GraphicsSetDrawOp(Var *args) {
    field(args, kGraphicsDrawOp) = args[1];
    return 0;
}

Var GraphicsTranslate(Var *args) {
    field(args, kGraphicsTransX) = wrapAdd(field(args, kGraphicsTransX), args[1]);
    field(args, kGraphicsTransY) = wrapAdd(field(args, kGraphicsTransY), args[2]);
    return 0;
}

Var GraphicsSetClip(Var *args) {
    field(args, kGraphicsHasClip) = 1;
    field(args, kGraphicsClipX) = wrapAdd(args[1], field(args, kGraphicsTransX));
    field(args, kGraphicsClipY) = wrapAdd(args[2], field(args, kGraphicsTransY));
    field(args, kGraphicsClipWidth) = args[3];
    field(args, kGraphicsClipHeight) = args[4];
    return 0;
}

Var GraphicsClearClip(Var *args) {
    field(args, kGraphicsHasClip) = 0;
    return 0;
}

Var GraphicsGetClip(Var *args) {
    const ObjectRef rect = static_cast<ObjectRef>(args[1]);
    if (rect == 0 || field(args, kGraphicsHasClip) != 1) return 0;
    objectField(rect, 0) = wrapSub(field(args, kGraphicsClipX), field(args, kGraphicsTransX));
    objectField(rect, 1) = wrapSub(field(args, kGraphicsClipY), field(args, kGraphicsTransY));
    objectField(rect, 2) = field(args, kGraphicsClipWidth);
    objectField(rect, 3) = field(args, kGraphicsClipHeight);
    return static_cast<Var>(rect);
}

Var GraphicsFillRect(Var *args) {
    return GraphicsDraw(kDrawFillRect, args);
}

Var GraphicsDrawLine(Var *args) {
    return GraphicsDraw(kDrawLine, args);
}

Var GraphicsFillPolygon(Var *args) {
    return GraphicsDraw(kDrawFillPolygon, args);
}

Var GraphicsDrawChars(Var *args) {
    return GraphicsDraw(kDrawChars, args);
}

Var GraphicsDrawString(Var *args) {
    return GraphicsDraw(kDrawString, args);
}

Var GraphicsDrawDots(Var *args) {
    return GraphicsDraw(kDrawDots, args);
}

Var GraphicsCopyRect(Var *args) {
    return GraphicsDraw(kDrawCopyRect, args);
}

Var GraphicsDrawCursor(Var *args) {
    return GraphicsDraw(kDrawCursor, args);
}
