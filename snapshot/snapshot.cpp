// The snapshot writer and reader, and the rebuilding of a VM from a snapshot.
//
// Layout (little-endian): "MIVOSNAP", version, build id, the run (class, sizes, window), the
// archives (size and hash each), then tagged sections: CLAS (load log, class-heap use, statics),
// HEAP (objects, handle entries, native stack, main window object), DISP (screen, palette, timer,
// window pixels), IMGS (frames, colour records), FILE and CATS (open files and catalogs), TIME
// (the clock's reading), and last a checksum of everything before it.
#include "snapshot/snapshot.h"

#ifndef __EMSCRIPTEN__
#include <elf.h>
#include <link.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/vm.h"
#include "loader/archive.h"
#include "loader/classes.h"
#include "memory/heap.h"
#include "natives/display/display.h"
#include "natives/storage/catalog.h"
#include "natives/storage/data_manager.h"
#include "natives/storage/file.h"
#include "natives/system/clock.h"
#include "state/errors.h"
#include "state/settings.h"
#include "state/vm_state.h"

namespace {

// The first 8 bytes of every snapshot; readSnapshot checks them before reading anything else.
constexpr char kMagic[8] = {'M', 'I', 'V', 'O', 'S', 'N', 'A', 'P'};
// Bounds on what a snapshot may ask the reader to allocate, far above any real run's needs.
constexpr uint32_t kMaxText = 4096;
// The longest class load log read back: 65536 steps.
constexpr uint32_t kMaxLogSteps = 1u << 16;
// 33554432 pixels in all, shared by the window and every image frame through Reader's pixel
// budget.
constexpr uint64_t kMaxPixels = 1u << 25;
// Caps the object heap size; memUsed must then also fit within it.
constexpr uint32_t kMaxHeapBytes = 0x7FFFFFF0u;

// Appends little-endian fields to a byte vector the caller owns; it never fails, so all checking
// falls to Reader.
class Writer {
  public:
    explicit Writer(std::vector<uint8_t> &out) : out_(out) {}
    void raw(const void *p, size_t n) {
        const auto *b = static_cast<const uint8_t *>(p);
        out_.insert(out_.end(), b, b + n);
    }
    void u8(uint8_t v) { out_.push_back(v); }
    // Least significant byte first; u64 writes two of these, the low word first.
    void u32(uint32_t v) {
        for (int i = 0; i < 4; i++) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    // A 32-bit length followed by the bytes, with no terminator.
    void text(const std::string &s) {
        u32(static_cast<uint32_t>(s.size()));
        raw(s.data(), s.size());
    }
    void tag(const char *t) { raw(t, 4); }
    // Pixels as runs of one value: (length, value) pairs; windows are mostly flat.
    void pixels(const std::vector<uint32_t> &p) {
        // e.g. pixels {5, 5, 5, 7} become runs (3, 5) and (1, 7), written as a count of 2 and four
        // more words.
        std::vector<std::pair<uint32_t, uint32_t>> runs;
        for (uint32_t v : p) {
            if (!runs.empty() && runs.back().second == v) {
                runs.back().first++;
            } else {
                runs.push_back({1, v});
            }
        }
        u32(static_cast<uint32_t>(runs.size()));
        for (const auto &[length, value] : runs) {
            u32(length);
            u32(value);
        }
    }

  private:
    std::vector<uint8_t> &out_;
};

// Reads the same fields back from a fixed byte range. Once a read overruns or a check fails, ok_
// stays false and every later read yields zeros, so callers can read a whole group and test ok()
// once.
class Reader {
  public:
    Reader(const uint8_t *p, size_t n) : p_(p), n_(n) {}
    bool ok() const { return ok_; }
    size_t left() const { return n_ - pos_; }
    // Fails when bytes exceed what is left; the 64-bit argument lets callers pass products such as
    // count times item size without overflow.
    bool need(uint64_t bytes) {
        if (!ok_ || bytes > left()) ok_ = false;
        return ok_;
    }
    void raw(void *to, size_t n) {
        // An empty block may have no storage at all.
        if (n == 0) return;
        if (!need(n)) {
            // Zeroing on failure gives callers that read on before testing ok() a defined value.
            std::memset(to, 0, n);
            return;
        }
        std::memcpy(to, p_ + pos_, n);
        pos_ += n;
    }
    uint8_t u8() {
        uint8_t v = 0;
        raw(&v, 1);
        return v;
    }
    uint32_t u32() {
        uint8_t b[4];
        raw(b, 4);
        // The reverse of Writer::u32: byte 0 is the least significant.
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64() {
        const uint64_t low = u32();
        return low | (static_cast<uint64_t>(u32()) << 32);
    }
    std::string text() {
        const uint32_t n = u32();
        // Strings longer than kMaxText are refused even when the bytes are there.
        if (n > kMaxText || !need(n)) {
            ok_ = false;
            return {};
        }
        std::string s(reinterpret_cast<const char *>(p_ + pos_), n);
        pos_ += n;
        return s;
    }
    // A count of items of at least `itemBytes` bytes each that must all still fit.
    uint32_t count(uint32_t itemBytes) {
        const uint32_t n = u32();
        // Checking count times the smallest item size against what is left refuses a huge count
        // before the caller loops or allocates; e.g. 1000000 items of 16 bytes need 16000000 bytes
        // still unread.
        if (!need(uint64_t{n} * itemBytes)) return 0;
        return n;
    }
    bool tag(const char *t) {
        char got[4];
        raw(got, 4);
        // A different tag makes the rest unreadable, just as running out of bytes does.
        if (ok_ && std::memcmp(got, t, 4) != 0) ok_ = false;
        return ok_;
    }
    // Runs of pixels that must make exactly `expected` pixels. Runs make many pixels of few
    // bytes, so all the pixels of one snapshot share one bound.
    std::vector<uint32_t> pixels(uint64_t expected) {
        std::vector<uint32_t> p;
        // The budget is charged before the runs are read, so an area that fails to read still uses
        // up its share.
        if (expected > pixelBudget_) {
            ok_ = false;
            return p;
        }
        pixelBudget_ -= expected;
        // Each run takes 8 bytes: a length and a value.
        const uint32_t runs = count(8);
        // Sized once and filled run by run: windows come back with thousands of short runs.
        p.resize(static_cast<size_t>(expected));
        uint32_t *out = p.data();
        size_t left = p.size();
        for (uint32_t i = 0; i < runs && ok_; i++) {
            const uint32_t length = u32();
            const uint32_t value = u32();
            // A zero-length run, or one longer than the space left, is damage; without the length
            // check fill_n would write past the vector.
            if (length == 0 || length > left) {
                ok_ = false;
                break;
            }
            std::fill_n(out, length, value);
            out += length;
            left -= length;
        }
        // Runs that fall short of expected fail too, so the caller gets exactly expected pixels or
        // none.
        if (left != 0) ok_ = false;
        if (!ok_) p.clear();
        return p;
    }
    size_t position() const { return pos_; }

  private:
    const uint8_t *p_;
    size_t n_;
    size_t pos_ = 0;
    bool ok_ = true;
    uint64_t pixelBudget_ = kMaxPixels;
};

// The build id note of the executable, as text, if the linker wrote one.
std::string linkerBuildId() {
    // Stays empty when no build id note is found; snapshotBuildId then hashes the executable
    // instead.
    std::string id;
#ifdef __EMSCRIPTEN__
    // A page's VM has no notes to read: the page names its build by a hash of mivo.wasm
    // (tools/mivo-web), else the moment this file was compiled stands for it.
    const char *page = std::getenv("MIVO_WEB_BUILD");
    // The compile time stands in only when the page sets no build name.
    id = page && *page ? std::string("web-") + page
                       : std::string("web-") + __DATE__ + " " + __TIME__;
#else
    // Every path of the callback returns 1, so the walk stops after the first object it visits.
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) -> int {
            // The first object is the executable itself.
            auto *out = static_cast<std::string *>(data);
            for (int i = 0; i < info->dlpi_phnum; i++) {
                const auto &ph = info->dlpi_phdr[i];
                // Only note segments can hold a build id.
                if (ph.p_type != PT_NOTE) continue;
                // dlpi_addr is the load bias, so adding p_vaddr gives the segment's address in
                // memory.
                const auto *p = reinterpret_cast<const uint8_t *>(info->dlpi_addr + ph.p_vaddr);
                size_t at = 0;
                while (at + sizeof(ElfW(Nhdr)) <= ph.p_memsz) {
                    ElfW(Nhdr) note;
                    std::memcpy(&note, p + at, sizeof note);
                    const size_t name = at + sizeof note;
                    // Name and descriptor are each padded to a multiple of 4 bytes; e.g. a name
                    // size of 4 takes 4 bytes, a size of 5 takes 8.
                    const size_t desc = name + ((note.n_namesz + 3u) & ~3u);
                    const size_t next = desc + ((note.n_descsz + 3u) & ~3u);
                    // A note that would run past the segment ends the scan of that segment.
                    if (next > ph.p_memsz) break;
                    // The build id note is named "GNU" with its terminator, 4 bytes.
                    if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                        std::memcmp(p + name, "GNU", 4) == 0) {
                        static const char hex[] = "0123456789abcdef";
                        for (size_t k = 0; k < note.n_descsz; k++) {
                            // Each descriptor byte becomes two lowercase hex digits, high half
                            // first.
                            out->push_back(hex[p[desc + k] >> 4]);
                            out->push_back(hex[p[desc + k] & 15]);
                        }
                        return 1;
                    }
                    at = next;
                }
            }
            return 1;
        },
        &id);
#endif
    return id;
}

