// Natives of mivo/io/File and its destroy function. A File names a path (field 0) and may hold a
// descriptor opened as its mode (field 1) says, kept in its one hidden slot as descriptor + 1
// (0 when closed, which is also the state of a fresh object).
#pragma once

#include "state/types.h"

// Slots of a File object: the two declared fields, then the hidden descriptor slot.
enum FileSlot { kFilePath = 0, kFileMode = 1, kFileDescriptor = 2 };

// Opening modes (field 1); any other value opens for reading.
enum FileMode {
    kFileDontOpen = 0,
    kFileReadOnly = 1,
    kFileWriteOnly = 2,
    kFileReadWrite = 3,
    kFileCreate = 4
};

// The C path of a String in new malloc'ed memory: one byte per character (its low 8 bits), with
// the platform's path rule applied ('\\' becomes '/'). Null for a null String, a String without
// a character array, a String containing a zero character (it would name a different file) or
// when memory runs out. The caller frees it.
char *_FileAllocStr(ObjectRef string);

// open() flags for a mode, without the close-on-exec flag that every open adds.
int fileOpenFlags(int mode);

Var FileCreate(Var *args);
Var FileIsOpen(Var *args);
Var FileGetLength(Var *args);
Var FileCreateDir(Var *args);
Var FileIsDir(Var *args);
Var FileDelete(Var *args);
Var FileRename(Var *args);
Var FileExists(Var *args);
Var FileSeek(Var *args);
Var FileClose(Var *args);
Var FileRead(Var *args);
Var FileWrite(Var *args);
Var FileListDir(Var *args);

// Called by the object heap for a File that is freed or still present at shutdown.
void FileDestroy(ObjectRef file);
