// Bitmap fonts in GRX's font file format: finding and loading them, text widths and drawing
// text into the current context.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/grx/grx_internal.h"

namespace {

// The first four bytes of a font file, read little-endian, must equal this value.
constexpr uint32_t kFontMagic = 0x19590214;
// The header ends after the 16-byte name at offset 24 and the 16-byte family at offset 40.
constexpr size_t kHeaderSize = 56;
// readFile refuses larger files before resizing its buffer.
constexpr std::streamsize kMaxFontFile = 16 << 20;

// A loaded font with the storage that its header and tables point into.
struct LoadedFont : GrFont {
    // The header's name and family, chrinfo and bitmap point into these members, so the font
    // carries its own storage and GrUnloadFont frees it all with one delete.
    std::string name, family;
    std::vector<GrFontChrInfo> chars;
    std::vector<unsigned char> bits;
};

// Little-endian: bytes 0x34 0x12 give 0x1234.
uint16_t u16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t u32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The text ends at the first NUL, or at `size` when the field is full with no NUL.
std::string fixedText(const unsigned char *p, size_t size) {
    size_t n = 0;
    while (n < size && p[n]) ++n;
    return std::string(reinterpret_cast<const char *>(p), n);
}

// Builds a font from a file's bytes; null when they are not a well-formed font.
LoadedFont *parseFont(const std::vector<unsigned char> &data) {
    if (data.size() < kHeaderSize || u32(&data[0]) != kFontMagic) return nullptr;
    const unsigned char *h = data.data();
    uint32_t bitmapSize = u32(h + 4);
    unsigned width = u16(h + 8), height = u16(h + 10);
    unsigned minchar = u16(h + 12), maxchar = u16(h + 14);
    bool fixed = u16(h + 16) != 0;
    unsigned baseline = u16(h + 20), underline = u16(h + 22);
    // A fixed font needs a nonzero width because every character takes the header's width.
    if (height == 0 || maxchar < minchar || (fixed && width == 0)) return nullptr;
    // For example, minchar 32 and maxchar 126 give 95 characters.
    size_t count = maxchar - minchar + 1;
    size_t offset = kHeaderSize;
    auto font = std::make_unique<LoadedFont>();
    font->chars.resize(count);
    // A proportional font stores a 2-byte width for each character right after the header.
    if (!fixed && data.size() < offset + 2 * count) return nullptr;
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        unsigned w = fixed ? width : u16(&data[offset + 2 * i]);
        if (w == 0) return nullptr;
        font->chars[i] = {w, static_cast<unsigned>(total)};
        // Each glyph row is padded to whole bytes: width 10 and height 16 give 2 bytes a row, 32
        // bytes in all.
        total += ((w + 7) / 8) * height;
    }
    if (!fixed) offset += 2 * count;
    // The subtraction cannot wrap, because the earlier size checks keep offset at most
    // data.size().
    if (total != bitmapSize || data.size() - offset < total) return nullptr;
    font->bits.assign(data.begin() + static_cast<std::ptrdiff_t>(offset),
                      data.begin() + static_cast<std::ptrdiff_t>(offset + total));
    font->name = fixedText(h + 24, 16);
    font->family = fixedText(h + 40, 16);

    GrFont &f = *font;
    // Value-initialising the header zeroes scalable, preloaded and modified.
    f.h = GrFontHeader{};
    f.h.name = font->name.data();
    f.h.family = font->family.data();
    f.h.proportional = fixed ? 0 : 1;
    f.h.width = width;
    f.h.height = height;
    f.h.baseline = baseline;
    f.h.ulheight = underline;
    // The underline occupies the cell's bottom rows: height 16 and thickness 2 put it at row 14. A
    // thickness of height or more gives row 0.
    f.h.ulpos = height > underline ? height - underline : 0;
    f.h.minchar = minchar;
    f.h.numchars = static_cast<unsigned>(count);
    f.chrinfo = font->chars.data();
    f.bitmap = font->bits.data();
    // The parse checks guarantee count is at least 1, so chars[0] exists.
    f.minwidth = f.maxwidth = font->chars[0].width;
    for (const GrFontChrInfo &c : font->chars) {
        f.minwidth = std::min(f.minwidth, c.width);
        f.maxwidth = std::max(f.maxwidth, c.width);
    }
    // The caller owns the font and gives it back through GrUnloadFont.
    return font.release();
}

bool readFile(const std::string &path, std::vector<unsigned char> &data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    // tellg returns -1 on failure, which the next check rejects.
    std::streamsize size = in.tellg();
    if (size < 0 || size > kMaxFontFile) return false;
    in.seekg(0);
    data.resize(static_cast<size_t>(size));
    return static_cast<bool>(in.read(reinterpret_cast<char *>(data.data()), size));
}

