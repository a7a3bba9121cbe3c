// The input script format of MIVO_EVENTS (described in grx.h): reading a script into items and
// writing delivered events back as script lines for MIVO_RECORD.
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/grx/grx_internal.h"

namespace grx {

namespace {

// Carriage return counts as blank so scripts with CRLF line ends parse.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Reads a decimal or 0x-prefixed hexadecimal number within [min, max].
bool parseNumber(const std::string &token, long long min, long long max, long long &value) {
    // A bare "0x" is not taken as hex (size must exceed 2) and then fails as decimal; "0x1F" reads
    // as 31.
    bool hex = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    const char *start = token.c_str() + (hex ? 2 : 0);
    char *end = nullptr;
    // Reset so that an ERANGE left by an earlier call is not mistaken for this one's.
    errno = 0;
    value = std::strtoll(start, &end, hex ? 16 : 10);
    // The end check rejects trailing text such as "12a", and an empty token is refused outright.
    return !token.empty() && end != start && *end == '\0' && errno == 0 && value >= min &&
           value <= max;
}

// Decodes UTF-8 text into Latin-1 characters; false for malformed text, characters above 255
// and a zero byte (key codes start at 1, and a recorded key 0 could not be read back).
bool toLatin1(const std::string &text, std::string &out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0) return false;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            // Lead bytes C2 and C3 cover U+0080 to U+00FF; the lead's low two bits become the top
            // bits, e.g. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
            out += static_cast<char>(((c & 0x03) << 6) | (text[++i] & 0x3F));
        } else {
            // Any other lead byte, a stray continuation byte or a truncated pair is refused.
            return false;
        }
    }
    return true;
}

}  // namespace