std::string executableHash() {
    // Reads the running executable whole; when it cannot be opened the id is "unknown".
    std::ifstream in("/proc/self/exe", std::ios::binary);
    if (!in) return "unknown";
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    char hex[17];
    // The 64-bit hash as 16 hex digits.
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(
                      snapshotHash(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size())));
    return std::string("exe-") + hex;
}

std::vector<SnapshotArchive> mappedArchives() {
    std::vector<SnapshotArchive> out;
    // One entry per memFiles item, in its order, so sameArchives can compare position by position.
    for (int i = 0; i < numMemFiles; i++) {
        out.push_back({static_cast<uint32_t>(memFiles[i].size),
                       snapshotHash(memFiles[i].bytes, static_cast<size_t>(memFiles[i].size))});
    }
    return out;
}

// Every loaded class record, walking the class table.
std::vector<VmClass *> loadedClasses() {
    std::vector<VmClass *> out;
    // The order follows the hash table's buckets and chains, not load order; readers match classes
    // by class-heap offset instead.
    for (VmClass *bucket : classHashList) {
        for (VmClass *c = bucket; c; c = c->hashNext) out.push_back(c);
    }
    return out;
}

// A loaded class by its own name, without loading anything.
VmClass *findLoaded(const char *name) {
    for (VmClass *c : loadedClasses()) {
        // Only fully loaded records match. The whole class list is rebuilt on each call.
        if (utfEquals(className(c), name) && c->loaded == kLoaded) return c;
    }
    return nullptr;
}

