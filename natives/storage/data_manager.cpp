// The data-manager layer: databases as .pdb files in the catalog folder (MIVO_CATALOGS, else
// the user's data folder), or none at all with MIVO_CATALOGS=none. A database is read whole when
// first opened, changed in memory, and written back whole when closed after a change and at exit,
// so the file on disk is always one complete database, the old or the new.
#include "natives/storage/data_manager.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "natives/storage/pdb_format.h"

namespace {

// A database file found in the folder, and what its header says.
struct KnownFile {
    std::string folder;
    std::string path;
    std::string name;
    uint32_t type = 0;
    uint32_t creator = 0;
};

// What a look at a file found, kept while its size, time and inode stay the same.
struct FileLook {
    struct stat info {};
    bool ok = false;
    std::string name;
    uint32_t type = 0, creator = 0;
};

// A database held in memory. keys[i] names records[i] for the handles that reach it, so a
// handle keeps to its record while others are inserted or removed around it.
struct Loaded {
    std::string folder;
    std::string path;
    PdbDatabase db;
    std::vector<uint32_t> keys;
    int opens = 0;
    bool dirty = false;
};

struct OpenRef {
    LocalID database = 0;
    bool writable = false;
};

struct HandleTarget {
    DmOpenRef ref = 0;
    uint32_t key = 0;
};

struct Layer {
    std::string variables;  // MIVO_CATALOGS, XDG_DATA_HOME and HOME as last checked
    std::string folder;     // the folder they choose when it can serve, else ""
    bool checked = false;
    // The folder is the default one in the user's data folder: named on standard error when
    // first used, and made when the first database is created in it.
    bool isDefault = false;
    bool announced = false;
    bool made = false;
    bool makeFailed = false;

    std::map<LocalID, KnownFile> files;
    std::map<std::string, LocalID> idOfPath;
    std::map<std::string, FileLook> looks;
    std::set<std::string> reported;  // damaged files already reported
    std::vector<LocalID> search;     // the databases of the current search, by file name

    std::map<LocalID, Loaded> loaded;
    std::unordered_map<DmOpenRef, OpenRef> refs;
    std::unordered_map<MemHandle, HandleTarget> handles;
    std::map<std::pair<DmOpenRef, uint32_t>, MemHandle> handleOf;

    uint32_t nextId = 0, nextRef = 0, nextHandle = 0, nextKey = 0;
    bool exitHookSet = false;
    char lastCreateRequest[kDmNameBytes] = {};
};

Layer layer;
uint8_t emptyRecord[1];  // what an empty record's bytes are, so that locking it is not null

// The next free number of a counter, never 0 and never one still in `used`.
template <typename Table>
uint32_t takeNumber(uint32_t *counter, const Table &used) {
    do {
        ++*counter;
    } while (*counter == 0 || used.count(*counter) != 0);
    return *counter;
}

uint32_t palmNow() {
    return static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)) + kPalmEpochOffset);
}

bool readWholeFile(const std::string &path, std::vector<uint8_t> *bytes, std::string *why) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok && static_cast<uint64_t>(info.st_size) > kPdbMaxFileBytes) {
        *why = "larger than 16 MB";
        ok = false;
    } else if (ok) {
        bytes->resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        while (ok && got < bytes->size()) {
            ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                *why = n < 0 ? std::strerror(errno) : "it shrank while read";
                ok = false;
            }
            got += n > 0 ? static_cast<size_t>(n) : 0;
        }
    } else {
        *why = "not a regular file";
    }
    close(fd);
    return ok;
}

void reportDamaged(const std::string &path, const std::string &why) {
    if (!layer.reported.insert(path).second) return;
    std::fprintf(stderr,
                 "mivo: catalog file %s cannot be read as a catalog (%s): it is left as it "
                 "is, not opened, and not replaced until it is removed\n",
                 path.c_str(), why.c_str());
}

DmExclusiveWay firstExclusiveWay = DmExclusiveWay::kLink;

// link() refuses with these where the file system has no hard links (the browser's answers
// EMLINK, FAT-like ones EPERM).
bool lacksHardLinks(int error) {
    return error == EMLINK || error == EPERM || error == ENOSYS || error == EOPNOTSUPP ||
           error == ENOTSUP;
}