std::string executableDirectory() {
    char path[4096];
    // readlink does not write a terminating NUL, so n serves as the length.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    std::string exe(path, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    // For /opt/app/mivo this gives /opt/app.
    return slash == std::string::npos ? "" : exe.substr(0, slash);
}

// The directories to search: GRXFONT's entries, then the executable's directory.
std::vector<std::string> fontPath() {
    std::vector<std::string> dirs;
    if (const char *env = std::getenv("GRXFONT")) {
        std::string entry;
        for (const char *p = env;; ++p) {
            // Runs of separators produce no empty entries, because only non-empty entries are
            // stored.
            if (*p == '\0' || std::strchr(";: \t", *p)) {
                if (!entry.empty()) dirs.push_back(entry);
                entry.clear();
                if (*p == '\0') break;
            } else {
                entry += *p;
            }
        }
    }
    std::string exeDir = executableDirectory();
    if (!exeDir.empty()) dirs.push_back(exeDir);
    return dirs;
}

}  // namespace

GrFont *GrLoadFont(const char *name) {
    if (!name || !*name) return nullptr;
    // The name as given comes first, so a relative name is tried against the working directory
    // before GRXFONT.
    std::vector<std::string> candidates = {name};
    if (name[0] != '/') {
        for (const std::string &dir : fontPath()) {
            // A trailing '/' in the directory is not doubled.
            candidates.push_back(dir + (dir.back() == '/' ? "" : "/") + name);
        }
    }
    std::vector<unsigned char> data;
    for (const std::string &candidate : candidates) {
        // A file that exists but does not parse does not stop the search; the next path is tried.
        for (const std::string &path : {candidate, candidate + ".fnt"}) {
            if (!readFile(path, data)) continue;
            if (LoadedFont *font = parseFont(data)) return font;
        }
    }
    return nullptr;
}

void GrUnloadFont(GrFont *font) {
    delete static_cast<LoadedFont *>(font);
}

namespace {

unsigned charWidth(const GrFont &font, unsigned char c) {
    // The subtraction is unsigned, so a character below minchar wraps to a huge index and fails
    // the same bound test as one above the range.
    unsigned index = c - font.h.minchar;
    return index < font.h.numchars ? font.chrinfo[index].width : font.h.width;
}

}  // namespace

int GrProportionalTextWidth(const GrFont *font, const void *text, int length, int /*type*/) {
    if (!font || !text) return 0;
    const unsigned char *bytes = static_cast<const unsigned char *>(text);
    long long width = 0;
    // A length of zero or less leaves the width at 0.
    for (int i = 0; i < length; ++i) width += charWidth(*font, bytes[i]);
    // The sum is clamped to the int range rather than wrapped.
    return static_cast<int>(std::min<long long>(width, 0x7FFFFFFF));
}

void GrDrawString(const void *text, int length, int x, int y, const GrTextOption *options) {
    GrContext &ctx = grx::started().current;
    if (!ctx.gc_frame || !text || !options || !options->txo_font) return;
    const GrFont &font = *options->txo_font;
    const unsigned char *bytes = static_cast<const unsigned char *>(text);
    // 64-bit throughout: a pen or cell position past the int range stays on its side.
    long long penX = x;
    const long long top = y;
    long long height = font.h.height;
    // Characters whose pen position has passed the right clip edge are not visited.
    for (int i = 0; i < length && penX <= ctx.gc_xcliphi; ++i) {
        unsigned index = bytes[i] - font.h.minchar;
        bool inFont = index < font.h.numchars;
        long long width = inFont ? font.chrinfo[index].width : font.h.width;
        const unsigned char *glyph = inFont ? font.bitmap + font.chrinfo[index].offset : nullptr;
        long long rowBytes = (width + 7) / 8;
        // The first row drawn is the one at the clip top. For example, top -3 and a clip top of 0
        // start at row 3.
        for (long long row = std::max<long long>(0, ctx.gc_ycliplo - top);
             row < height && top + row <= ctx.gc_ycliphi; ++row) {
            for (long long col = std::max<long long>(0, ctx.gc_xcliplo - penX);
                 col < width && penX + col <= ctx.gc_xcliphi; ++col) {
                // The leftmost pixel is the most significant bit: col 9 reads byte 1 with mask
                // 0x40.
                bool set = glyph && (glyph[row * rowBytes + col / 8] & (0x80 >> (col % 8)));
                GrColor colour = set ? options->txo_fgcolor : options->txo_bgcolor;
                // A GrNOCOLOR background leaves the clear bits' pixels as they are.
                if (colour == GrNOCOLOR) continue;
                // The loop bounds keep both coordinates inside the clip box, so the int casts
                // cannot overflow.
                GrPlot(static_cast<int>(penX + col), static_cast<int>(top + row), colour);
            }
        }
        // The pen advances by the full cell width even when the cell was clipped.
        penX += width;
    }
}