// The live objects whose class is `cls` or extends it.
std::vector<ObjectRef> objectsOf(VmClass *cls) {
    std::vector<ObjectRef> out;
    if (!cls) return out;
    // Handles are numbered from kFirstHandle; entries that are not live are skipped.
    for (uint32_t i = 0; i < heap.numHandles; i++) {
        const ObjectRef ref = i + kFirstHandle;
        if (!isLiveHandle(ref)) continue;
        VmClass *c = objectClass(objectPtr(ref));
        // compatible admits subclasses, so objects of classes extending cls are included too.
        if (c && compatible(c, cls)) out.push_back(ref);
    }
    return out;
}

// The fields that readSnapshot compares with the current build and run before it reads the body.
void writeHeader(Writer &w, const SnapshotRun &run) {
    w.raw(kMagic, sizeof kMagic);
    w.u32(kSnapshotVersion);
    w.text(snapshotBuildId());
    w.text(run.className);
    w.u32(run.vmStackBytes);
    w.u32(run.nativeStackBytes);
    w.u32(run.classHeapBytes);
    w.u32(run.objectHeapBytes);
    w.i32(run.windowWidth);
    w.i32(run.windowHeight);
    w.i32(run.colour);
    // Archive sizes and hashes let a resume refuse a snapshot made with other archives.
    const std::vector<SnapshotArchive> archives = mappedArchives();
    w.u32(static_cast<uint32_t>(archives.size()));
    for (const SnapshotArchive &a : archives) {
        w.u32(a.size);
        w.u64(a.hash);
    }
}

void writeClasses(Writer &w) {
    w.tag("CLAS");
    // The log keeps class names in load order; replayClasses loads them again in that order to
    // rebuild identical class records.
    const std::vector<ClassLoadStep> &log = classLoadLog();
    w.u32(static_cast<uint32_t>(log.size()));
    for (const ClassLoadStep &step : log) w.text(step.name);
    w.u32(classHeapUsed);
    const std::vector<VmClass *> classes = loadedClasses();
    w.u32(static_cast<uint32_t>(classes.size()));
    for (VmClass *c : classes) {
        // A class is known by its offset in the class heap, which the replay must reproduce
        // exactly.
        w.u32(classHeapOffset(c));
        w.u64(snapshotHash(c->classBytes, c->classSize));
        std::vector<Var> statics;
        for (uint32_t f = 0; f < c->fieldCount; f++) {
            // Static values in field order; replayClasses assigns them back by the same walk over
            // fieldTable.
            if (c->fieldTable[f].isStatic) statics.push_back(c->fieldTable[f].staticValue);
        }
        w.u32(static_cast<uint32_t>(statics.size()));
        for (Var v : statics) w.i32(v);
    }
}

void writeHeap(Writer &w, ObjectRef app) {
    w.tag("HEAP");
    w.u32(heap.memSize);
    w.u32(heap.numHandles);
    w.u32(heap.numFreeHandles);
    w.u32(heap.memUsed);
    // The object heap goes out raw up to memUsed; handle entries hold addresses into it, so the
    // bytes must come back at the same places.
    w.raw(heap.memBlock, heap.memUsed);
    for (uint32_t i = 0; i < heap.numHandles; i++) {
        // The handle table grows downwards from handleTable, so entry i is at handleTable - i.
        const HandleEntry &e = *(heap.handleTable - i);
        w.u32(e.objAddr);
        w.u32(e.order);
    }
    // The native stack's depth, then each reference on it.
    w.u32(static_cast<uint32_t>(nmStackPtr));
    for (int i = 0; i < nmStackPtr; i++) w.u32(nmStack[i]);
    // Stored so that a resume hands back the same application object.
    w.u32(app);
}

void writeDisplay(Writer &w) {
    w.tag("DISP");
    // With no window drawn the screen fields are zero, the palette is empty and the window pixels
    // are left out; readBody reads pixels only when this flag is 1.
    const bool up = windowDrawable() && pCurContext != nullptr;
    w.u8(up ? 1 : 0);
    w.i32(up ? GrScreenX() : 0);
    w.i32(up ? GrScreenY() : 0);
    w.u32(up ? static_cast<uint32_t>(GrNumColors()) : 0);
    w.i32(nCurrentFontID);
    w.u32(globalMainWin);
    w.i32(globalTimerInterval);
    w.i32(globalTimerStart);
    GrColor cursor = 0;
    // The flag tells whether a cursor colour was chosen; the colour is written either way.
    w.u8(cursorColourOf(&cursor) ? 1 : 0);
    w.i32(cursor);
    int clip[4] = {0, 0, 0, 0};
    if (up) GrGetClipBox(&clip[0], &clip[1], &clip[2], &clip[3]);
    for (int v : clip) w.i32(v);
    const std::vector<GrPaletteSlot> palette = up ? GrGetPalette() : std::vector<GrPaletteSlot>{};
    w.u32(static_cast<uint32_t>(palette.size()));
    for (const GrPaletteSlot &s : palette) {
        w.u8(s.r);
        w.u8(s.g);
        w.u8(s.b);
        w.i32(s.used);
    }
    if (up) {
        // Width and height from the context's inclusive maxima; e.g. gc_xmax 159 gives 160.
        w.i32(pCurContext->gc_xmax + 1);
        w.i32(pCurContext->gc_ymax + 1);
        w.pixels(GrReadPixels(pCurContext));
    }
}

