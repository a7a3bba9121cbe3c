// Font selection, text widths in 40-character chunks, and the font metrics natives. A font
// object only chooses between the plain and the bold font by its style; its name and size play
// no part.
#include "natives/display/font_metrics.h"

#include "memory/arrays.h"
#include "memory/heap.h"
#include "natives/display/display.h"

namespace {

// Fields of a font metrics object.
enum MetricsField { kMetricsFont = 0, kMetricsOwner = 1, kAscent = 2, kDescent = 3, kLeading = 4 };
// Field of a font object.
constexpr int kFontStyle = 1;
constexpr int32_t kBoldStyle = 1;

enum WidthKind { kWidthOfString = 1, kWidthOfCharArray = 2, kWidthOfChar = 3 };

// Width of one character: its own width when the font has it, else the nominal width.
int charWidth(const GrFont *font, uint32_t code) {
    // The index is unsigned, so a code below minchar wraps to a huge value and the one comparison
    // rejects codes on both sides of the font's range. For example, with minchar 32, code 10 gives
    // 4294967274 and falls back to the nominal width.
    const uint32_t index = code - font->h.minchar;
    return index < font->h.numchars ? static_cast<int>(font->chrinfo[index].width)
                                    : static_cast<int>(font->h.width);
}

// The width natives share this routine; kind says what the arguments after `this` are.
Var FontMetricsGetWidth(int kind, Var *args) {
    const ObjectRef self = static_cast<ObjectRef>(args[0]);
    const ObjectRef font = static_cast<ObjectRef>(objectField(self, kMetricsFont));
    // A metrics object without a font or without an owner measures every text as 0 wide.
    if (font == 0 || objectField(self, kMetricsOwner) == 0) return 0;
    // The font is selected only for this call and put back when it returns, so measuring never
    // changes the font that drawing uses.
    FontSelection selection(fontObjectIsBold(font));
    const GrFont *current = selection.font();
    if (!current) return 0;
    const uint8_t *chars = nullptr;
    int32_t count = 0;
    switch (kind) {
        case kWidthOfString:
            if (!stringChars(static_cast<ObjectRef>(args[1]), &chars, &count)) return 0;
            return textWidth(current, chars, count);
        case kWidthOfCharArray:
            // A negative count from args[3] is rejected by charArrayRange before any character is
            // read.
            count = args[3];
            if (!charArrayRange(static_cast<ObjectRef>(args[1]), args[2], count, &chars)) return 0;
            return textWidth(current, chars, count);
        case kWidthOfChar:
            // Only the low byte counts, as it does when text is drawn.
            return charWidth(current, static_cast<uint32_t>(args[1]) & 0xFF);
        default:
            return 0;
    }
}

}  // namespace

FontSelection::FontSelection(bool bold) : savedFontId_(nCurrentFontID) {
    pfntCurrent = bold ? pfntBold : pfntPlain;
    nCurrentFontID = bold ? 1 : 0;
}

// The pointer is looked up again from the saved ID instead of being saved itself, so it follows
// the fonts loaded or unloaded while the selection lasted.
FontSelection::~FontSelection() {
    if (savedFontId_ == 0) pfntCurrent = pfntPlain;
    if (savedFontId_ == 1) pfntCurrent = pfntBold;
    nCurrentFontID = savedFontId_;
}

GrFont *FontSelection::font() const {
    return pfntCurrent;
}

bool fontObjectIsBold(ObjectRef font) {
    // The font field may hold anything that malformed code stored there.
    const Var *obj = liveObjectPtr(static_cast<Var>(font));
    if (!obj || obj[0] == 0) return false;
    // A class with no slot at kFontStyle has no style to read, so it counts as plain.
    if (objectClass(const_cast<Var *>(obj))->instanceSlotCount <= kFontStyle) return false;
    return obj[1 + kFontStyle] == kBoldStyle;
}

int textChunkWidth(const GrFont *font, const char *text, int length) {
    // GRX sums the widths of the characters themselves. For a fixed font, 40 characters at width 6
    // give 240.
    if (font->h.proportional) return GrProportionalTextWidth(font, text, length, GR_BYTE_TEXT);
    return length * static_cast<int>(font->h.width);
}

int32_t textWidth(const GrFont *font, const uint8_t *chars, int32_t count) {
    // The sum is unsigned so that a very long text wraps rather than overflowing a signed int.
    uint32_t width = 0;
    forEachTextChunk(chars, count, [&](const char *text, int length) {
        width += static_cast<uint32_t>(textChunkWidth(font, text, length));
    });
    return static_cast<int32_t>(width);
}

bool charArrayRange(ObjectRef array, int32_t start, int32_t count, const uint8_t **chars) {
    if (array == 0 || start < 0 || count < 0) return false;
    Var *arr = objectPtr(array);
    // The sum is taken in 64 bits, so a start near INT32_MAX plus a count cannot wrap to a value
    // that passes.
    if (static_cast<int64_t>(start) + count > arrayLengthOf(arr)) return false;
    *chars = arrayElements(arr) + 2 * static_cast<size_t>(start);
    return true;
}

bool stringChars(ObjectRef string, const uint8_t **chars, int32_t *count) {
    // The global stringChars overload gives the String's 16-bit characters and its count, or null.
    const uint16_t *text = ::stringChars(string, count);
    if (!text) return false;
    *chars = reinterpret_cast<const uint8_t *>(text);
    return true;
}

Var FontMetricsCreate(Var *args) {
    const ObjectRef self = static_cast<ObjectRef>(args[0]);
    const ObjectRef font = static_cast<ObjectRef>(objectField(self, kMetricsFont));
    // Without a font or an owner, all three metrics are zeroed and the native returns 0 rather
    // than the object.
    if (font == 0 || objectField(self, kMetricsOwner) == 0) {
        objectField(self, kAscent) = objectField(self, kDescent) = objectField(self, kLeading) = 0;
        return 0;
    }
    FontSelection selection(fontObjectIsBold(font));
    int32_t ascent = 0, descent = 0, leading = 0;
    // While no fonts are loaded, the metrics stay 0.
    if (const GrFont *current = selection.font()) {
        const int32_t height = static_cast<int32_t>(current->h.height);
        ascent = static_cast<int32_t>(current->h.baseline);
        // Ascent is the baseline and descent is the rest of the height, so leading works out to 0.
        // For example, height 11 with baseline 9 gives 9, 2 and 0.
        descent = height - ascent;
        leading = height - ascent - descent;
    }
    objectField(self, kAscent) = ascent;
    objectField(self, kDescent) = descent;
    objectField(self, kLeading) = leading;
    return static_cast<Var>(self);
}

Var FontMetricsGetStringWidth(Var *args) {
    return FontMetricsGetWidth(kWidthOfString, args);
}

Var FontMetricsGetCharArrayWidth(Var *args) {
    return FontMetricsGetWidth(kWidthOfCharArray, args);
}

Var FontMetricsGetCharWidth(Var *args) {
    return FontMetricsGetWidth(kWidthOfChar, args);
}
