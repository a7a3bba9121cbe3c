// Natives of mivo/io/Catalog. The rules are those of a Palm-style record database, reached
// through the data-manager layer; with MIVO_CATALOGS=none that layer holds no database, so
// every catalog stays closed and every record operation reports that nothing is there.
#include "natives/storage/catalog.h"

#include <cstring>
#include <string>

#include "memory/arrays.h"
#include "memory/heap.h"
#include "natives/storage/data_manager.h"

namespace {

Var *catalogSlots(ObjectRef catalog) {
    return objectSlots(objectPtr(catalog));
}
Var *catalogSlots(Var *args) {
    return catalogSlots(static_cast<ObjectRef>(args[0]));
}

// Gives up the current record and closes the catalog, which writes it back if it changed; 1 if
// it was open.
Var _CatalogClose(ObjectRef catalog) {
    Var *slots = catalogSlots(catalog);
    if (slots[kRecordIndex] != -1) slots[kRecordIndex] = -1;
    if (slots[kCatalogRef] == 0) return 0;
    DmCloseDatabase(static_cast<DmOpenRef>(slots[kCatalogRef]));
    slots[kCatalogRef] = 0;
    return 1;
}

// The four-byte code at `p`, big-endian as Palm databases store it.
uint32_t fourByteCode(const char *p) {
    uint32_t code = 0;
    for (int i = 0; i < 4; i++) code = (code << 8) | static_cast<uint8_t>(p[i]);
    return code;
}

// The stored database named `name` whose type and creator match (0 matches any), or 0.
LocalID findDatabase(const std::string &name, uint32_t type, uint32_t creator) {
    DmSearchState state{};
    LocalID database = 0;
    for (bool first = true; DmGetNextDatabaseByTypeCreator(first, &state, type, creator, &database);
         first = false) {
        char found[kDmNameBytes];
        if (DmDatabaseInfo(database, found) && name == found) return database;
    }
    return 0;
}

// Copies bytes between the current record and array[start .. start + count).
Var CatalogReadWriteBytes(Var *args, bool reading) {
    Var *slots = catalogSlots(args);
    if (slots[kRecordIndex] == -1) return -1;
    ObjectRef arrayRef = static_cast<ObjectRef>(args[1]);
    int32_t start = args[2], count = args[3];
    if (arrayRef == 0 || start < 0 || count < 0) return -1;
    Var *array = objectPtr(arrayRef);
    if (array[0] != 0 || arrayTypeOf(array) != ARRAY_BYTE) return -1;
    if (static_cast<int64_t>(start) + count > arrayLengthOf(array)) return -1;
    if (static_cast<int64_t>(slots[kRecordPos]) + count > slots[kRecordSize]) return -1;
    MemHandle record = static_cast<MemHandle>(slots[kRecordHandle]);
    // Another Catalog open on the same database may have shrunk or removed the record since.
    if (static_cast<int64_t>(slots[kRecordPos]) + count > MemHandleSize(record)) return -1;
    if (reading) {
        uint8_t *bytes = MemHandleLock(record);
        if (!bytes) return -1;
        std::memmove(arrayElements(array) + start, bytes + slots[kRecordPos],
                     static_cast<size_t>(count));
    } else {
        if (!DmWrite(record, slots[kRecordPos], arrayElements(array) + start, count)) return -1;
        slots[kRecordModified] = 1;
    }
    slots[kRecordPos] += count;
    return count;
}

}  // namespace

uint32_t catalogNameLength(const char *name, uint32_t length) {
    if (length > 10 && name[length - 10] == '.' && name[length - 5] == '.') return length - 10;
    return length;
}

// args[1]: the name, args[2]: the mode. Opens the named catalog, creating it first in mode 4;
// a catalog that was open before is closed first. A ".TYPE.CRTR" suffix gives the type and
// creator the catalog must have (and is created with); without one any will do, and a new
// catalog has 0 for both.
Var CatalogCreate(Var *args) {
    _CatalogClose(static_cast<ObjectRef>(args[0]));
    Var *slots = catalogSlots(args);
    slots[kCatalogRef] = 0;
    slots[kRecordIndex] = -1;
    UtfString text = stringToUtf(static_cast<ObjectRef>(args[1]), UTF_STATIC_BUFFER);
    if (text.length == 0) return 0;
    const uint32_t length = catalogNameLength(text.bytes, text.length);
    std::string name(text.bytes, length);
    uint32_t type = 0, creator = 0;
    if (length != text.length) {
        type = fourByteCode(text.bytes + length + 1);
        creator = fourByteCode(text.bytes + length + 6);
    }
    LocalID database = findDatabase(name, type, creator);
    if (database == 0 && args[2] == kCatalogCreateMode) {
        DmCreateDatabase(name.c_str(), creator, type);
        database = findDatabase(name, type, creator);
    }
    if (database == 0) return 0;
    DmOpenRef ref = DmOpenDatabase(database, args[2]);
    if (ref == 0) return 0;
    catalogSlots(args)[kCatalogRef] = static_cast<Var>(ref);
    return 1;
}

Var CatalogIsOpen(Var *args) {
    return catalogSlots(args)[kCatalogRef] != 0 ? 1 : 0;
}

Var CatalogClose(Var *args) {
    return _CatalogClose(static_cast<ObjectRef>(args[0]));
}

