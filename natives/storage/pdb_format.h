// The Palm record-database file format (.pdb) that stored catalogs use: a database held in
// memory, read from the bytes of a file with every offset and count checked, and written back
// as bytes that other Palm tools read. No files are touched here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kPdbHeaderBytes = 78;     // up to and including the record count
constexpr size_t kPdbEntryBytes = 8;       // offset, attributes, 3-byte unique id
constexpr size_t kPdbGapBytes = 2;         // written after the record list, ignored when read
constexpr size_t kPdbNameBytes = 32;       // the name with its terminating zero
constexpr size_t kPdbMaxRecords = 0xFFFF;  // the record count is 16 bits
constexpr size_t kPdbMaxRecordBytes = 0xFFFF;
constexpr size_t kPdbMaxFileBytes = 16u << 20;  // larger files are refused, not read into memory

// Record attribute bits.
constexpr uint8_t kPdbRecDelete = 0x80;  // deleted: the entry stays, its data is gone
constexpr uint8_t kPdbRecDirty = 0x40;   // changed since the last synchronisation

// Header attribute bit of a resource database, whose entries are not records.
constexpr uint16_t kPdbAttrResource = 0x0001;

// Seconds between the Palm epoch (1904-01-01) and the Unix one (1970-01-01).
constexpr uint32_t kPalmEpochOffset = 2082844800u;

struct PdbRecord {
    std::vector<uint8_t> data;
    uint8_t attributes = 0;
    uint32_t uniqueId = 0;  // 24 bits
    bool hasData = true;    // false for a deleted record that only keeps its entry
};

struct PdbDatabase {
    std::string name;  // 1 to 31 bytes, no control characters
    uint16_t attributes = 0;
    uint16_t version = 0;
    uint32_t creationDate = 0;  // seconds since the Palm epoch
    uint32_t modificationDate = 0;
    uint32_t backupDate = 0;
    uint32_t modificationNumber = 0;
    uint32_t type = 0;
    uint32_t creator = 0;
    uint32_t uniqueIdSeed = 0;
    std::vector<uint8_t> appInfo;  // kept as read, written back as they were
    std::vector<uint8_t> sortInfo;
    std::vector<PdbRecord> records;
};

// True for a name a database may have: 1 to 31 bytes, none of them a control character.
bool pdbNameIsValid(const std::string &name);

// Reads a database from a whole file. False, with the reason in *why, for a file that is
// truncated, has offsets out of order or past its end, an impossible count or a bad name, is a
// resource database or chains a second record list. Nothing is read past size.
bool pdbParse(const uint8_t *bytes, size_t size, PdbDatabase *out, std::string *why);

// The bytes of the file that holds `db`: header, record list, gap, appInfo, sortInfo, records.
// The database must fit the format's limits (pdbFits).
std::vector<uint8_t> pdbSerialize(const PdbDatabase &db);

// True when `db` can be written: a valid name, at most kPdbMaxRecords records of at most
// kPdbMaxRecordBytes each, a file of at most kPdbMaxFileBytes.
bool pdbFits(const PdbDatabase &db);

// The size of the file pdbSerialize would write.
size_t pdbFileSize(const PdbDatabase &db);

// The next unique id from db.uniqueIdSeed, never 0 and never one a record already has; the
// seed moves past it.
uint32_t pdbTakeUniqueId(PdbDatabase *db);

// The file name (without folder) that holds the database `name`, which must be valid: letters,
// digits, ' ', '-', '_' and '.' stay, except a leading '.'; every other byte (such as '/', '\\',
// '%' or a byte above 127) becomes %XX in upper-case hex; ".pdb" is added. Different names
// give different file names, none of which starts with '.', holds a '/' or is "." or "..".
std::string pdbFileName(const std::string &name);