void writeImages(Writer &w) {
    w.tag("IMGS");
    const std::vector<ImageFrameState> frames = imageFrames();
    w.u32(static_cast<uint32_t>(frames.size()));
    for (const ImageFrameState &f : frames) {
        w.u32(f.number);
        w.i32(f.width);
        w.i32(f.height);
        // Each frame's pixels are coded as runs, like the window's.
        w.pixels(f.pixels);
    }
    const std::vector<ColourRecordState> records = imageColourRecords();
    w.u32(static_cast<uint32_t>(records.size()));
    for (const ColourRecordState &r : records) {
        w.u32(r.number);
        w.u32(static_cast<uint32_t>(r.colours.size()));
        for (GrColor c : r.colours) w.i32(c);
    }
}

void writeFilesAndCatalogs(Writer &w) {
    w.tag("FILE");
    std::vector<SnapshotFile> files;
    for (ObjectRef f : objectsOf(findLoaded("mivo/io/File"))) {
        // The field holds descriptor plus one, so 0 means no file is open; e.g. a stored 4 is
        // descriptor 3.
        const int fd = objectField(f, kFileDescriptor) - 1;
        if (fd < 0) continue;
        // Only the offset is kept; restoreFiles reopens by path and seeks back to it. A failed
        // lseek records 0.
        const off_t at = lseek(fd, 0, SEEK_CUR);
        files.push_back({f, at < 0 ? 0 : static_cast<uint64_t>(at)});
    }
    w.u32(static_cast<uint32_t>(files.size()));
    for (const SnapshotFile &f : files) {
        w.u32(f.handle);
        w.u64(f.position);
    }

    w.tag("CATS");
    // What changed in open catalogs reaches their files now, as a close would write it.
    dmSaveAll();
    std::vector<SnapshotCatalog> catalogs;
    for (ObjectRef c : objectsOf(findLoaded("mivo/io/Catalog"))) {
        const auto ref = static_cast<DmOpenRef>(objectField(c, kCatalogRef));
        char name[kDmNameBytes] = {};
        // Catalogs with no open database, or whose name cannot be read, are left out and come back
        // closed.
        if (ref == 0 || !DmDatabaseInfo(DmOpenDatabaseInfo(ref), name)) continue;
        catalogs.push_back({c, name, DmOpenDatabaseWritable(ref), objectField(c, kRecordIndex),
                            objectField(c, kRecordPos), objectField(c, kRecordSize),
                            objectField(c, kRecordModified)});
    }
    w.u32(static_cast<uint32_t>(catalogs.size()));
    for (const SnapshotCatalog &c : catalogs) {
        w.u32(c.handle);
        w.text(c.name);
        w.u8(c.writable ? 1 : 0);
        w.i32(c.index);
        w.i32(c.position);
        w.i32(c.size);
        w.i32(c.modified);
    }
}

// ---- Reading -------------------------------------------------------------------------------

bool sameRun(const SnapshotRun &a, const SnapshotRun &b) {
    return a.className == b.className && a.vmStackBytes == b.vmStackBytes &&
           a.nativeStackBytes == b.nativeStackBytes && a.classHeapBytes == b.classHeapBytes &&
           a.objectHeapBytes == b.objectHeapBytes && a.windowWidth == b.windowWidth &&
           a.windowHeight == b.windowHeight && a.colour == b.colour;
}

bool sameArchives(const std::vector<SnapshotArchive> &a, const std::vector<SnapshotArchive> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i].size != b[i].size || a[i].hash != b[i].hash) return false;
    }
    return true;
}

