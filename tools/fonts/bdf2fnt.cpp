// bdf2fnt: converts a BDF bitmap font into the GRX font file format that the graphics layer
// loads (header, width table for proportional fonts, glyph rows).
//
//   bdf2fnt [--first N] [--last N] [--height H] [--name NAME] [--family NAME] IN.bdf OUT.fnt
//
// The cell is the font's ascent plus descent tall unless --height sets it: then the descent is
// kept and the ascent becomes H minus the descent, and glyph pixels outside the cell are cut.
// Characters first to last (default: the font's lowest and highest code up to 255) are written;
// a code the font lacks gets its default character or, without one, a blank of the average width.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One glyph as read from a BDF STARTCHAR block: advance is the first DWIDTH value, the four bb
// fields are the BBX width, height, x offset and y offset of the bottom row from the baseline, and
// rows holds exactly bbh rows of at least (bbw + 7) / 8 bytes each, which readBdf checks.
struct Glyph {
    int advance = 0;
    int bbw = 0, bbh = 0, bbx = 0, bby = 0;
    std::vector<std::vector<uint8_t>> rows;  // top to bottom, MSB leftmost
};

// ascent and descent stay -1 until FONT_ASCENT and FONT_DESCENT are read. If either is still
// negative at the end, both come from FONTBOUNDINGBOX: a box height of 16 with y offset -4 gives
// ascent 12 and descent 4.
struct BdfFont {
    int ascent = -1, descent = -1;
    int boxHeight = 0, boxY = 0;
    int defaultChar = -1;
    int underline = 1;
    bool monospaced = false;
    std::string family;
    std::map<int, Glyph> glyphs;
};

[[noreturn]] void die(const std::string &message) {
    std::fprintf(stderr, "bdf2fnt: %s\n", message.c_str());
    std::exit(1);
}

// Trailing spaces and carriage returns (CRLF files) are dropped, then one pair of enclosing double
// quotes; leading spaces are skipped by the caller's std::ws.
std::string unquote(const std::string &s) {
    std::string t = s;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\r')) t.pop_back();
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    return t;
}

// The first word of each line is the keyword; unknown keywords are ignored, and any error exits
// with the path and line number.
BdfFont readBdf(const std::string &path) {
    std::ifstream in(path);
    if (!in) die("cannot read " + path);
    BdfFont font;
    std::string line;
    int lineNo = 0;
    auto bad = [&](const std::string &what) {
        die(path + ":" + std::to_string(lineNo) + ": " + what);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "FONT_ASCENT") {
            words >> font.ascent;
        } else if (key == "FONT_DESCENT") {
            words >> font.descent;
        } else if (key == "DEFAULT_CHAR") {
            words >> font.defaultChar;
        } else if (key == "UNDERLINE_THICKNESS") {
            words >> font.underline;
        } else if (key == "FAMILY_NAME") {
            std::string rest;
            std::getline(words >> std::ws, rest);
            font.family = unquote(rest);
        } else if (key == "SPACING") {
            std::string rest;
            std::getline(words >> std::ws, rest);
            std::string spacing = unquote(rest);
            // M and C count as monospaced; any other value, P included, counts as proportional.
            font.monospaced = spacing == "M" || spacing == "m" || spacing == "C" || spacing == "c";
        } else if (key == "FONTBOUNDINGBOX") {
            int w = 0;
            // Only the height and the y offset are kept; w is read twice to skip the width and the
            // x offset.
            words >> w >> font.boxHeight >> w >> font.boxY;
        } else if (key == "STARTCHAR") {
            Glyph g;
            int code = -1;
            bool inBitmap = false;
            // Reads up to ENDCHAR or the end of the file. Either way, the row count check below
            // still runs.
            while (std::getline(in, line)) {
                ++lineNo;
                std::istringstream w(line);
                std::string k;
                w >> k;
                if (k == "ENDCHAR") break;
                if (inBitmap) {
                    std::vector<uint8_t> row;
                    // Two hex digits make one byte, so "FF80" gives {0xFF, 0x80}; an odd trailing
                    // digit is ignored.
                    for (size_t i = 0; i + 1 < k.size(); i += 2) {
                        char *end = nullptr;
                        std::string pair = k.substr(i, 2);
                        unsigned long byte = std::strtoul(pair.c_str(), &end, 16);
                        if (*end) bad("bad bitmap row '" + k + "'");
                        row.push_back(static_cast<uint8_t>(byte));
                    }
                    // A row must hold bbw bits, so a glyph 9 pixels wide needs 2 bytes per row.
                    if (row.size() * 8 < static_cast<size_t>(g.bbw)) bad("bitmap row too short");
                    g.rows.push_back(row);
                } else if (k == "ENCODING") {
                    w >> code;
                } else if (k == "DWIDTH") {
                    w >> g.advance;
                } else if (k == "BBX") {
                    w >> g.bbw >> g.bbh >> g.bbx >> g.bby;
                    if (!w || g.bbw < 0 || g.bbh < 0) bad("bad BBX");
                } else if (k == "BITMAP") {
                    inBitmap = true;
                }
            }
            // This check lets main index rows[j] for every j below bbh without further checks.
            if (g.rows.size() != static_cast<size_t>(g.bbh))
                bad("glyph has the wrong number of rows");
            // A glyph with no ENCODING or a negative one is dropped; a repeated code keeps the
            // later glyph.
            if (code >= 0) font.glyphs[code] = g;
        }
    }
    if (font.glyphs.empty()) die(path + " holds no glyphs");
    if (font.ascent < 0 || font.descent < 0) {
        font.ascent = font.boxHeight + font.boxY;
        font.descent = -font.boxY;
    }
    return font;
}

