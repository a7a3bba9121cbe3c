// The two fonts as the library's font objects choose them, the text-width rule that drawing and
// measuring share, and the natives of the font metrics class.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/grx/grx.h"
#include "state/types.h"

// Text is converted and measured in chunks of this many characters.
constexpr int kTextChunkLength = 40;

// Makes the bold (bold true) or the plain font current for the life of the object, then puts
// back the font that was current before.
class FontSelection {
  public:
    explicit FontSelection(bool bold);
    ~FontSelection();
    FontSelection(const FontSelection &) = delete;
    FontSelection &operator=(const FontSelection &) = delete;
    // The selected font; null while no fonts are loaded.
    GrFont *font() const;

  private:
    int savedFontId_;
};

// True when the font object's style (field 1) is 1, the bold style.
bool fontObjectIsBold(ObjectRef font);

// Width of one chunk of 8-bit text in `font`: the characters' own widths for a proportional
// font, else the length times the nominal width.
int textChunkWidth(const GrFont *font, const char *text, int length);

// Calls fn(bytes, length) for each chunk of at most kTextChunkLength characters of the `count`
// 16-bit characters at `chars`, in order; each chunk holds the low bytes of its characters. The
// characters are read chunk by chunk, so fn must not allocate objects.
template <typename Fn>
void forEachTextChunk(const uint8_t *chars, int32_t count, Fn fn) {
    char buffer[kTextChunkLength];
    for (int32_t done = 0; done < count;) {
        const int n = std::min<int32_t>(kTextChunkLength, count - done);
        for (int i = 0; i < n; i++) {
            uint16_t c;
            std::memcpy(&c, chars + 2 * static_cast<size_t>(done + i), sizeof c);
            buffer[i] = static_cast<char>(c & 0xFF);
        }
        fn(buffer, n);
        done += n;
    }
}

// Width of `count` characters at `chars` in `font`, summed chunk by chunk.
int32_t textWidth(const GrFont *font, const uint8_t *chars, int32_t count);

// The text of a character array: its elements from `start` for `count` characters. False, with
// nothing set, for a null array, a negative start or count, or a range past its end.
bool charArrayRange(ObjectRef array, int32_t start, int32_t count, const uint8_t **chars);
// The text of a String: its whole character array. False for a null String or one without a
// character array.
bool stringChars(ObjectRef string, const uint8_t **chars, int32_t *count);

Var FontMetricsCreate(Var *args);
Var FontMetricsGetStringWidth(Var *args);
Var FontMetricsGetCharArrayWidth(Var *args);
Var FontMetricsGetCharWidth(Var *args);
