// Reading and writing the Palm record-database file format; every number in it is big-endian.
#include "natives/storage/pdb_format.h"

#include <algorithm>

#include "state/types.h"

namespace {

// Writes the low `width` bytes of value at out[at .. at + width), most significant byte first, so
// 0x0102 with width 2 gives 0x01 then 0x02; higher bytes are dropped, and out must already hold at
// + width bytes.
void putBe(std::vector<uint8_t> &out, size_t at, uint32_t value, int width) {
    for (int i = width - 1; i >= 0; i--, value >>= 8) out[at + i] = static_cast<uint8_t>(value);
}

// Stores the reason only when the caller asked for one, and returns false so that a check can end
// with `return fail(...)`.
bool fail(std::string *why, const std::string &text) {
    if (why) *why = text;
    return false;
}

// Offsets within the header.
enum : size_t {
    kAttributesAt = 32,
    kVersionAt = 34,
    kCreationAt = 36,
    kModificationAt = 40,
    kBackupAt = 44,
    kModNumberAt = 48,
    kAppInfoAt = 52,
    kSortInfoAt = 56,
    kTypeAt = 60,
    kCreatorAt = 64,
    kSeedAt = 68,
    kNextListAt = 72,
    kCountAt = 76,
};

// The largest id that fits the entry's 3-byte field; also the mask that keeps an id to those 24
// bits.
constexpr uint32_t kMaxUniqueId = 0xFFFFFF;

}  // namespace