// Gives the finished file `temp` the name `path` unless a file already has it (EEXIST), so an
// existing database is never replaced, and without a moment where `path` names half a file.
// A hard link does it on most file systems; without hard links, a rename that refuses to
// replace; without that either, the name is reserved by an exclusive create and the file
// renamed over the empty reservation (a crash between the two leaves an empty file, which is
// reported as damaged and never taken for a database). `temp` is gone afterwards; returns 0 or
// the errno value that stopped it.
int placeExclusively(const std::string &temp, const std::string &path) {
    if (firstExclusiveWay <= DmExclusiveWay::kLink) {
        int error = link(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
        if (!lacksHardLinks(error)) {
            unlink(temp.c_str());
            return error;
        }
    }
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (firstExclusiveWay <= DmExclusiveWay::kRenameNoReplace) {
        if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
            return 0;
        }
        int error = errno;
        // Other errors than these mean the file system has the rename, and it failed.
        if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP && error != ENOTSUP) {
            unlink(temp.c_str());
            return error;
        }
    }
#endif
    int reserved = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (reserved < 0) {
        int error = errno;
        unlink(temp.c_str());
        return error;
    }
    struct stat mine;
    const bool known = fstat(reserved, &mine) == 0;
    close(reserved);
    if (rename(temp.c_str(), path.c_str()) == 0) return 0;
    int error = errno;
    // Takes back the reservation, and only while it is still the empty file made here.
    struct stat now;
    if (known && stat(path.c_str(), &now) == 0 && now.st_ino == mine.st_ino &&
        now.st_dev == mine.st_dev && now.st_size == 0) {
        unlink(path.c_str());
    }
    unlink(temp.c_str());
    return error;
}

// Writes `bytes` to a temporary file in `folder`, flushes it to the disk and renames it to
// `path`; `exclusive` refuses to replace a file already there. On failure the temporary file is
// removed, `path` is as it was, and the errno value that stopped it is returned (0 on success).
int writeAtomically(const std::string &folder, const std::string &path,
                    const std::vector<uint8_t> &bytes, bool exclusive) {
    // A leading '.' keeps the temporary file out of every listing of databases.
    std::string temp = folder + "/." + path.substr(path.rfind('/') + 1) + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat old;
    mode_t mode;
    if (stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;  // as other programs make files: less the umask
    }
    bool ok = fchmod(fd, mode) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ok && fsync(fd) == 0;
    int saved = errno;
    ok = close(fd) == 0 && ok;
    if (ok) {
        if (exclusive) {
            saved = placeExclusively(temp, path);
            ok = saved == 0;
        } else {
            ok = rename(temp.c_str(), path.c_str()) == 0;
            saved = errno;
        }
    } else if (saved == 0) {
        saved = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        return saved != 0 ? saved : EIO;
    }
    // The rename itself reaches the disk with the folder.
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return 0;
}

bool save(Loaded &l) {
    if (!l.dirty) return true;
    PdbDatabase &db = l.db;
    db.modificationDate = palmNow();
    db.modificationNumber++;
    if (int error = writeAtomically(l.folder, l.path, pdbSerialize(db), false)) {
        std::fprintf(stderr,
                     "mivo: catalog %s could not be written to %s (%s): the file keeps "
                     "its earlier contents\n",
                     db.name.c_str(), l.path.c_str(), std::strerror(error));
        return false;
    }
    l.dirty = false;
    return true;
}

void saveAllAtExit() {
    dmSaveAll();
}

// Makes `folder` and the folders above it that are missing, for the user alone as a data folder
// is made. "" when it then is a folder that can be written, else why not.
std::string makeFolders(const std::string &folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
        if (slash == std::string::npos) break;
    }
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) return std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return "not a folder";
    if (access(folder.c_str(), W_OK | X_OK) != 0) return "it cannot be written";
    return "";
}