// Closes the catalog and deletes it; 0 when it was not open or is still open through another
// Catalog object (it is closed either way).
Var CatalogDelete(Var *args) {
    const DmOpenRef ref = static_cast<DmOpenRef>(catalogSlots(args)[kCatalogRef]);
    if (ref == 0) return 0;
    const LocalID database = DmOpenDatabaseInfo(ref);
    _CatalogClose(static_cast<ObjectRef>(args[0]));
    return DmDeleteDatabase(database) ? 1 : 0;
}

// The names of all stored catalogs as a String array; of length 0 without a catalog folder.
Var CatalogListCatalogs(Var *) {
    DmSearchState state{};
    LocalID database = 0;
    int32_t count = 0;
    for (bool first = true; DmGetNextDatabaseByTypeCreator(first, &state, 0, 0, &database);
         first = false) {
        count++;
    }
    ObjectRef array = createArray(ARRAY_OBJECT, count);
    if (array == 0 || count == 0) return static_cast<Var>(array);
    NativePin pin(array);
    if (!pin.ok()) return static_cast<Var>(array);
    int32_t index = 0;
    for (bool first = true;
         index < count && DmGetNextDatabaseByTypeCreator(first, &state, 0, 0, &database);
         first = false) {
        char name[kDmNameBytes];
        if (!DmDatabaseInfo(database, name)) continue;
        ObjectRef str = createStringFromUtf(name, static_cast<int>(std::strlen(name)));
        if (str == 0) break;
        reinterpret_cast<ObjectRef *>(arrayElements(objectPtr(array)))[index++] = str;
    }
    return static_cast<Var>(array);
}

Var CatalogGetRecordCount(Var *args) {
    DmOpenRef ref = static_cast<DmOpenRef>(catalogSlots(args)[kCatalogRef]);
    return ref == 0 ? -1 : DmNumRecords(ref);
}

// args[1]: the record index. Makes that record current; 0 when it cannot be had.
Var CatalogSetRecordPos(Var *args) {
    Var *slots = catalogSlots(args);
    slots[kRecordIndex] = -1;
    DmOpenRef ref = static_cast<DmOpenRef>(slots[kCatalogRef]);
    if (ref == 0 || args[1] < 0) return 0;
    MemHandle record = DmGetRecord(ref, args[1]);
    if (record == 0) return 0;
    slots[kRecordIndex] = args[1];
    slots[kRecordHandle] = static_cast<Var>(record);
    slots[kRecordPos] = 0;
    slots[kRecordSize] = MemHandleSize(record);
    slots[kRecordModified] = 0;
    return 1;
}

// args[1]: the size. Adds a record and makes it current; its index, or -1.
Var CatalogAddRecord(Var *args) {
    Var *slots = catalogSlots(args);
    slots[kRecordIndex] = -1;
    DmOpenRef ref = static_cast<DmOpenRef>(slots[kCatalogRef]);
    if (ref == 0) return -1;
    int32_t index = DmNumRecords(ref);
    MemHandle record = DmNewRecord(ref, &index, args[1]);
    if (record == 0) return -1;
    slots[kRecordIndex] = index;
    slots[kRecordHandle] = static_cast<Var>(record);
    slots[kRecordPos] = 0;
    slots[kRecordSize] = MemHandleSize(record);
    slots[kRecordModified] = 0;
    return index;
}

// args[1]: the new size of the current record. A failed resize gives up the current record.
Var CatalogResizeRecord(Var *args) {
    Var *slots = catalogSlots(args);
    int32_t size = args[1];
    if (size < 0 || slots[kRecordIndex] == -1) return 0;
    MemHandle record =
        DmResizeRecord(static_cast<DmOpenRef>(slots[kCatalogRef]), slots[kRecordIndex], size);
    if (record == 0) {
        slots[kRecordIndex] = -1;
        return 0;
    }
    slots[kRecordHandle] = static_cast<Var>(record);
    slots[kRecordSize] = MemHandleSize(record);
    if (slots[kRecordPos] > slots[kRecordSize]) slots[kRecordPos] = slots[kRecordSize];
    return 1;
}

Var CatalogDeleteRecord(Var *args) {
    Var *slots = catalogSlots(args);
    if (slots[kRecordIndex] == -1) return 0;
    const bool removed =
        DmRemoveRecord(static_cast<DmOpenRef>(slots[kCatalogRef]), slots[kRecordIndex]);
    slots[kRecordIndex] = -1;
    return removed ? 1 : 0;
}

Var CatalogGetRecordSize(Var *args) {
    Var *slots = catalogSlots(args);
    return slots[kRecordIndex] == -1 ? -1 : slots[kRecordSize];
}

Var CatalogRead(Var *args) {
    return CatalogReadWriteBytes(args, true);
}
Var CatalogWrite(Var *args) {
    return CatalogReadWriteBytes(args, false);
}

// args[1]: the count of bytes to move forward in the current record.
Var CatalogSkipBytes(Var *args) {
    Var *slots = catalogSlots(args);
    int32_t count = args[1];
    if (count < 0 || slots[kRecordIndex] == -1) return -1;
    if (static_cast<int64_t>(slots[kRecordPos]) + count > slots[kRecordSize]) return -1;
    slots[kRecordPos] += count;
    return count;
}

void CatalogDestroy(ObjectRef catalog) {
    _CatalogClose(catalog);
}

Var Return0Func(Var *) {
    return 0;
}