bool readBody(Reader &r, SnapshotData &d) {
    if (!r.tag("CLAS")) return false;
    // Each load step is at least its 4-byte length.
    const uint32_t steps = r.count(4);
    // Longer logs are refused before any name is read.
    if (steps > kMaxLogSteps) return false;
    for (uint32_t i = 0; i < steps && r.ok(); i++) d.loadLog.push_back(r.text());
    d.classHeapUsed = r.u32();
    // A class entry takes at least 16 bytes: offset, hash and statics count.
    const uint32_t classes = r.count(16);
    for (uint32_t i = 0; i < classes && r.ok(); i++) {
        SnapshotClass c;
        c.offset = r.u32();
        c.hash = r.u64();
        const uint32_t statics = r.count(4);
        for (uint32_t k = 0; k < statics && r.ok(); k++) c.statics.push_back(r.i32());
        d.classes.push_back(std::move(c));
    }

    if (!r.tag("HEAP")) return false;
    d.heapSize = r.u32();
    d.numHandles = r.u32();
    d.numFreeHandles = r.u32();
    d.memUsed = r.u32();
    // The handle table shares the heap with the objects at 12 bytes a handle, so both together
    // must fit heapSize; e.g. a 65536-byte heap with 40000 bytes used allows at most 2128 handles.
    if (d.heapSize > kMaxHeapBytes || d.memUsed > d.heapSize || d.numFreeHandles > d.numHandles ||
        uint64_t{d.numHandles} * 12 + d.memUsed > d.heapSize || !r.need(d.memUsed)) {
        return false;
    }
    d.objects.resize(d.memUsed);
    r.raw(d.objects.data(), d.memUsed);
    // Each handle entry is two words, 8 bytes.
    if (!r.need(uint64_t{d.numHandles} * 8)) return false;
    for (uint32_t i = 0; i < d.numHandles; i++) {
        d.handleAddr.push_back(r.u32());
        d.order.push_back(r.u32());
    }
    // Native stack entries are 4 bytes each.
    const uint32_t pinned = r.count(4);
    for (uint32_t i = 0; i < pinned && r.ok(); i++) d.nativeStack.push_back(r.u32());
    d.app = r.u32();

    if (!r.tag("DISP")) return false;
    d.windowUp = r.u8() != 0;
    d.screenWidth = r.i32();
    d.screenHeight = r.i32();
    d.screenColours = r.u32();
    d.fontId = r.i32();
    d.mainWindow = r.u32();
    d.timerInterval = r.i32();
    d.timerStart = r.i32();
    d.cursorChosen = r.u8() != 0;
    d.cursorColour = r.i32();
    for (int32_t &v : d.clip) v = r.i32();
    // A palette slot is 3 colour bytes and a 4-byte use count, 7 bytes in all; more than 256 slots
    // are refused.
    const uint32_t entries = r.count(7);
    if (entries > 256) return false;
    for (uint32_t i = 0; i < entries && r.ok(); i++) {
        GrPaletteSlot s{};
        s.r = r.u8();
        s.g = r.u8();
        s.b = r.u8();
        s.used = r.i32();
        d.palette.push_back(s);
    }
    // Window pixels are present only when the window was up, as writeDisplay wrote them.
    if (d.windowUp) {
        d.windowPixelsWidth = r.i32();
        d.windowPixelsHeight = r.i32();
        if (d.windowPixelsWidth < 0 || d.windowPixelsHeight < 0) return false;
        d.windowPixels = r.pixels(uint64_t(d.windowPixelsWidth) * uint64_t(d.windowPixelsHeight));
    }

    if (!r.tag("IMGS")) return false;
    // A frame takes at least 16 bytes: number, width, height and run count.
    const uint32_t frames = r.count(16);
    for (uint32_t i = 0; i < frames && r.ok(); i++) {
        ImageFrameState f;
        f.number = r.u32();
        f.width = r.i32();
        f.height = r.i32();
        // Both sides must lie between 1 and 65535 before the pixel count is taken from them.
        if (f.width <= 0 || f.height <= 0 || f.width > 65535 || f.height > 65535) return false;
        f.pixels = r.pixels(uint64_t(f.width) * uint64_t(f.height));
        d.frames.push_back(std::move(f));
    }
    // A colour record takes at least its number and its colour count, 8 bytes.
    const uint32_t records = r.count(8);
    for (uint32_t i = 0; i < records && r.ok(); i++) {
        ColourRecordState c;
        c.number = r.u32();
        const uint32_t n = r.count(4);
        for (uint32_t k = 0; k < n && r.ok(); k++) c.colours.push_back(r.i32());
        d.colourRecords.push_back(std::move(c));
    }

    if (!r.tag("FILE")) return false;
    // A file entry is a 4-byte handle and an 8-byte position.
    const uint32_t files = r.count(12);
    for (uint32_t i = 0; i < files && r.ok(); i++) {
        SnapshotFile f;
        f.handle = r.u32();
        f.position = r.u64();
        d.files.push_back(f);
    }
    if (!r.tag("CATS")) return false;
    // A catalog entry takes at least 25 bytes: handle, name length, writable flag and four record
    // fields.
    const uint32_t catalogs = r.count(25);
    for (uint32_t i = 0; i < catalogs && r.ok(); i++) {
        SnapshotCatalog c;
        c.handle = r.u32();
        c.name = r.text();
        c.writable = r.u8() != 0;
        c.index = r.i32();
        c.position = r.i32();
        c.size = r.i32();
        c.modified = r.i32();
        d.catalogs.push_back(std::move(c));
    }
    if (!r.tag("TIME")) return false;
    d.clock = r.u32();
    // readSnapshot further requires that no bytes remain after this.
    return r.ok();
}

// ---- Rebuilding ----------------------------------------------------------------------------

// The load log being replayed, and whether the replay has gone its own way.
const std::vector<std::string> *replaying = nullptr;
// Set when a step loaded no new class, or when an initialiser's end came where no initialiser was
// running.
bool replayFailed = false;

// Loads the classes the log names from its present step until an initialiser's end (or the
// log's end at the top level). Each load must make the record the log says it made.
void replaySteps(bool inInitializer) {
    for (;;) {
        // Each load appends to the log, so its length is the index of the next step; nested
        // initialisers thus pick up where the outer load left off.
        const size_t at = classLoadLog().size();
        if (replayFailed || vmStatus.errorCode != 0 || at >= replaying->size()) return;
        const std::string &name = (*replaying)[at];
        if (name.empty()) {
            // The end of the initialiser running now, which the loader marks as it returns.
            if (!inInitializer) replayFailed = true;
            return;
        }
        // getClass may run initialisers, which reenter replaySteps through replayInitializer and
        // use up the steps they made.
        VmClass *cls = getClass(UtfString{name.data(), static_cast<uint32_t>(name.size())});
        // A load that adds no step to the log has departed from the suspended run.
        if (!cls || classLoadLog().size() == at) replayFailed = true;
    }
}

// Stands in for the engine's initialiser runner while classes are replayed: no Java runs, and
// the loads the initialiser made in the suspended run are made at its place.
void replayInitializer(VmClass *, VmClassMethod *) {
    replaySteps(true);
}

