// A bounds-checked cursor over a class file, for the loader and for whatever else reads the
// file after it (the line tables of error reports): once a read would pass the end, `ok` turns
// false and every later read gives 0.
#pragma once

#include <cstdint>

#include "state/types.h"

struct Cursor {
    const uint8_t *base;
    uint32_t size;
    uint32_t pos;
    bool ok;

    bool need(uint32_t n) {
        if (!ok || n > size || pos > size - n) ok = false;
        return ok;
    }
    uint16_t u16() {
        if (!need(2)) return 0;
        uint16_t v = readU16(base + pos);
        pos += 2;
        return v;
    }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v = readU32(base + pos);
        pos += 4;
        return v;
    }
    void skip(uint32_t n) {
        if (need(n)) pos += n;
    }
};
