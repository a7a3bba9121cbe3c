// Suspending an application that waits for an event into bytes, and resuming it from them in a
// fresh VM: what a snapshot holds, how it is written and read, and how the VM is rebuilt.
//
// Host addresses are never written. The class heap is rebuilt by loading the same classes in the
// same order (the loader's load log), static initialisers left unrun, so every class-heap offset
// that objects and statics hold names the same record again; then the statics, the object heap
// with its handle table, the native stack and the natives' resources are put back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "natives/display/image.h"
#include "platform/grx/grx.h"
#include "state/types.h"

// The run a snapshot belongs to: the application's class and the start-up settings that shape
// the VM's memory and its screen. A snapshot resumes only a run with the same ones.
struct SnapshotRun {
    std::string className;
    uint32_t vmStackBytes = 0, nativeStackBytes = 0, classHeapBytes = 0, objectHeapBytes = 0;
    int32_t windowWidth = 0, windowHeight = 0, colour = 1;
};

constexpr uint32_t kSnapshotVersion = 1;

// This build of the VM: its linker build id, else a hash of the executable file.
const std::string &snapshotBuildId();
// A 64-bit hash of `size` bytes (FNV-1a over words): the format's checksum and its archives'
// and classes' hashes.
uint64_t snapshotHash(const uint8_t *bytes, size_t size);

// One mapped archive as a snapshot names it.
struct SnapshotArchive {
    uint32_t size = 0;
    uint64_t hash = 0;
};

// A loaded class: its record's class-heap offset, a hash of its class file and the values of its
// static fields in field order.
struct SnapshotClass {
    uint32_t offset = 0;
    uint64_t hash = 0;
    std::vector<Var> statics;
};

// An open File object: its handle and the position of its descriptor.
struct SnapshotFile {
    ObjectRef handle = 0;
    uint64_t position = 0;
};

// An open Catalog object: its handle, the database's name, whether it was opened for writing,
// and its current record (index -1 for none), position, size and modified flag.
struct SnapshotCatalog {
    ObjectRef handle = 0;
    std::string name;
    bool writable = false;
    int32_t index = -1, position = 0, size = 0, modified = 0;
};

// Everything a snapshot holds, read and checked for consistency (not yet against a VM).
struct SnapshotData {
    std::string buildId;
    SnapshotRun run;
    std::vector<SnapshotArchive> archives;

    std::vector<std::string> loadLog;  // ClassLoadStep names in order; "" ends an initialiser
    uint32_t classHeapUsed = 0;
    std::vector<SnapshotClass> classes;

    uint32_t heapSize = 0, numHandles = 0, numFreeHandles = 0, memUsed = 0;
    std::vector<uint8_t> objects;             // memUsed bytes from the block's start
    std::vector<uint32_t> handleAddr, order;  // per handle entry
    std::vector<ObjectRef> nativeStack;
    ObjectRef app = 0;

    bool windowUp = false;
    int32_t screenWidth = 0, screenHeight = 0;
    uint32_t screenColours = 0;
    int32_t fontId = 0;
    ObjectRef mainWindow = 0;
    int32_t timerInterval = 0, timerStart = 0;
    bool cursorChosen = false;
    GrColor cursorColour = 0;
    int32_t clip[4] = {0, 0, 0, 0};
    std::vector<GrPaletteSlot> palette;
    int32_t windowPixelsWidth = 0, windowPixelsHeight = 0;
    std::vector<uint32_t> windowPixels;

    std::vector<ImageFrameState> frames;
    std::vector<ColourRecordState> colourRecords;
    std::vector<SnapshotFile> files;
    std::vector<SnapshotCatalog> catalogs;
    uint32_t clock = 0;
};

// Writes the VM's state into `out`. The application must be waiting for an event (nothing on
// the VM stack) and no error recorded; false with the reason otherwise.
bool writeSnapshot(const SnapshotRun &run, ObjectRef app, std::vector<uint8_t> &out,
                   std::string &why);

// Reads a snapshot into `data`. With `checkIdentity` it must also carry a good checksum and
// belong to this build, these archives and `run`. False with a one-line reason (what is wrong
// with it, for "the snapshot ... was not used: REASON"); reading never goes outside the bytes.
bool readSnapshot(const uint8_t *bytes, size_t size, const SnapshotRun &run, bool checkIdentity,
                  SnapshotData &data, std::string &why);

// Rebuilds the application from `data` in a VM just made by VmInit with the run's sizes, before
// any class has loaded, with the display not started. Returns the main window object, or 0 with
// the reason; the VM (and the display, when `why` says so) must then be started afresh.
ObjectRef applySnapshot(const SnapshotData &data, std::string &why);

// Writes `bytes` to `path` through a temporary file beside it, flushed to the disk, then
// renamed over it. False with the reason.
bool saveSnapshotFile(const std::string &path, const std::vector<uint8_t> &bytes, std::string &why);
