// Fuzz target: a Palm record-database file (.pdb) as the catalog folder holds them. An accepted
// file is written back and read again: the second reading must give the same database and the
// same bytes, inside the format's limits, with a file name that stays in the folder.
#include <cstring>

#include "fuzz_support.h"
#include "natives/storage/pdb_format.h"

namespace {

bool sameDatabase(const PdbDatabase &a, const PdbDatabase &b) {
    if (a.name != b.name || a.attributes != b.attributes || a.version != b.version ||
        a.creationDate != b.creationDate || a.modificationDate != b.modificationDate ||
        a.backupDate != b.backupDate || a.modificationNumber != b.modificationNumber ||
        a.type != b.type || a.creator != b.creator || a.uniqueIdSeed != b.uniqueIdSeed ||
        a.appInfo != b.appInfo || a.sortInfo != b.sortInfo ||
        a.records.size() != b.records.size()) {
        return false;
    }
    for (size_t i = 0; i < a.records.size(); i++) {
        const PdbRecord &x = a.records[i], &y = b.records[i];
        if (x.data != y.data || x.attributes != y.attributes || x.uniqueId != y.uniqueId ||
            x.hasData != y.hasData) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    isolateEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PdbDatabase db;
    std::string why;
    if (!pdbParse(data, size, &db, &why)) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    FUZZ_CHECK(pdbFits(db));
    FUZZ_CHECK(size >= kPdbHeaderBytes + db.records.size() * kPdbEntryBytes);
    for (const PdbRecord &r : db.records) {
        FUZZ_CHECK(r.hasData || r.data.empty());
        FUZZ_CHECK(r.uniqueId < db.uniqueIdSeed);
    }

    const std::vector<uint8_t> bytes = pdbSerialize(db);
    FUZZ_CHECK(bytes.size() == pdbFileSize(db));
    PdbDatabase again;
    FUZZ_CHECK(pdbParse(bytes.data(), bytes.size(), &again, &why));
    FUZZ_CHECK(sameDatabase(db, again));
    FUZZ_CHECK(pdbSerialize(again) == bytes);

    const std::string file = pdbFileName(db.name);
    FUZZ_CHECK(file.find('/') == std::string::npos && file[0] != '.');
    FUZZ_CHECK(file.size() > 4 && file.compare(file.size() - 4, 4, ".pdb") == 0);

    // A new record's id is one no record has.
    if (db.records.size() < kPdbMaxRecords) {
        const uint32_t id = pdbTakeUniqueId(&db);
        FUZZ_CHECK(id != 0 && id <= 0xFFFFFF);
        for (const PdbRecord &r : db.records) FUZZ_CHECK((r.uniqueId & 0xFFFFFF) != id);
    }
    return 0;
}