bool replayClasses(const SnapshotData &d, std::string &why) {
    // The engine's runner is kept and put back afterwards, so initialisers run normally once the
    // replay ends.
    const ClassInitializerRunner engineRunner = classInitializerRunnerInUse();
    replaying = &d.loadLog;
    replayFailed = false;
    setClassInitializerRunner(replayInitializer);
    replaySteps(false);
    setClassInitializerRunner(engineRunner);
    replaying = nullptr;
    const std::vector<ClassLoadStep> &log = classLoadLog();
    // The replay must reproduce the log name for name and use exactly as much class heap.
    bool same = !replayFailed && vmStatus.errorCode == 0 && log.size() == d.loadLog.size() &&
                classHeapUsed == d.classHeapUsed;
    for (size_t i = 0; same && i < log.size(); i++) same = log[i].name == d.loadLog[i];
    if (!same) {
        why = "its classes no longer load as they did";
        return false;
    }
    std::vector<VmClass *> classes = loadedClasses();
    if (classes.size() != d.classes.size()) {
        why = "its classes no longer load as they did";
        return false;
    }
    for (const SnapshotClass &sc : d.classes) {
        VmClass *match = nullptr;
        for (VmClass *c : classes) {
            // Matched by class-heap offset, since the list order is not load order.
            if (classHeapOffset(c) == sc.offset) match = c;
        }
        if (!match || match->loaded != kLoaded ||
            snapshotHash(match->classBytes, match->classSize) != sc.hash) {
            why = "its classes have changed";
            return false;
        }
        size_t statics = 0;
        // The number of statics must match before their values are copied in field order.
        for (uint32_t f = 0; f < match->fieldCount; f++) statics += match->fieldTable[f].isStatic;
        if (statics != sc.statics.size()) {
            why = "its classes have changed";
            return false;
        }
        size_t k = 0;
        for (uint32_t f = 0; f < match->fieldCount; f++) {
            if (match->fieldTable[f].isStatic) match->fieldTable[f].staticValue = sc.statics[k++];
        }
    }
    return true;
}

bool restoreHeap(const SnapshotData &d, std::string &why) {
    // Set before any check, so every false return below carries this reason.
    why = "its object heap is damaged";
    if (d.heapSize != heap.memSize) return false;
    // A zero application reference is refused.
    if (d.app == 0) return false;
    std::set<uint32_t> records;
    for (VmClass *c : loadedClasses()) records.insert(classHeapOffset(c));
    // Every object's class word must name a class record before any size is computed from it.
    for (uint32_t i = 0; i < d.numHandles; i++) {
        const uint32_t addr = d.handleAddr[i];
        if (addr == 0) continue;
        // Object addresses must be word aligned and leave room for the class word stored 4 bytes
        // below them.
        if (addr % 4 != 0 || addr - 4 + uint64_t{4} > d.memUsed) return false;
        uint32_t classWord = 0;
        std::memcpy(&classWord, d.objects.data() + addr - 4, 4);
        // A non-zero class word must be the offset of a loaded class record; 0 marks an array.
        if (classWord != 0 && records.count(classWord) == 0) return false;
        // An array's header (type and length) must be there too.
        if (classWord == 0 && addr - 4 + uint64_t{12} > d.memUsed) return false;
    }
    // The replay's string constants go; the suspended run's objects come in their place.
    std::memset(heap.memBlock, 0, heap.memSize);
    // Bytes past memUsed stay zero from the clearing above, so free space looks as in a fresh
    // heap.
    if (d.memUsed != 0) std::memcpy(heap.memBlock, d.objects.data(), d.memUsed);
    heap.numHandles = d.numHandles;
    heap.numFreeHandles = d.numFreeHandles;
    heap.memUsed = d.memUsed;
    for (uint32_t i = 0; i < d.numHandles; i++) {
        *(heap.handleTable - i) = HandleEntry{d.handleAddr[i], d.order[i], 0};
    }
    // checkHeapInvariants gives an empty text when the heap is consistent; any message refuses the
    // snapshot.
    if (*checkHeapInvariants() != '\0') return false;
    // More native stack entries than the stack holds are refused.
    if (d.nativeStack.size() > static_cast<size_t>(nmStackSize)) return false;
    nmStackPtr = 0;
    for (ObjectRef ref : d.nativeStack) nmStack[nmStackPtr++] = ref;
    // The application object must be a live handle in the restored heap.
    if (!isLiveHandle(d.app)) return false;
    return true;
}

bool restoreDisplay(const SnapshotData &d, std::string &why) {
    if (d.windowUp) {
        // The display starts only for a snapshot whose window was up; a returned error text
        // refuses the snapshot.
        if (const char *error = initPalmEmul()) {
            why = std::string("the display cannot start: ") + error;
            return false;
        }
        // Screen size and colour count must equal those of the run that wrote it.
        if (GrScreenX() != d.screenWidth || GrScreenY() != d.screenHeight ||
            static_cast<uint32_t>(GrNumColors()) != d.screenColours) {
            why = "it was made in another graphics mode";
            return false;
        }
        if (!GrSetPalette(d.palette) || pCurContext->gc_xmax + 1 != d.windowPixelsWidth ||
            pCurContext->gc_ymax + 1 != d.windowPixelsHeight ||
            !GrWritePixels(pCurContext, d.windowPixels)) {
            why = "its window does not fit this screen";
            return false;
        }
        GrSetClipBox(d.clip[0], d.clip[1], d.clip[2], d.clip[3]);
        // Only font 1 is kept; any other stored id becomes 0, and the current font follows it.
        nCurrentFontID = d.fontId == 1 ? 1 : 0;
        pfntCurrent = nCurrentFontID ? pfntBold : pfntPlain;
    }
    // Main window, timer and cursor are restored whether or not a window was up.
    globalMainWin = d.mainWindow;
    globalTimerInterval = d.timerInterval;
    globalTimerStart = d.timerStart;
    setCursorColour(d.cursorChosen, d.cursorColour & GrCVALUEMASK);
    for (const ImageFrameState &f : d.frames) {
        if (!restoreImageFrame(f)) {
            why = "an image of it cannot be made again";
            return false;
        }
    }
    for (const ColourRecordState &c : d.colourRecords) {
        if (!restoreColourRecord(c)) {
            why = "an image of it cannot be made again";
            return false;
        }
    }
    return true;
}