// The folder for a search (`create` false) or for a new database. The default folder is named
// once, when catalogs are first used, and made when the first database is created; a default
// folder that cannot be made or written is reported once and takes no new database.
std::string folderInUse(bool create) {
    const std::string folder = dmCatalogFolder();
    if (folder.empty() || !layer.isDefault) return folder;
    if (!layer.announced) {
        layer.announced = true;
        std::fprintf(stderr,
                     "mivo: catalogs are kept in %s (MIVO_CATALOGS=DIR keeps them in DIR, "
                     "MIVO_CATALOGS=none keeps none)\n",
                     folder.c_str());
    }
    if (create && !layer.made) {
        if (layer.makeFailed) return "";
        const std::string problem = makeFolders(folder);
        if (!problem.empty()) {
            layer.makeFailed = true;
            std::fprintf(stderr, "mivo: catalogs cannot be kept in %s (%s): none is created\n",
                         folder.c_str(), problem.c_str());
            return "";
        }
        layer.made = true;
    }
    return folder;
}

// Takes a fresh look at the folder: the databases it holds, sorted by file name, become the
// current search. Files that have not changed since the last look are not read again.
void scanFolder() {
    layer.search.clear();
    const std::string folder = folderInUse(false);
    if (folder.empty()) return;
    DIR *dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent *e = readdir(dir)) {
        std::string n = e->d_name;
        if (n[0] != '.' && n.size() > 4 && n.compare(n.size() - 4, 4, ".pdb") == 0) {
            names.push_back(n);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        const std::string path = folder + "/" + n;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        auto id = layer.idOfPath.find(path);
        // A database in memory is what its file will be; its name and codes never change.
        if (id != layer.idOfPath.end() && layer.loaded.count(id->second)) {
            layer.search.push_back(id->second);
            continue;
        }
        FileLook &look = layer.looks[path];
        const bool same = look.info.st_ino == info.st_ino && look.info.st_size == info.st_size &&
                          look.info.st_mtim.tv_sec == info.st_mtim.tv_sec &&
                          look.info.st_mtim.tv_nsec == info.st_mtim.tv_nsec;
        if (!same) {
            look = FileLook{};
            look.info = info;
            std::vector<uint8_t> bytes;
            std::string why;
            PdbDatabase db;
            if (readWholeFile(path, &bytes, &why) &&
                pdbParse(bytes.data(), bytes.size(), &db, &why)) {
                look.ok = true;
                look.name = db.name;
                look.type = db.type;
                look.creator = db.creator;
                layer.reported.erase(path);
            } else {
                reportDamaged(path, why);
            }
        }
        if (!look.ok) continue;
        LocalID dbId =
            id != layer.idOfPath.end() ? id->second : takeNumber(&layer.nextId, layer.files);
        layer.idOfPath[path] = dbId;
        layer.files[dbId] = KnownFile{folder, path, look.name, look.type, look.creator};
        layer.search.push_back(dbId);
    }
}

Loaded *loadedOf(DmOpenRef ref, bool forWriting) {
    auto r = layer.refs.find(ref);
    if (r == layer.refs.end() || (forWriting && !r->second.writable)) return nullptr;
    auto l = layer.loaded.find(r->second.database);
    return l == layer.loaded.end() ? nullptr : &l->second;
}

bool inRange(const Loaded *l, int32_t index) {
    return l && index >= 0 && static_cast<size_t>(index) < l->db.records.size();
}

MemHandle handleFor(DmOpenRef ref, uint32_t key) {
    auto found = layer.handleOf.find({ref, key});
    if (found != layer.handleOf.end()) return found->second;
    MemHandle h = takeNumber(&layer.nextHandle, layer.handles);
    layer.handles[h] = HandleTarget{ref, key};
    layer.handleOf[{ref, key}] = h;
    return h;
}

void forgetHandles(bool (*match)(const HandleTarget &, uint32_t), uint32_t value) {
    for (auto it = layer.handles.begin(); it != layer.handles.end();) {
        if (match(it->second, value)) {
            layer.handleOf.erase({it->second.ref, it->second.key});
            it = layer.handles.erase(it);
        } else {
            ++it;
        }
    }
}

// The record a handle reaches through its open reference (one open for writing when asked),
// with the database that holds it; null when there is none.
PdbRecord *recordOf(MemHandle handle, bool forWriting, Loaded **holder = nullptr) {
    auto h = layer.handles.find(handle);
    if (h == layer.handles.end()) return nullptr;
    Loaded *l = loadedOf(h->second.ref, forWriting);
    if (!l) return nullptr;
    auto at = std::find(l->keys.begin(), l->keys.end(), h->second.key);
    if (at == l->keys.end()) return nullptr;
    PdbRecord &r = l->db.records[static_cast<size_t>(at - l->keys.begin())];
    if (holder) *holder = l;
    return r.hasData ? &r : nullptr;
}

