// The data-manager layer of a machine without stored databases.
#include "natives/storage/data_manager.h"

#include <cstring>

namespace {
char lastCreateRequest[kDmNameBytes];
}

bool DmGetNextDatabaseByTypeCreator(bool, DmSearchState *state, uint32_t, uint32_t,
                                    LocalID *database) {
    state->position = 0;
    *database = 0;
    return false;
}

bool DmDatabaseInfo(LocalID, char *name) {
    name[0] = '\0';
    return false;
}

LocalID DmOpenDatabaseInfo(DmOpenRef) {
    return 0;
}

bool DmCreateDatabase(const char *name, uint32_t, uint32_t) {
    std::strncpy(lastCreateRequest, name, kDmNameBytes - 1);
    lastCreateRequest[kDmNameBytes - 1] = '\0';
    return false;
}

DmOpenRef DmOpenDatabase(LocalID, int) {
    return 0;
}
bool DmDeleteDatabase(LocalID) {
    return false;
}
int32_t DmNumRecords(DmOpenRef) {
    return 0;
}
MemHandle DmNewRecord(DmOpenRef, int32_t *, int32_t) {
    return 0;
}
MemHandle DmGetRecord(DmOpenRef, int32_t) {
    return 0;
}
MemHandle DmResizeRecord(DmOpenRef, int32_t, int32_t) {
    return 0;
}
bool DmWrite(MemHandle, int32_t, const void *, int32_t) {
    return false;
}
bool DmDeleteRecord(DmOpenRef, int32_t) {
    return false;
}
bool DmRemoveRecord(DmOpenRef, int32_t) {
    return false;
}
uint8_t *MemHandleLock(MemHandle) {
    return nullptr;
}
int32_t MemHandleSize(MemHandle) {
    return 0;
}

const char *dmLastCreateRequest() {
    return lastCreateRequest;
}