// A name of 32 bytes or more is refused because the 32-byte header field also needs its
// terminating zero; bytes of 0x80 and above pass.
bool pdbNameIsValid(const std::string &name) {
    if (name.empty() || name.size() >= kPdbNameBytes) return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool pdbParse(const uint8_t *bytes, size_t size, PdbDatabase *out, std::string *why) {
    if (size < kPdbHeaderBytes) return fail(why, "shorter than the 78-byte header");
    if (size > kPdbMaxFileBytes) return fail(why, "larger than 16 MB");
    // The name ends at the first zero in its 32-byte field; reaching the field's end without one
    // means the name overruns it.
    const uint8_t *end = std::find(bytes, bytes + kPdbNameBytes, 0);
    if (end == bytes + kPdbNameBytes) return fail(why, "name without its terminating zero");
    PdbDatabase db;
    db.name.assign(reinterpret_cast<const char *>(bytes), static_cast<size_t>(end - bytes));
    if (!pdbNameIsValid(db.name)) return fail(why, "empty name or control characters in it");
    db.attributes = readU16(bytes + kAttributesAt);
    if (db.attributes & kPdbAttrResource) return fail(why, "a resource database, not records");
    if (readU32(bytes + kNextListAt) != 0) return fail(why, "a second record list is chained");
    db.version = readU16(bytes + kVersionAt);
    db.creationDate = readU32(bytes + kCreationAt);
    db.modificationDate = readU32(bytes + kModificationAt);
    db.backupDate = readU32(bytes + kBackupAt);
    db.modificationNumber = readU32(bytes + kModNumberAt);
    db.type = readU32(bytes + kTypeAt);
    db.creator = readU32(bytes + kCreatorAt);
    db.uniqueIdSeed = readU32(bytes + kSeedAt);

    // The count is 16 bits, so the list ends at most 78 + 65535 * 8 bytes in; 3 records end it at
    // byte 102.
    const size_t count = readU16(bytes + kCountAt);
    const size_t listEnd = kPdbHeaderBytes + count * kPdbEntryBytes;
    if (listEnd > size) {
        return fail(why, "its list of " + std::to_string(count) + " records runs past the end");
    }
    // The blocks follow the list in this order: appInfo, sortInfo, then the records, each
    // reaching up to the next block's offset (the last one to the end of the file).
    std::vector<size_t> starts;
    const size_t appInfo = readU32(bytes + kAppInfoAt);
    const size_t sortInfo = readU32(bytes + kSortInfoAt);
    // An offset of 0 means the block is absent, so it takes no place in starts.
    if (appInfo != 0) starts.push_back(appInfo);
    if (sortInfo != 0) starts.push_back(sortInfo);
    // Index in starts of record 0: 0, 1 or 2, by how many of appInfo and sortInfo are present.
    const size_t firstRecord = starts.size();
    for (size_t i = 0; i < count; i++) {
        starts.push_back(readU32(bytes + kPdbHeaderBytes + i * kPdbEntryBytes));
    }
    // Each start must lie between the list's end and the file's end and must not come before the
    // one ahead of it, so every block found below lies inside the file. A start equal to listEnd
    // is allowed, since the gap is not required.
    for (size_t i = 0; i < starts.size(); i++) {
        const std::string what = i < firstRecord ? (i == 0 && appInfo != 0 ? "appInfo" : "sortInfo")
                                                 : "record " + std::to_string(i - firstRecord);
        if (starts[i] < listEnd) return fail(why, what + " starts inside the header");
        if (starts[i] > size) return fail(why, what + " starts past the end");
        if (i > 0 && starts[i] < starts[i - 1]) return fail(why, what + " is out of order");
    }
    // Each block ends where the next one starts. Because starts never decrease, stop - start
    // cannot wrap; appInfo at 100, one record at 150 and size 200 give appInfo 100..150 and the
    // record 150..200.
    auto blockEnd = [&](size_t i) { return i + 1 < starts.size() ? starts[i + 1] : size; };
    if (appInfo != 0) db.appInfo.assign(bytes + appInfo, bytes + blockEnd(0));
    if (sortInfo != 0) {
        const size_t at = appInfo != 0 ? 1 : 0;
        db.sortInfo.assign(bytes + sortInfo, bytes + blockEnd(at));
    }
    db.records.resize(count);
    uint32_t highestId = 0;
    for (size_t i = 0; i < count; i++) {
        const uint8_t *entry = bytes + kPdbHeaderBytes + i * kPdbEntryBytes;
        PdbRecord &r = db.records[i];
        const size_t start = starts[firstRecord + i], stop = blockEnd(firstRecord + i);
        // Rejects records over 65535 bytes.
        if (stop - start > kPdbMaxRecordBytes) {
            return fail(why, "record " + std::to_string(i) + " is larger than 64 KB");
        }
        // Byte 4 of the entry is the attribute byte.
        r.attributes = entry[4];
        // Reading 4 bytes from byte 4 and masking leaves the 3 id bytes; 0x40 0x00 0x12 0x34 gives
        // id 0x1234.
        r.uniqueId = readU32(entry + 4) & 0xFFFFFFu;
        // Only a deleted record with an empty block loses its data; a deleted record that still
        // has bytes keeps them.
        r.hasData = !((r.attributes & kPdbRecDelete) && stop == start);
        r.data.assign(bytes + start, bytes + stop);
        highestId = std::max(highestId, r.uniqueId);
    }
    // New records must not take an id already in use, whatever seed the writer left.
    if (db.uniqueIdSeed <= highestId) db.uniqueIdSeed = highestId + 1;
    *out = std::move(db);
    return true;
}

// Records without data add no bytes; 2 records of 10 bytes and no appInfo or sortInfo give 78 + 16
// + 2 + 20 = 116.
size_t pdbFileSize(const PdbDatabase &db) {
    size_t size = kPdbHeaderBytes + db.records.size() * kPdbEntryBytes + kPdbGapBytes +
                  db.appInfo.size() + db.sortInfo.size();
    for (const PdbRecord &r : db.records) size += r.hasData ? r.data.size() : 0;
    return size;
}

// These limits are what pdbSerialize relies on: the count fits its 16-bit field, and with the 16
// MB cap every offset fits its 32 bits.
bool pdbFits(const PdbDatabase &db) {
    if (!pdbNameIsValid(db.name) || db.records.size() > kPdbMaxRecords) return false;
    for (const PdbRecord &r : db.records) {
        if (r.data.size() > kPdbMaxRecordBytes) return false;
    }
    return pdbFileSize(db) <= kPdbMaxFileBytes;
}

std::vector<uint8_t> pdbSerialize(const PdbDatabase &db) {
    // Zero-filled, so the name's terminating zero, the absent block offsets, the chained-list
    // offset and the gap are all 0 without being written.
    std::vector<uint8_t> out(pdbFileSize(db), 0);
    std::copy(db.name.begin(), db.name.end(), out.begin());
    putBe(out, kAttributesAt, db.attributes, 2);
    putBe(out, kVersionAt, db.version, 2);
    putBe(out, kCreationAt, db.creationDate, 4);
    putBe(out, kModificationAt, db.modificationDate, 4);
    putBe(out, kBackupAt, db.backupDate, 4);
    putBe(out, kModNumberAt, db.modificationNumber, 4);
    putBe(out, kTypeAt, db.type, 4);
    putBe(out, kCreatorAt, db.creator, 4);
    putBe(out, kSeedAt, db.uniqueIdSeed, 4);
    putBe(out, kCountAt, static_cast<uint32_t>(db.records.size()), 2);
    // Blocks are laid out in the order pdbParse expects: appInfo, sortInfo, then the records.
    size_t at = kPdbHeaderBytes + db.records.size() * kPdbEntryBytes + kPdbGapBytes;
    // Copies a block to the current position, moves the position past it and returns where it
    // began.
    auto block = [&](const std::vector<uint8_t> &data) {
        std::copy(data.begin(), data.end(), out.begin() + static_cast<ptrdiff_t>(at));
        const size_t start = at;
        at += data.size();
        return start;
    };
    // An empty appInfo leaves its offset 0, which pdbParse reads as absent, so it comes back as
    // empty either way.
    if (!db.appInfo.empty()) putBe(out, kAppInfoAt, static_cast<uint32_t>(block(db.appInfo)), 4);
    if (!db.sortInfo.empty()) {
        putBe(out, kSortInfoAt, static_cast<uint32_t>(block(db.sortInfo)), 4);
    }
    for (size_t i = 0; i < db.records.size(); i++) {
        const PdbRecord &r = db.records[i];
        const size_t entry = kPdbHeaderBytes + i * kPdbEntryBytes;
        // A record without data points at the current position, making an empty block that keeps
        // the offsets in order.
        const size_t start = r.hasData ? block(r.data) : at;
        putBe(out, entry, static_cast<uint32_t>(start), 4);
        // An entry without data must say it was deleted, or a reader takes it for an empty record.
        out[entry + 4] = r.hasData ? r.attributes : (r.attributes | kPdbRecDelete);
        // The id takes the entry's last 3 bytes.
        putBe(out, entry + 5, r.uniqueId & kMaxUniqueId, 3);
    }
    return out;
}

uint32_t pdbTakeUniqueId(PdbDatabase *db) {
    // The seed stays above every id in use (pdbParse sees to that for files), so taking it is
    // enough until the 24 bits run out; then the smallest free id is looked for.
    if (db->uniqueIdSeed >= 1 && db->uniqueIdSeed <= kMaxUniqueId) return db->uniqueIdSeed++;
    std::vector<uint32_t> used;
    for (const PdbRecord &r : db->records) used.push_back(r.uniqueId & kMaxUniqueId);
    std::sort(used.begin(), used.end());
    uint32_t id = 1;
    // With the used ids sorted, id climbs over each match until a gap appears: {1, 2, 4} gives 1,
    // then 2, then 3, and 4 > 3 stops at 3. Duplicates and 0s change nothing.
    for (uint32_t u : used) {
        if (u == id) id++;
        if (u > id) break;
    }
    return id;
}

// '%' is itself escaped, so no escape can be mistaken for a plain name; "a/b" becomes "a%2Fb.pdb"
// and ".x" becomes "%2Ex.pdb".
std::string pdbFileName(const std::string &name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < name.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_' ||
                           (c == '.' && i > 0);
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out + ".pdb";
}