// Whether a database of `l`'s size, grown by `more` bytes, can still be written.
bool roomFor(const Loaded &l, size_t more) {
    return pdbFileSize(l.db) + more <= kPdbMaxFileBytes;
}

}  // namespace

std::string dmCatalogFolder() {
    const char *names[] = {"MIVO_CATALOGS", "XDG_DATA_HOME", "HOME"};
    std::string values[3];
    std::string variables;
    for (int i = 0; i < 3; i++) {
        const char *value = std::getenv(names[i]);
        values[i] = value ? value : "";
        variables += (value ? "=" : "-") + values[i] + '\0';
    }
    if (layer.checked && variables == layer.variables) return layer.folder;
    layer.checked = true;
    layer.variables = variables;
    layer.folder.clear();
    layer.isDefault = layer.announced = layer.made = layer.makeFailed = false;
    const std::string &variable = values[0];
    if (variable == "none") return "";
    if (variable.empty()) {
        // The user's data folder, as the XDG base directories name it: XDG_DATA_HOME when it is
        // an absolute path, else ~/.local/share.
        std::string data = values[1];
        if (data.empty() || data[0] != '/') {
            std::string home = values[2];
            if (home.empty() || home[0] != '/') {
                const passwd *user = getpwuid(getuid());
                home = user && user->pw_dir ? user->pw_dir : "";
            }
            if (home.empty() || home[0] != '/') {
                std::fprintf(stderr,
                             "mivo: HOME names no folder, so catalogs have no default folder: "
                             "none are kept (MIVO_CATALOGS=DIR keeps them in DIR)\n");
                return "";
            }
            data = home + "/.local/share";
        }
        layer.folder = data + "/mivo/catalogs";
        layer.isDefault = true;
    } else {
        struct stat info;
        const char *problem = nullptr;
        if (stat(variable.c_str(), &info) != 0) {
            problem = std::strerror(errno);
        } else if (!S_ISDIR(info.st_mode)) {
            problem = "not a folder";
        } else if (access(variable.c_str(), W_OK | X_OK) != 0) {
            problem = "it cannot be written";
        }
        if (problem) {
            std::fprintf(stderr,
                         "mivo: MIVO_CATALOGS=%s is not usable (%s): no catalogs are kept\n",
                         variable.c_str(), problem);
            return "";
        }
        layer.folder = variable;
    }
    // Without the doubled and trailing slashes, so that the messages name it plainly.
    std::string clean;
    for (char c : layer.folder) {
        if (c != '/' || clean.empty() || clean.back() != '/') clean += c;
    }
    while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    layer.folder = clean;
    return layer.folder;
}

void dmSaveAll() {
    for (auto it = layer.loaded.begin(); it != layer.loaded.end();) {
        // One that no one has open was only kept to be written.
        if (save(it->second) && it->second.opens == 0) {
            it = layer.loaded.erase(it);
        } else {
            ++it;
        }
    }
}

bool DmGetNextDatabaseByTypeCreator(bool newSearch, DmSearchState *state, uint32_t type,
                                    uint32_t creator, LocalID *database) {
    if (newSearch) {
        scanFolder();
        state->position = 0;
    }
    *database = 0;
    while (state->position < layer.search.size()) {
        const LocalID id = layer.search[state->position++];
        const KnownFile &f = layer.files[id];
        if ((type == 0 || f.type == type) && (creator == 0 || f.creator == creator)) {
            *database = id;
            return true;
        }
    }
    return false;
}

bool DmDatabaseInfo(LocalID database, char *name) {
    auto f = layer.files.find(database);
    if (f == layer.files.end()) {
        name[0] = '\0';
        return false;
    }
    std::snprintf(name, kDmNameBytes, "%s", f->second.name.c_str());
    return true;
}

LocalID DmOpenDatabaseInfo(DmOpenRef ref) {
    auto r = layer.refs.find(ref);
    return r == layer.refs.end() ? 0 : r->second.database;
}

