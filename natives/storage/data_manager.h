// The data-manager layer that catalogs reach databases and records through, named after the
// Palm OS data-manager and memory-manager calls it stands for. Record handles, open references
// and database ids are 32-bit numbers (0 for none) that index the layer's own tables, never
// pointers, so they fit the Catalog object's hidden slots on any host.
//
// Every database is a Palm record-database file <folder>/<name>.pdb (see pdbFileName for how
// names become file names), read whole when opened and written back, through a temporary file
// renamed over the old one, when it is closed after a change and at exit. The folder is the one
// MIVO_CATALOGS names, else $XDG_DATA_HOME/mivo/catalogs (~/.local/share/mivo/catalogs when
// XDG_DATA_HOME is not an absolute path), made when the first database is created in it. With
// MIVO_CATALOGS=none the machine stores no databases: searches end at once, nothing can be
// created or opened, counts and sizes are 0, handles and addresses are none.
// Files that cannot be read as such a database are reported once on stderr and left alone:
// never opened, listed or replaced, so a database of that name cannot be created until the file
// is removed.
#pragma once

#include <cstdint>
#include <string>

using DmOpenRef = uint32_t;  // an open database; 0 is none
using LocalID = uint32_t;    // a stored database; 0 is none
using MemHandle = uint32_t;  // a record as seen through one open reference; 0 is none

constexpr int kDmNameBytes = 32;  // a database name with its terminating zero

// Opening modes: a database opened in any other mode than these three is read-only.
constexpr int kDmModeWrite = 2;
constexpr int kDmModeReadWrite = 3;
constexpr int kDmModeCreate = 4;  // Catalog's create mode, which opens for reading and writing

struct DmSearchState {
    uint32_t position;
};

// The next database of a search (newSearch starts over and looks at the folder again) whose
// type and creator match (0 matches any); false when there is none.
bool DmGetNextDatabaseByTypeCreator(bool newSearch, DmSearchState *state, uint32_t type,
                                    uint32_t creator, LocalID *database);
// The name of a database into name[kDmNameBytes]; false when it has none.
bool DmDatabaseInfo(LocalID database, char *name);
// The stored database behind an open one; 0 when none.
LocalID DmOpenDatabaseInfo(DmOpenRef ref);
// Creates an empty database of that name, its file written at once; false when none was
// created (no folder, a bad name, or a file of that name already there).
bool DmCreateDatabase(const char *name, uint32_t creator, uint32_t type);
DmOpenRef DmOpenDatabase(LocalID database, int mode);
// Whether an open database may be written (it was opened in a writing mode).
bool DmOpenDatabaseWritable(DmOpenRef ref);
// Writes the database back if it changed, then forgets the reference and its handles.
bool DmCloseDatabase(DmOpenRef ref);
// Removes a database that no one has open, file and all.
bool DmDeleteDatabase(LocalID database);
int32_t DmNumRecords(DmOpenRef ref);
// Inserts a record of `size` zero bytes at *index (appended when *index is past the end or
// negative), setting *index to where it went.
MemHandle DmNewRecord(DmOpenRef ref, int32_t *index, int32_t size);
MemHandle DmGetRecord(DmOpenRef ref, int32_t index);
MemHandle DmResizeRecord(DmOpenRef ref, int32_t index, int32_t newSize);
bool DmWrite(MemHandle record, int32_t offset, const void *source, int32_t count);
// Deletes a record's data but keeps its entry, marked deleted, as Palm synchronisation expects.
bool DmDeleteRecord(DmOpenRef ref, int32_t index);
// Removes a record and its entry.
bool DmRemoveRecord(DmOpenRef ref, int32_t index);
// The record's bytes, valid until the record is next resized or removed; null for none.
uint8_t *MemHandleLock(MemHandle record);
int32_t MemHandleSize(MemHandle record);

// The folder databases are kept in ("" when none), chosen again whenever MIVO_CATALOGS,
// XDG_DATA_HOME or HOME changes. A MIVO_CATALOGS folder that does not exist or cannot be written
// is reported once on stderr and acts as none. The default folder is only named here: it is made
// when a database is first created, and named on stderr when catalogs are first used.
std::string dmCatalogFolder();
// Writes back every database changed since it was last written; registered with atexit when
// the first database is opened, and safe to call at any time.
void dmSaveAll();

// Test support: the name of the last database DmCreateDatabase was asked for ("" if none).
const char *dmLastCreateRequest();
// Test support: the ways a new database's file takes its name without replacing a file already
// there, tried in this order until the file system has one: a hard link, a rename that refuses
// to replace, an exclusive create of the name and a rename over it. Starting later acts as a
// file system without the earlier ways.
enum class DmExclusiveWay { kLink, kRenameNoReplace, kReserveName };
void dmSetFirstExclusiveWay(DmExclusiveWay way);
// Test support: the number of databases held in memory (open, or changed and not yet written).
int dmLoadedDatabases();