// Files reopen by name and position where they still exist; the others are closed, as after a
// failed open.
bool restoreFiles(const SnapshotData &d, std::string &why) {
    VmClass *fileClass = findLoaded("mivo/io/File");
    const std::vector<ObjectRef> all = objectsOf(fileClass);
    // Every file object starts closed (field 0), so files not in the snapshot, or that fail to
    // reopen, stay closed.
    for (ObjectRef f : all) objectField(f, kFileDescriptor) = 0;
    for (const SnapshotFile &sf : d.files) {
        bool known = false;
        // The stored handle must be one of the live file objects.
        for (ObjectRef f : all) known = known || f == sf.handle;
        if (!known) {
            why = "it names a file object that is none";
            return false;
        }
        char *path = _FileAllocStr(static_cast<ObjectRef>(objectField(sf.handle, kFilePath)));
        // A file object whose path cannot be read stays closed.
        if (!path) continue;
        // Creation and truncation flags are dropped, so reopening never creates or empties a file.
        const int flags =
            fileOpenFlags(objectField(sf.handle, kFileMode)) & ~(O_CREAT | O_TRUNC | O_EXCL);
        const int fd = open(path, flags | O_CLOEXEC);
        std::free(path);
        if (fd < 0) continue;
        if (lseek(fd, static_cast<off_t>(sf.position), SEEK_SET) < 0) {
            close(fd);
            continue;
        }
        // Stored as descriptor plus one, the form writeFilesAndCatalogs reads.
        objectField(sf.handle, kFileDescriptor) = fd + 1;
    }
    return true;
}

// A stored database by name, whatever its type and creator.
LocalID databaseNamed(const std::string &name) {
    DmSearchState state{};
    LocalID database = 0;
    // The search starts over with first true only on the first call; 0 comes back when no database
    // has the name.
    for (bool first = true; DmGetNextDatabaseByTypeCreator(first, &state, 0, 0, &database);
         first = false) {
        char found[kDmNameBytes];
        if (DmDatabaseInfo(database, found) && name == found) return database;
    }
    return 0;
}

bool restoreCatalogs(const SnapshotData &d, std::string &why) {
    const std::vector<ObjectRef> all = objectsOf(findLoaded("mivo/io/Catalog"));
    for (ObjectRef c : all) {
        // Each catalog object is reset to closed with no current record before the stored ones
        // reopen.
        objectField(c, kCatalogRef) = 0;
        objectField(c, kRecordIndex) = -1;
        objectField(c, kRecordHandle) = 0;
    }
    for (const SnapshotCatalog &sc : d.catalogs) {
        bool known = false;
        for (ObjectRef c : all) known = known || c == sc.handle;
        if (!known) {
            why = "it names a catalog object that is none";
            return false;
        }
        const LocalID database = databaseNamed(sc.name);
        // A catalog whose database is gone, or that fails to open, stays closed.
        if (database == 0) continue;
        const DmOpenRef ref = DmOpenDatabase(database, sc.writable ? kDmModeReadWrite : 1);
        if (ref == 0) continue;
        objectField(sc.handle, kCatalogRef) = static_cast<Var>(ref);
        // A negative index means no record was current; the catalog stays open without one.
        if (sc.index < 0) continue;
        const MemHandle record = DmGetRecord(ref, sc.index);
        // When the record can no longer be got, the catalog stays open with no current record.
        if (record == 0) continue;
        objectField(sc.handle, kRecordIndex) = sc.index;
        objectField(sc.handle, kRecordHandle) = static_cast<Var>(record);
        objectField(sc.handle, kRecordPos) = sc.position;
        objectField(sc.handle, kRecordSize) = sc.size;
        objectField(sc.handle, kRecordModified) = sc.modified;
    }
    return true;
}

}  // namespace

const std::string &snapshotBuildId() {
    // Worked out once per process: the linker's build id when there is one, else a hash of the
    // executable file.
    static const std::string id = [] {
        std::string linker = linkerBuildId();
        return linker.empty() ? executableHash() : "gnu-" + linker;
    }();
    return id;
}

uint64_t snapshotHash(const uint8_t *bytes, size_t size) {
    // FNV-1a's steps over 64-bit words, then the bytes left: a few archives and a snapshot of a
    // few dozen kilobytes are hashed at every resume.
    uint64_t h = 0xcbf29ce484222325ull ^ size;
    // Seeding with the size makes inputs of different lengths start apart.
    size_t i = 0;
    // e.g. 20 bytes take two 8-byte words, then 4 single bytes in the loop below.
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        // The word is read in host byte order, so the same bytes can hash differently on hosts of
        // the other byte order.
        std::memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 0x100000001b3ull;
        // A multiply carries bits only upwards, so the shift brings high bits back down.
        h ^= h >> 29;
    }
    for (; i < size; i++) h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