bool DmCreateDatabase(const char *name, uint32_t creator, uint32_t type) {
    std::snprintf(layer.lastCreateRequest, kDmNameBytes, "%s", name);
    const std::string folder = folderInUse(true);
    if (folder.empty() || !pdbNameIsValid(name)) return false;
    DmSearchState state{};
    LocalID existing = 0;
    for (bool first = true; DmGetNextDatabaseByTypeCreator(first, &state, 0, 0, &existing);
         first = false) {
        if (layer.files[existing].name == name) return false;
    }
    PdbDatabase db;
    db.name = name;
    db.type = type;
    db.creator = creator;
    db.creationDate = db.modificationDate = palmNow();
    db.uniqueIdSeed = 1;
    const std::string path = folder + "/" + pdbFileName(name);
    // A file already there, damaged or holding another name, is never replaced.
    if (int error = writeAtomically(folder, path, pdbSerialize(db), true)) {
        if (error != EEXIST) {
            std::fprintf(stderr, "mivo: catalog %s could not be created as %s (%s)\n", name,
                         path.c_str(), std::strerror(error));
        }
        return false;
    }
    return true;
}

DmOpenRef DmOpenDatabase(LocalID database, int mode) {
    auto f = layer.files.find(database);
    if (f == layer.files.end()) return 0;
    auto l = layer.loaded.find(database);
    if (l == layer.loaded.end()) {
        std::vector<uint8_t> bytes;
        std::string why;
        Loaded fresh;
        if (!readWholeFile(f->second.path, &bytes, &why) ||
            !pdbParse(bytes.data(), bytes.size(), &fresh.db, &why)) {
            reportDamaged(f->second.path, why);
            return 0;
        }
        fresh.folder = f->second.folder;
        fresh.path = f->second.path;
        for (size_t i = 0; i < fresh.db.records.size(); i++) {
            fresh.keys.push_back(++layer.nextKey);
        }
        l = layer.loaded.emplace(database, std::move(fresh)).first;
        if (!layer.exitHookSet) {
            layer.exitHookSet = true;
            std::atexit(saveAllAtExit);
        }
    }
    l->second.opens++;
    const bool writable = mode == kDmModeWrite || mode == kDmModeReadWrite || mode == kDmModeCreate;
    DmOpenRef ref = takeNumber(&layer.nextRef, layer.refs);
    layer.refs[ref] = OpenRef{database, writable};
    return ref;
}

bool DmOpenDatabaseWritable(DmOpenRef ref) {
    auto r = layer.refs.find(ref);
    return r != layer.refs.end() && r->second.writable;
}

bool DmCloseDatabase(DmOpenRef ref) {
    auto r = layer.refs.find(ref);
    if (r == layer.refs.end()) return false;
    const LocalID database = r->second.database;
    layer.refs.erase(r);
    forgetHandles([](const HandleTarget &t, uint32_t v) { return t.ref == v; }, ref);
    auto l = layer.loaded.find(database);
    if (l == layer.loaded.end()) return true;
    l->second.opens--;
    // One that could not be written stays in memory, for the next close or the exit to retry.
    if (save(l->second) && l->second.opens == 0) layer.loaded.erase(l);
    return true;
}

bool DmDeleteDatabase(LocalID database) {
    auto f = layer.files.find(database);
    if (f == layer.files.end()) return false;
    auto l = layer.loaded.find(database);
    if (l != layer.loaded.end()) {
        if (l->second.opens > 0) return false;
        layer.loaded.erase(l);
    }
    if (unlink(f->second.path.c_str()) != 0) return false;
    layer.idOfPath.erase(f->second.path);
    layer.looks.erase(f->second.path);
    layer.files.erase(f);
    return true;
}

int32_t DmNumRecords(DmOpenRef ref) {
    const Loaded *l = loadedOf(ref, false);
    return l ? static_cast<int32_t>(l->db.records.size()) : 0;
}