// Parses line by line, appending to `items` without clearing it and stopping at the first bad
// line, whose items already added stay. Line numbers count from 1 and include blank and comment
// lines.
bool parseScript(const std::string &text, std::vector<ScriptItem> &items, std::string &error) {
    std::istringstream in(text);
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        // A comment starts with '#' at the start of the line or after a blank.
        for (size_t i = 0; i < line.size(); ++i) {
            // A '#' inside a word, as in "shot#1.png", is kept as text.
            if (line[i] == '#' && (i == 0 || isBlank(line[i - 1]))) {
                line.resize(i);
                break;
            }
        }
        while (!line.empty() && isBlank(line.back())) line.pop_back();
        size_t start = 0;
        while (start < line.size() && isBlank(line[start])) ++start;
        // Blank and comment-only lines are skipped but still counted.
        if (start == line.size()) continue;
        size_t end = start;
        while (end < line.size() && !isBlank(line[end])) ++end;
        std::string command = line.substr(start, end - start);
        while (end < line.size() && isBlank(line[end])) ++end;
        // `rest` keeps its inner spacing for 'text' and 'screenshot'; `args` is the same text
        // split on whitespace.
        std::string rest = line.substr(end);
        std::vector<std::string> args;
        std::istringstream words(rest);
        for (std::string word; words >> word;) args.push_back(word);

        auto fail = [&](const std::string &message) {
            error = "line " + std::to_string(lineNo) + ": " + message;
            return false;
        };
        auto number = [&](size_t i, long long min, long long max, long long &value) {
            if (parseNumber(args[i], min, max, value)) return true;
            error = "line " + std::to_string(lineNo) + ": '" + args[i] + "' is not a number from " +
                    std::to_string(min) + " to " + std::to_string(max);
            return false;
        };
        // Coordinates must fit an int.
        constexpr long long kCoord = 0x7FFFFFFF;
        ScriptItem item;
        item.line = lineNo;
        GrMouseEvent &ev = item.event;
        // Zero defaults give a 'key' without KBSTAT a kbstat of 0.
        long long a = 0, b = 0, c = 0;
        if (command == "wait") {
            if (args.size() != 1) return fail("'wait' takes one number of milliseconds");
            if (!number(0, 0, 0x7FFFFFFF, a)) return false;
            item.kind = ScriptItem::Wait;
            item.waitMs = static_cast<long>(a);
        } else if (command == "move" || command == "down" || command == "up") {
            bool move = command == "move";
            // 'move' needs exactly two arguments; 'down' and 'up' take two or three.
            if (args.size() != 2 && (move || args.size() != 3)) {
                return fail(move ? "'move' takes X and Y"
                                 : "'" + command +
                                       "' takes X, Y and optionally left, right or middle");
            }
            if (!number(0, -kCoord, kCoord, a) || !number(1, -kCoord, kCoord, b)) return false;
            int down = GR_M_LEFT_DOWN, up = GR_M_LEFT_UP;
            if (args.size() == 3) {
                if (args[2] == "right") {
                    down = GR_M_RIGHT_DOWN, up = GR_M_RIGHT_UP;
                } else if (args[2] == "middle") {
                    down = GR_M_MIDDLE_DOWN, up = GR_M_MIDDLE_UP;
                } else if (args[2] != "left") {
                    return fail("unknown button '" + args[2] + "' (left, right or middle)");
                }
            }
            item.kind = ScriptItem::Event;
            // Example: "down 10 20 right" gives GR_M_RIGHT_DOWN at (10, 20); without a button name
            // it is the left one.
            ev.flags = move ? GR_M_MOTION : command == "down" ? down : up;
            ev.x = static_cast<int>(a), ev.y = static_cast<int>(b);
            item.positioned = true;
        } else if (command == "key") {
            if (args.empty() || args.size() > 2)
                return fail("'key' takes a CODE and optionally KBSTAT");
            std::string ch;
            const std::string &code = args[0];
            // A quoted character, e.g. 'A' gives 65; at least three characters are needed, so "''"
            // falls through to number parsing and fails.
            if (code.size() >= 3 && code.front() == '\'' && code.back() == '\'') {
                if (!toLatin1(code.substr(1, code.size() - 2), ch) || ch.size() != 1) {
                    return fail("'" + code + "' is not one Latin-1 character in quotes");
                }
                a = static_cast<unsigned char>(ch[0]);
            } else if (!number(0, 1, 0xFFFF, a)) {
                return false;
            }
            if (args.size() == 2 && !number(1, 0, 0xFF, b)) return false;
            item.kind = ScriptItem::Event;
            ev.flags = GR_M_KEYPRESS;
            ev.key = static_cast<int>(a);
            ev.kbstat = static_cast<int>(b);
        } else if (command == "text") {
            std::string chars;
            if (rest.empty()) return fail("'text' needs the characters to type");
            if (!toLatin1(rest, chars)) return fail("'text' takes Latin-1 characters only");
            item.kind = ScriptItem::Event;
            ev.flags = GR_M_KEYPRESS;
            // One key press per character, sharing the line number, kbstat 0 and no position; e.g.
            // "text hi" gives keys 104 then 105. The continue skips the single push at the end.
            for (char ch : chars) {
                ev.key = static_cast<unsigned char>(ch);
                items.push_back(item);
            }
            continue;
        } else if (command == "event") {
            if (args.size() < 3 || args.size() > 5) {
                return fail("'event' takes FLAGS X Y and optionally KEY and KBSTAT");
            }
            if (!number(0, 1, 0xFF, a) || !number(1, -kCoord, kCoord, b) ||
                !number(2, -kCoord, kCoord, c)) {
                return false;
            }
            long long key = 0, kbstat = 0;
            if (args.size() >= 4 && !number(3, 0, 0xFFFF, key)) return false;
            if (args.size() == 5 && !number(4, 0, 0xFF, kbstat)) return false;
            item.kind = ScriptItem::Event;
            ev.flags = static_cast<int>(a);
            ev.x = static_cast<int>(b), ev.y = static_cast<int>(c);
            ev.key = static_cast<int>(key), ev.kbstat = static_cast<int>(kbstat);
            item.positioned = true;
        } else if (command == "screenshot") {
            if (rest.empty()) return fail("'screenshot' needs a file name");
            item.kind = ScriptItem::Screenshot;
            item.path = rest;
            // "FILE window": the last word, after a blank, asks for the window alone.
            constexpr size_t kWord = sizeof "window" - 1;
            // The size test needs a character before the blank, so "screenshot shot.png window"
            // gives path "shot.png" with windowOnly, while "screenshot window" names a file called
            // window.
            if (rest.size() > kWord + 1 &&
                rest.compare(rest.size() - kWord, kWord, "window") == 0 &&
                isBlank(rest[rest.size() - kWord - 1])) {
                item.path = rest.substr(0, rest.size() - kWord);
                while (isBlank(item.path.back())) item.path.pop_back();
                item.windowOnly = true;
            }
        } else if (command == "suspend") {
            if (!args.empty()) return fail("'suspend' takes nothing");
            item.kind = ScriptItem::Suspend;
        } else if (command == "end") {
            if (!args.empty()) return fail("'end' takes nothing");
            item.kind = ScriptItem::End;
        } else {
            return fail("unknown command '" + command + "'");
        }
        items.push_back(item);
    }
    return true;
}

// The inverse of parseScript: each line it writes parses back to the same flags, key and kbstat.
// Only the exact single-flag values get named commands; any combination of flags becomes a raw
// 'event' line.
std::string formatEvent(const GrMouseEvent &e) {
    std::ostringstream out;
    std::string at = " " + std::to_string(e.x) + " " + std::to_string(e.y);
    switch (e.flags) {
        case GR_M_MOTION:
            out << "move" << at;
            break;
        case GR_M_LEFT_DOWN:
            out << "down" << at;
            break;
        case GR_M_LEFT_UP:
            out << "up" << at;
            break;
        case GR_M_RIGHT_DOWN:
            out << "down" << at << " right";
            break;
        case GR_M_RIGHT_UP:
            out << "up" << at << " right";
            break;
        case GR_M_MIDDLE_DOWN:
            out << "down" << at << " middle";
            break;
        case GR_M_MIDDLE_UP:
            out << "up" << at << " middle";
            break;
        case GR_M_KEYPRESS:
            // 'key' takes codes from 1 on; a raw key press without a code stays a raw event.
            if (e.key >= 1) {
                // A 'key' line carries no coordinates, so on replay the press happens where the
                // mouse is; e.g. key 0x41 with kbstat 0 gives "key 0x41 0".
                out << "key 0x" << std::hex << e.key << std::dec << " " << e.kbstat;
                break;
            }
            [[fallthrough]];
        default:
            out << "event 0x" << std::hex << e.flags << std::dec << at << " 0x" << std::hex << e.key
                << std::dec << " " << e.kbstat;
    }
    return out.str();
}

}  // namespace grx
