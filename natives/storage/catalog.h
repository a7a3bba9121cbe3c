// Natives of mivo/io/Catalog (named record databases reached through the data-manager layer),
// its destroy function, and Return0Func, the native that only returns 0.
#pragma once

#include <cstdint>

#include "state/types.h"

// The seven hidden slots of a Catalog object (it declares no fields).
enum CatalogSlot {
    kCatalogRef = 0,      // the open database, 0 when closed
    kRecordIndex = 1,     // the current record, -1 when none
    kCatalogUnused = 2,   // never read or written
    kRecordHandle = 3,    // the current record's handle (its bytes come from MemHandleLock)
    kRecordPos = 4,       // read and write position in the current record
    kRecordSize = 5,      // size of the current record
    kRecordModified = 6,  // 1 once the current record was written
};

constexpr int kCatalogCreateMode = 4;  // create the catalog when it does not exist

// Length of the catalog name within `name`: a name of more than 10 bytes whose bytes at
// length - 10 and length - 5 are both '.' ends in a ".TYPE.CRTR" suffix, which is cut off;
// any other name is used whole.
uint32_t catalogNameLength(const char *name, uint32_t length);

Var CatalogCreate(Var *args);
Var CatalogIsOpen(Var *args);
Var CatalogClose(Var *args);
Var CatalogDelete(Var *args);
Var CatalogListCatalogs(Var *args);
Var CatalogGetRecordCount(Var *args);
Var CatalogSetRecordPos(Var *args);
Var CatalogAddRecord(Var *args);
Var CatalogResizeRecord(Var *args);
Var CatalogDeleteRecord(Var *args);
Var CatalogGetRecordSize(Var *args);
Var CatalogRead(Var *args);
Var CatalogWrite(Var *args);
Var CatalogSkipBytes(Var *args);

// Called by the object heap for a Catalog that is freed or still present at shutdown.
void CatalogDestroy(ObjectRef catalog);

// Serves native methods whose only answer on this machine is 0.
Var Return0Func(Var *args);