MemHandle DmNewRecord(DmOpenRef ref, int32_t *index, int32_t size) {
    Loaded *l = loadedOf(ref, true);
    if (!l || size < 0 || static_cast<size_t>(size) > kPdbMaxRecordBytes ||
        l->db.records.size() >= kPdbMaxRecords ||
        !roomFor(*l, kPdbEntryBytes + static_cast<size_t>(size))) {
        return 0;
    }
    const size_t count = l->db.records.size();
    const size_t at =
        *index < 0 || static_cast<size_t>(*index) > count ? count : static_cast<size_t>(*index);
    PdbRecord r;
    r.data.assign(static_cast<size_t>(size), 0);
    r.attributes = kPdbRecDirty;
    r.uniqueId = pdbTakeUniqueId(&l->db);
    l->db.records.insert(l->db.records.begin() + static_cast<ptrdiff_t>(at), std::move(r));
    const uint32_t key = ++layer.nextKey;
    l->keys.insert(l->keys.begin() + static_cast<ptrdiff_t>(at), key);
    l->dirty = true;
    *index = static_cast<int32_t>(at);
    return handleFor(ref, key);
}

MemHandle DmGetRecord(DmOpenRef ref, int32_t index) {
    Loaded *l = loadedOf(ref, false);
    if (!inRange(l, index) || !l->db.records[static_cast<size_t>(index)].hasData) return 0;
    return handleFor(ref, l->keys[static_cast<size_t>(index)]);
}

MemHandle DmResizeRecord(DmOpenRef ref, int32_t index, int32_t newSize) {
    Loaded *l = loadedOf(ref, true);
    if (!inRange(l, index) || newSize < 0 || static_cast<size_t>(newSize) > kPdbMaxRecordBytes) {
        return 0;
    }
    PdbRecord &r = l->db.records[static_cast<size_t>(index)];
    const size_t size = static_cast<size_t>(newSize);
    if (!r.hasData || (size > r.data.size() && !roomFor(*l, size - r.data.size()))) return 0;
    if (size != r.data.size()) {
        r.data.resize(size, 0);
        r.attributes |= kPdbRecDirty;
        l->dirty = true;
    }
    return handleFor(ref, l->keys[static_cast<size_t>(index)]);
}

bool DmWrite(MemHandle record, int32_t offset, const void *source, int32_t count) {
    Loaded *l = nullptr;
    PdbRecord *r = recordOf(record, true, &l);
    if (!r || offset < 0 || count < 0 ||
        static_cast<int64_t>(offset) + count > static_cast<int64_t>(r->data.size())) {
        return false;
    }
    if (count == 0) return true;  // nothing changes, nothing to write back
    std::memmove(r->data.data() + offset, source, static_cast<size_t>(count));
    r->attributes |= kPdbRecDirty;
    l->dirty = true;
    return true;
}

bool DmDeleteRecord(DmOpenRef ref, int32_t index) {
    Loaded *l = loadedOf(ref, true);
    if (!inRange(l, index)) return false;
    PdbRecord &r = l->db.records[static_cast<size_t>(index)];
    r.data.clear();
    r.hasData = false;
    r.attributes |= kPdbRecDelete | kPdbRecDirty;
    l->dirty = true;
    forgetHandles([](const HandleTarget &t, uint32_t v) { return t.key == v; },
                  l->keys[static_cast<size_t>(index)]);
    return true;
}

bool DmRemoveRecord(DmOpenRef ref, int32_t index) {
    Loaded *l = loadedOf(ref, true);
    if (!inRange(l, index)) return false;
    const auto at = static_cast<ptrdiff_t>(index);
    forgetHandles([](const HandleTarget &t, uint32_t v) { return t.key == v; }, l->keys[index]);
    l->db.records.erase(l->db.records.begin() + at);
    l->keys.erase(l->keys.begin() + at);
    l->dirty = true;
    return true;
}

uint8_t *MemHandleLock(MemHandle record) {
    PdbRecord *r = recordOf(record, false);
    if (!r) return nullptr;
    return r->data.empty() ? emptyRecord : r->data.data();
}

int32_t MemHandleSize(MemHandle record) {
    const PdbRecord *r = recordOf(record, false);
    return r ? static_cast<int32_t>(r->data.size()) : 0;
}

const char *dmLastCreateRequest() {
    return layer.lastCreateRequest;
}

void dmSetFirstExclusiveWay(DmExclusiveWay way) {
    firstExclusiveWay = way;
}

int dmLoadedDatabases() {
    return static_cast<int>(layer.loaded.size());
}