bool writeSnapshot(const SnapshotRun &run, ObjectRef app, std::vector<uint8_t> &out,
                   std::string &why) {
    // A snapshot is taken only when the VM is initialised and its stack is empty.
    if (!vmInitialized || vmStackPtr != 0) {
        why = "the application is not waiting for an event";
        return false;
    }
    if (vmStatus.errorCode != 0) {
        why = "an error has ended the application";
        return false;
    }
    // Sections go out in the fixed order readBody expects, TIME last.
    out.clear();
    Writer w(out);
    writeHeader(w, run);
    writeClasses(w);
    writeHeap(w, app);
    writeDisplay(w);
    writeImages(w);
    writeFilesAndCatalogs(w);
    w.tag("TIME");
    w.u32(clockReading());
    // The checksum covers every byte before it, magic included, and fills the final 8 bytes.
    w.u64(snapshotHash(out.data(), out.size()));
    return true;
}

bool readSnapshot(const uint8_t *bytes, size_t size, const SnapshotRun &run, bool checkIdentity,
                  SnapshotData &data, std::string &why) {
    data = SnapshotData{};
    // At least the magic, a version and the 8-byte checksum must be present.
    if (size < sizeof kMagic + 4 + 8 || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        why = "it is not a snapshot";
        return false;
    }
    // The reader sees only the bytes between magic and checksum, so the body must end exactly at
    // the checksum.
    Reader r(bytes + sizeof kMagic, size - sizeof kMagic - 8);
    const uint32_t version = r.u32();
    if (version != kSnapshotVersion) {
        why = "it has format version " + std::to_string(version) + ", this VM reads version " +
              std::to_string(kSnapshotVersion);
        return false;
    }
    // With checkIdentity false the checksum and identity checks are skipped, but every read is
    // still bounds-checked.
    if (checkIdentity) {
        uint64_t stored = 0;
        // The stored checksum is read little-endian from the last 8 bytes.
        for (int i = 7; i >= 0; i--)
            stored = (stored << 8) | bytes[size - 8 + static_cast<size_t>(i)];
        if (stored != snapshotHash(bytes, size - 8)) {
            why = "it is damaged (its checksum does not match)";
            return false;
        }
    }
    data.buildId = r.text();
    data.run.className = r.text();
    data.run.vmStackBytes = r.u32();
    data.run.nativeStackBytes = r.u32();
    data.run.classHeapBytes = r.u32();
    data.run.objectHeapBytes = r.u32();
    data.run.windowWidth = r.i32();
    data.run.windowHeight = r.i32();
    data.run.colour = r.i32();
    // Each archive entry is a 4-byte size and an 8-byte hash.
    const uint32_t archives = r.count(12);
    for (uint32_t i = 0; i < archives && r.ok(); i++) {
        SnapshotArchive a;
        a.size = r.u32();
        a.hash = r.u64();
        data.archives.push_back(a);
    }
    if (!r.ok()) {
        why = "it is damaged (it ends too soon)";
        return false;
    }
    if (checkIdentity) {
        if (data.buildId != snapshotBuildId()) {
            why = "it was written by another build of the VM";
            return false;
        }
        if (!sameArchives(data.archives, mappedArchives())) {
            why = "it was made with other archives";
            return false;
        }
        if (!sameRun(data.run, run)) {
            why = "it belongs to another application or other options (class " +
                  data.run.className + ")";
            return false;
        }
    }
    // Bytes left over after the last section count as damage too.
    if (!readBody(r, data) || r.left() != 0) {
        why = "it is damaged (its contents do not read)";
        return false;
    }
    return true;
}

ObjectRef applySnapshot(const SnapshotData &data, std::string &why) {
    // Only a VM that has loaded no classes yet can take on a snapshot's state.
    if (!vmInitialized || classHeapUsed > 8 || !classLoadLog().empty()) {
        why = "the VM has started already";
        return 0;
    }
    // A replay that goes wrong is a refusal, not the application's error: nothing is reported.
    const bool reporting = vmReportErrors;
    vmReportErrors = false;
    const bool classesOk = replayClasses(data, why);
    vmReportErrors = reporting;
    if (!classesOk) return 0;
    // The string class is looked up under either name; the first found is used.
    stringClass = findLoaded("java/lang/String");
    if (!stringClass) stringClass = findLoaded("mivo/lang/String");
    if (!stringClass) {
        why = "its classes no longer load as they did";
        return 0;
    }
    // Classes come first so the heap's class words name records that exist; then heap, display,
    // files and catalogs.
    if (!restoreHeap(data, why)) return 0;
    if (!restoreDisplay(data, why)) return 0;
    if (!restoreFiles(data, why) || !restoreCatalogs(data, why)) return 0;
    // The clock resumes from the suspended run's reading.
    setClockReading(data.clock);
    return data.app;
}

bool saveSnapshotFile(const std::string &path, const std::vector<uint8_t> &bytes,
                      std::string &why) {
    // The process id in the temporary name keeps two processes saving to one path apart.
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = std::strerror(errno);
            close(fd);
            unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Synced before the rename, so the file that takes the real name already holds all its bytes.
    if (fsync(fd) != 0 || close(fd) != 0) {
        why = std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    // rename replaces the old snapshot in one step: a reader sees either the old file or the new
    // one, never a part.
    if (rename(temp.c_str(), path.c_str()) != 0) {
        why = std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with its folder.
    const size_t slash = path.rfind('/');
    // e.g. "saves/app.snap" gives "saves/"; a bare name gives ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        // A failure to sync the folder is ignored; the file itself is already saved.
        fsync(dir);
        close(dir);
    }
    return true;
}
