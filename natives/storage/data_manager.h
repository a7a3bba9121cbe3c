// The data-manager layer that catalogs reach databases and records through, named after the
// Palm OS data-manager and memory-manager calls it stands for. This machine stores no
// databases: searches end at once, nothing can be created or opened, counts and sizes are 0,
// handles and addresses are none. Record handles and database references are 32-bit numbers
// (0 for none), so they fit the Catalog object's hidden slots on any host.
#pragma once

#include <cstdint>

using DmOpenRef = uint32_t;  // an open database; 0 is none
using LocalID = uint32_t;    // a stored database; 0 is none
using MemHandle = uint32_t;  // a record; 0 is none

constexpr int kDmNameBytes = 32;  // a database name with its terminating zero

struct DmSearchState {
    uint32_t position;
};

// The next database of a search (newSearch starts over); false when there is none.
bool DmGetNextDatabaseByTypeCreator(bool newSearch, DmSearchState *state, uint32_t type,
                                    uint32_t creator, LocalID *database);
// The name of a database into name[kDmNameBytes]; false when it has none.
bool DmDatabaseInfo(LocalID database, char *name);
// The stored database behind an open one; 0 when none.
LocalID DmOpenDatabaseInfo(DmOpenRef ref);
// Creates a database of that name; false when none was created.
bool DmCreateDatabase(const char *name, uint32_t creator, uint32_t type);
DmOpenRef DmOpenDatabase(LocalID database, int mode);
bool DmDeleteDatabase(LocalID database);
int32_t DmNumRecords(DmOpenRef ref);
MemHandle DmNewRecord(DmOpenRef ref, int32_t *index, int32_t size);
MemHandle DmGetRecord(DmOpenRef ref, int32_t index);
MemHandle DmResizeRecord(DmOpenRef ref, int32_t index, int32_t newSize);
bool DmWrite(MemHandle record, int32_t offset, const void *source, int32_t count);
bool DmDeleteRecord(DmOpenRef ref, int32_t index);
bool DmRemoveRecord(DmOpenRef ref, int32_t index);
uint8_t *MemHandleLock(MemHandle record);
int32_t MemHandleSize(MemHandle record);

// Test support: the name of the last database DmCreateDatabase was asked for ("" if none).
const char *dmLastCreateRequest();
