// Reading the SourceFile and LineNumberTable attributes for error reports. Every count and
// length is checked against the block it lies in: the class file may be damaged.
#include "loader/debug_info.h"

#include <cstring>

#include "loader/class_cursor.h"

namespace {

// Compares the constant's text byte for byte with a C string. The lengths are checked first, so
// memcmp never reads past the shorter of the two.
bool named(VmClass *cls, uint16_t index, const char *name) {
    UtfString s = getUtfString(cls, index);
    return s.length == std::strlen(name) && std::memcmp(s.bytes, name, s.length) == 0;
}

// Skips a field_info or method_info: access, name, descriptor, attributes.
void skipMember(Cursor &r) {
    // The six bytes are access_flags, name_index and descriptor_index. Each attribute is then a
    // 2-byte name and a 4-byte length followed by that many bytes. The loop stops as soon as the
    // cursor fails, so a damaged count cannot carry it past the block.
    r.skip(6);
    for (uint16_t n = r.u16(); n > 0 && r.ok; n--) {
        r.skip(2);
        r.skip(r.u32());
    }
}

// An attribute of a Code attribute (from its attribute_name_index), LineNumberTable or
// LocalVariableTable: a reader over the table's entries, positioned after its count; `count` is
// the number of entries.
bool findCodeTable(VmClass *cls, const VmClassMethod *method, const char *tableName, Cursor &table,
                   uint16_t &count) {
    // body.code points at attribute_name_index, so attribute_length lies at +2 and the body at +6.
    // Both the start and the length are checked against the end of the class block before anything
    // is read.
    const uint8_t *attr = method->body.code;
    if (!attr || (methodAccess(method) & ACC_NATIVE)) return false;
    const uint8_t *end = cls->classBytes + cls->classSize;
    if (attr < cls->classBytes || end - attr < 6) return false;
    const uint32_t length = readU32(attr + 2);
    if (length > static_cast<uint32_t>(end - attr - 6)) return false;
    // The reader covers only the Code attribute's body, so a damaged inner length cannot reach
    // past it.
    Cursor r{attr + 6, length, 0, true};
    r.skip(4);                                   // max_stack, max_locals
    r.skip(r.u32());                             // the code
    // Each exception table entry is four u16 values, so 8 bytes.
    r.skip(8 * static_cast<uint32_t>(r.u16()));  // the exception table
    for (uint16_t n = r.u16(); n > 0 && r.ok; n--) {
        const uint16_t name = r.u16();
        const uint32_t size = r.u32();
        // A size larger than what is left ends the search rather than reading beyond the
        // attribute.
        if (!r.need(size)) return false;
        // A table needs at least its 2-byte count. The new cursor is bounded by the attribute's
        // size, so a count larger than the entries present makes the readers fail at the damage.
        if (named(cls, name, tableName) && size >= 2) {
            table = Cursor{r.base + r.pos, size, 0, true};
            // Reading the count leaves the cursor at the first entry.
            count = table.u16();
            return true;
        }
        r.skip(size);
    }
    return false;
}

bool findLineTable(VmClass *cls, const VmClassMethod *method, Cursor &table, uint16_t &count) {
    return findCodeTable(cls, method, "LineNumberTable", table, count);
}

}  // namespace

UtfString classSourceFile(VmClass *cls) {
    if (!cls || !cls->classBytes || !cls->classInfo) return UtfString{"", 0};
    // classInfo points at access_flags just after the constant pool. The reader runs from there to
    // the end of the block.
    const uint32_t start = static_cast<uint32_t>(cls->classInfo - cls->classBytes);
    if (start > cls->classSize) return UtfString{"", 0};
    Cursor r{cls->classInfo, cls->classSize - start, 0, true};
    r.skip(6);  // access, this, super
    // The interface count is followed by that many 2-byte class indices.
    r.skip(2 * static_cast<uint32_t>(r.u16()));
    // The field list comes first, then the method list; both share the member layout that
    // skipMember reads.
    for (int list = 0; list < 2; list++) {
        for (uint16_t n = r.u16(); n > 0 && r.ok; n--) skipMember(r);
    }
    for (uint16_t n = r.u16(); n > 0 && r.ok; n--) {
        const uint16_t name = r.u16();
        const uint32_t size = r.u32();
        if (!r.need(size)) break;
        // The body of SourceFile is a single u16 index of a Utf8 constant.
        if (named(cls, name, "SourceFile") && size == 2) {
            return getUtfString(cls, readU16(r.base + r.pos));
        }
        r.skip(size);
    }
    return UtfString{"", 0};
}

int32_t methodSourceLine(VmClass *cls, const VmClassMethod *method, uint32_t offset) {
    Cursor table{nullptr, 0, 0, false};
    uint16_t count = 0;
    if (!findLineTable(cls, method, table, count)) return -1;
    // Entries need not be sorted: the line of the closest start at or before the offset.
    int32_t line = -1;
    uint32_t bestStart = 0;
    for (uint16_t i = 0; i < count && table.ok; i++) {
        const uint16_t startPc = table.u16();
        const uint16_t number = table.u16();
        if (!table.ok) break;
        if (startPc <= offset && (line < 0 || startPc >= bestStart)) {
            bestStart = startPc;
            line = number;
        }
    }
    return line;
}

bool methodHasLineTable(VmClass *cls, const VmClassMethod *method) {
    Cursor table{nullptr, 0, 0, false};
    uint16_t count = 0;
    // A table that is present but has no entries counts as absent.
    return findLineTable(cls, method, table, count) && count > 0;
}

std::vector<LineEntry> methodLineEntries(VmClass *cls, const VmClassMethod *method) {
    std::vector<LineEntry> entries;
    Cursor table{nullptr, 0, 0, false};
    uint16_t count = 0;
    if (!findLineTable(cls, method, table, count)) return entries;
    // A truncated last entry is dropped, and the entries read before it are kept.
    for (uint16_t i = 0; i < count; i++) {
        const uint16_t startPc = table.u16();
        const uint16_t number = table.u16();
        if (!table.ok) break;
        entries.push_back(LineEntry{startPc, number});
    }
    return entries;
}

std::vector<LocalEntry> methodLocalEntries(VmClass *cls, const VmClassMethod *method) {
    std::vector<LocalEntry> entries;
    Cursor table{nullptr, 0, 0, false};
    uint16_t count = 0;
    if (!findCodeTable(cls, method, "LocalVariableTable", table, count)) return entries;
    // Each entry is five u16 values: start_pc, length, name_index, descriptor_index and the
    // local's index.
    for (uint16_t i = 0; i < count; i++) {
        LocalEntry entry;
        entry.startPc = table.u16();
        entry.length = table.u16();
        const uint16_t name = table.u16();
        const uint16_t descriptor = table.u16();
        entry.slot = table.u16();
        if (!table.ok) break;
        entry.name = getUtfString(cls, name);
        entry.descriptor = getUtfString(cls, descriptor);
        entries.push_back(entry);
    }
    return entries;
}