// Little-endian: 0x1234 is written as 34 12. put32 writes the low half first.
void put16(std::vector<uint8_t> &out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Always exactly 16 bytes: longer text is cut and shorter text padded with zeros, so a
// 16-character name has no terminating zero.
void putText(std::vector<uint8_t> &out, const std::string &text) {
    for (size_t i = 0; i < 16; ++i)
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// Base 0 accepts "0x20", and "040" as octal 32. Trailing text, negatives and values above 65535
// are rejected.
int number(const char *text) {
    char *end = nullptr;
    long v = std::strtol(text, &end, 0);
    if (end == text || *end || v < 0 || v > 65535) die(std::string("bad number '") + text + "'");
    return static_cast<int>(v);
}

}  // namespace

int main(int argc, char **argv) {
    int first = -1, last = -1, height = -1;
    std::string name, family;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option given last, with no value, falls through to the unknown option branch and
        // exits.
        bool hasValue = i + 1 < argc;
        if (arg == "--first" && hasValue) {
            first = number(argv[++i]);
        } else if (arg == "--last" && hasValue) {
            last = number(argv[++i]);
        } else if (arg == "--height" && hasValue) {
            height = number(argv[++i]);
        } else if (arg == "--name" && hasValue) {
            name = argv[++i];
        } else if (arg == "--family" && hasValue) {
            family = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            die("unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        std::fprintf(stderr,
                     "usage: bdf2fnt [--first N] [--last N] [--height H] [--name NAME] "
                     "[--family NAME] IN.bdf OUT.fnt\n");
        return 1;
    }
    BdfFont font = readBdf(files[0]);
    // glyphs is ordered, so begin and rbegin hold the lowest and highest codes. If the lowest code
    // is above 255, last becomes 255 and is below first, so the program exits.
    if (first < 0) first = std::max(0, font.glyphs.begin()->first);
    if (last < 0) last = std::min(255, font.glyphs.rbegin()->first);
    if (last < first) die("no characters between --first and --last");
    int descent = font.descent;
    if (height < 0) height = font.ascent + descent;
    // With descent 4 and --height 14, baseline is 10, so an ascent of 12 loses its top 2 rows.
    if (height < 1 || height < descent) die("the cell height must be at least the descent and 1");
    int baseline = height - descent;
    if (name.empty()) {
        // "out/Helv16.fnt" gives "Helv16". Without a slash, npos + 1 wraps to 0 and the whole name
        // is used; the cut is at the first dot.
        name = files[1].substr(files[1].find_last_of('/') + 1);
        name = name.substr(0, name.find('.'));
    }
    if (family.empty()) family = font.family;

    // Each code's glyph: its own, the default character's, or none (a blank cell).
    std::vector<const Glyph *> chosen;
    long widthSum = 0, widthCount = 0;
    for (int c = first; c <= last; ++c) {
        auto it = font.glyphs.find(c);
        // A glyph whose advance is 0 counts as missing. Only a code's own glyph adds to the
        // average, not a default character used in its place.
        const Glyph *g = it != font.glyphs.end() && it->second.advance > 0 ? &it->second : nullptr;
        if (g) widthSum += g->advance, ++widthCount;
        if (!g) {
            auto d = font.glyphs.find(font.defaultChar);
            if (d != font.glyphs.end() && d->second.advance > 0) g = &d->second;
        }
        chosen.push_back(g);
    }
    if (widthCount == 0) die("no glyphs between --first and --last");
    // Rounded to nearest: widths summing to 25 over 4 glyphs give (25 + 2) / 4 = 6.
    int average = static_cast<int>((widthSum + widthCount / 2) / widthCount);
    std::vector<int> widths;
    for (const Glyph *g : chosen) widths.push_back(g ? g->advance : average);
    // With fixed set, the nominal width is the first character's width, and no width table is
    // written.
    bool fixed = font.monospaced ||
                 std::all_of(widths.begin(), widths.end(), [&](int w) { return w == widths[0]; });
    int nominal = fixed ? widths[0] : average;

    std::vector<uint8_t> bitmaps;
    for (size_t i = 0; i < chosen.size(); ++i) {
        // Each cell row is padded to whole bytes: a width of 10 takes 2 bytes, so the cell is 2 ×
        // height bytes.
        int w = widths[i], rowBytes = (w + 7) / 8;
        std::vector<uint8_t> cell(static_cast<size_t>(rowBytes) * height, 0);
        if (const Glyph *g = chosen[i]) {
            for (int j = 0; j < g->bbh; ++j) {
                // The glyph's top row lands at baseline - (bby + bbh): with baseline 12, bby -2
                // and bbh 10 it covers rows 4 to 13. Pixels outside the cell's rows or width are
                // cut.
                int row = baseline - g->bby - g->bbh + j;
                if (row < 0 || row >= height) continue;
                for (int k = 0; k < g->bbw; ++k) {
                    if (!(g->rows[j][k / 8] & (0x80 >> (k % 8)))) continue;
                    int col = g->bbx + k;
                    if (col < 0 || col >= w) continue;
                    cell[static_cast<size_t>(row) * rowBytes + col / 8] |=
                        static_cast<uint8_t>(0x80 >> (col % 8));
                }
            }
        }
        bitmaps.insert(bitmaps.end(), cell.begin(), cell.end());
    }

    std::vector<uint8_t> out;
    // Header order: this fixed value, the bitmap size in bytes, the nominal width, the height,
    // first, last, the fixed flag, a zero, the baseline, the underline thickness (at least 1),
    // then name and family.
    put32(out, 0x19590214);
    put32(out, static_cast<uint32_t>(bitmaps.size()));
    put16(out, static_cast<unsigned>(nominal));
    put16(out, static_cast<unsigned>(height));
    put16(out, static_cast<unsigned>(first));
    put16(out, static_cast<unsigned>(last));
    put16(out, fixed ? 1 : 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(baseline));
    put16(out, static_cast<unsigned>(std::max(1, font.underline)));
    putText(out, name);
    putText(out, family);
    // Only proportional fonts get a width table, one 16-bit width per character, placed before the
    // bitmaps.
    if (!fixed) {
        for (int w : widths) put16(out, static_cast<unsigned>(w));
    }
    out.insert(out.end(), bitmaps.begin(), bitmaps.end());

    std::ofstream file(files[1], std::ios::binary);
    file.write(reinterpret_cast<const char *>(out.data()),
               static_cast<std::streamsize>(out.size()));
    // Checked after the write, so a failure either to open or to write exits with status 1.
    if (!file) die("cannot write " + files[1]);
    return 0;
}
