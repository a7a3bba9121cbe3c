// Tesk archives mapped whole into memory and searched by binary search, loose class files along
// the class path, and the whole-file reader both use.
#include "loader/archive.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "state/errors.h"

MemFile memFiles[kMaxMemFiles];
int numMemFiles = 0;

namespace {
std::string memFileNames[kMaxMemFiles];
}

namespace {

constexpr int kMaxClassPaths = 20;
// A class name longer than this cannot be followed by ".class" and a zero byte in 128 bytes.
constexpr uint32_t kMaxClassNameLength = 121;
constexpr uint32_t kClassMagic = 0xCAFEBABE;

// Offsets of the fields both archive forms are read by.
constexpr uint64_t kPlainCountOffset = 4;
constexpr uint64_t kPlainDirectoryOffset = 8;
constexpr uint64_t kDatabaseTypeOffset = 60;
constexpr uint64_t kDatabaseCountOffset = 76;
constexpr uint64_t kDatabaseDirectoryOffset = 78;
constexpr uint64_t kDatabaseRecordSize = 8;

const char *classPaths[kMaxClassPaths];
int numClassPaths = -1;  // -1 until the first class that no archive holds
char *classPathCopy = nullptr;

// Blocks of loose class files. Class records point into them until VmFree; they are kept here so
// that releaseMemFiles can return them once no class record is left.
std::vector<uint8_t *> looseClassBlocks;

bool hasTypeAt(const uint8_t *bytes, int size, uint64_t offset) {
    return offset + 4 <= static_cast<uint64_t>(size) && std::memcmp(bytes + offset, "Tsk1", 4) == 0;
}

// Reads a big-endian word of the archive at `offset`; false when it lies outside the block.
bool readArchiveU32(const MemFile &file, uint64_t offset, uint32_t *out) {
    if (offset + 4 > static_cast<uint64_t>(file.size)) return false;
    *out = readU32(file.bytes + offset);
    return true;
}

uint32_t entryCount(const MemFile &file) {
    if (file.isDatabase) {
        if (kDatabaseCountOffset + 2 > static_cast<uint64_t>(file.size)) return 0;
        return readU16(file.bytes + kDatabaseCountOffset);
    }
    uint32_t n = 0;
    readArchiveU32(file, kPlainCountOffset, &n);
    return n;
}

uint64_t directorySlot(const MemFile &file, uint64_t index) {
    return file.isDatabase ? kDatabaseDirectoryOffset + kDatabaseRecordSize * index
                           : kPlainDirectoryOffset + 4 * index;
}

// The entry's name as a view into the block; false when the entry does not fit the block.
bool entryName(const MemFile &file, uint64_t index, uint32_t *entryOffset, UtfString *name) {
    uint32_t offset = 0;
    if (!readArchiveU32(file, directorySlot(file, index), &offset)) return false;
    if (uint64_t{offset} + 2 > static_cast<uint64_t>(file.size)) return false;
    uint32_t length = readU16(file.bytes + offset);
    if (uint64_t{offset} + 2 + length > static_cast<uint64_t>(file.size)) return false;
    *entryOffset = offset;
    *name = UtfString{reinterpret_cast<const char *>(file.bytes + offset + 2), length};
    return true;
}

// Compares the wanted name with an entry name as unsigned bytes; a prefix is the smaller.
int compareNames(const char *wanted, uint32_t wantedLength, UtfString entry) {
    uint32_t common = wantedLength < entry.length ? wantedLength : entry.length;
    int c = common == 0 ? 0 : std::memcmp(wanted, entry.bytes, common);
    if (c != 0) return c;
    if (wantedLength == entry.length) return 0;
    return wantedLength < entry.length ? -1 : 1;
}

// Content of `name` in one archive, or null when the archive does not hold it or the entry found
// (or the directory on the way to it) lies outside the block.
const uint8_t *findInArchive(const MemFile &file, const char *name, uint32_t nameLength,
                             int *sizeOut) {
    uint32_t n = entryCount(file);
    if (n == 0) return nullptr;
    uint64_t lo = 0;
    uint64_t hi = n;
    for (;;) {
        uint64_t mid = (lo + hi) / 2;
        uint32_t offset = 0;
        UtfString entry{};
        if (!entryName(file, mid, &offset, &entry)) return nullptr;
        int c = compareNames(name, nameLength, entry);
        if (c == 0) {
            uint64_t end = file.size;
            if (!file.isDatabase || mid + 1 < n) {
                uint32_t next = 0;
                if (!readArchiveU32(file, directorySlot(file, mid + 1), &next)) return nullptr;
                end = next;
            }
            uint64_t contentStart = uint64_t{offset} + 2 + entry.length;
            if (end < contentStart || end > static_cast<uint64_t>(file.size)) return nullptr;
            if (sizeOut) *sizeOut = static_cast<int>(end - contentStart);
            return file.bytes + contentStart;
        }
        if (mid == lo) return nullptr;
        if (c < 0) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
}

void buildClassPath() {
    classPaths[0] = ".";
    numClassPaths = 1;
    const char *value = std::getenv("CLASSPATH");
    if (!value) return;
    classPathCopy = strdup(value);
    if (!classPathCopy) return;
    // ';' is the separator of the original platform, ':' the one of this host.
    for (char *piece = std::strtok(classPathCopy, ";:"); piece && numClassPaths < kMaxClassPaths;
         piece = std::strtok(nullptr, ";:")) {
        classPaths[numClassPaths++] = piece;
    }
}

bool isRegularFile(FILE *file) {
    struct stat info;
    return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

uint8_t *readFileIntoMemory(char *path, int terminator, int *sizeOut) {
    for (char *p = path; *p; p++) {
        if (*p == '\\') *p = '/';
    }
    FILE *file = std::fopen(path, "rb");
    if (!file) return nullptr;
    // A directory opens too on this host, but holds no file to read.
    if (!isRegularFile(file) || std::fseek(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        return nullptr;
    }
    long length = std::ftell(file);
    int extra = terminator != 0 ? 1 : 0;
    if (length < 0 || length > INT_MAX - extra || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    if (sizeOut) *sizeOut = static_cast<int>(length) + extra;
    size_t blockSize = static_cast<size_t>(length) + extra;
    // An empty file still gets a block of its own, so that null always means failure.
    auto *block = static_cast<uint8_t *>(std::malloc(blockSize == 0 ? 1 : blockSize));
    if (!block) {
        VmQuickError(ERR_CantAllocateMemory);
        std::fclose(file);
        return nullptr;
    }
    if (std::fread(block, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
        std::free(block);
        std::fclose(file);
        return nullptr;
    }
    if (extra) block[length] = 0;
    std::fclose(file);
    return block;
}

uint8_t *memMapFile(const char *path) {
    if (numMemFiles >= kMaxMemFiles) return nullptr;
    std::string localPath(path);
    int size = 0;
    uint8_t *bytes = readFileIntoMemory(localPath.data(), 0, &size);
    if (!bytes) return nullptr;
    int index = numMemFiles;
    uint8_t *mapped = mapArchiveBlock(bytes, size);
    if (mapped) memFileNames[index] = path;
    return mapped;
}

uint8_t *mapArchiveBlock(uint8_t *bytes, int size) {
    bool database = hasTypeAt(bytes, size, kDatabaseTypeOffset);
    if (numMemFiles >= kMaxMemFiles || (!database && !hasTypeAt(bytes, size, 0))) {
        std::free(bytes);
        return nullptr;
    }
    memFileNames[numMemFiles] = "(in memory)";
    MemFile &file = memFiles[numMemFiles++];
    file.isDatabase = database ? 1 : 0;
    file.size = size;
    file.bytes = bytes;
    return bytes;
}

const char *memFileName(int index) {
    return index >= 0 && index < numMemFiles ? memFileNames[index].c_str() : "";
}

std::string describeClassSearch() {
    auto list = [](const std::vector<std::string> &items) {
        std::string text;
        for (size_t i = 0; i < items.size(); i++) {
            if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
            text += items[i];
        }
        return text;
    };
    std::vector<std::string> archives(memFileNames, memFileNames + numMemFiles);
    if (numClassPaths < 0) buildClassPath();
    std::vector<std::string> folders(classPaths, classPaths + numClassPaths);
    std::string text;
    if (!archives.empty()) {
        text =
            (archives.size() == 1 ? "the archive " : "the archives ") + list(archives) + ", then ";
    }
    return text + (folders.size() == 1 ? "the folder " : "the folders ") + list(folders);
}

const uint8_t *loadFromMem(const char *name, uint32_t nameLength, int *sizeOut) {
    for (int i = 0; i < numMemFiles; i++) {
        const uint8_t *content = findInArchive(memFiles[i], name, nameLength, sizeOut);
        if (content) return content;
    }
    return nullptr;
}

const uint8_t *nativeLoadClass(UtfString className, int *sizeOut) {
    if (className.length > kMaxClassNameLength) return nullptr;
    std::string fileName(className.bytes, className.length);
    fileName += ".class";
    const uint8_t *inArchive =
        loadFromMem(fileName.data(), static_cast<uint32_t>(fileName.size()), sizeOut);
    if (inArchive) return inArchive;

    if (numClassPaths < 0) buildClassPath();
    for (int i = 0; i < numClassPaths; i++) {
        std::string path(classPaths[i]);
        if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
        path += fileName;
        int size = 0;
        uint8_t *block = readFileIntoMemory(path.data(), 0, &size);
        if (!block) continue;
        if (size < 4 || readU32(block) != kClassMagic) {
            VmError(ERR_BadClass, nullptr, &className, nullptr);
            std::free(block);
            return nullptr;
        }
        looseClassBlocks.push_back(block);
        if (sizeOut) *sizeOut = size;
        return block;
    }
    return nullptr;
}

void releaseMemFiles() {
    for (int i = 0; i < numMemFiles; i++) {
        std::free(memFiles[i].bytes);
        memFiles[i] = MemFile{};
        memFileNames[i].clear();
    }
    numMemFiles = 0;
    for (uint8_t *block : looseClassBlocks) std::free(block);
    looseClassBlocks.clear();
    resetClassPath();
}

void resetClassPath() {
    std::free(classPathCopy);
    classPathCopy = nullptr;
    numClassPaths = -1;
}
