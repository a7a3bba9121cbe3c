// Natives of mivo/io/File: straight POSIX calls with no buffering of their own. Failures show
// only in the results (0, -1 or null); no VM error is raised.
#include "natives/storage/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "memory/arrays.h"
#include "memory/heap.h"

namespace {

enum FileOpCode { kOpCreateDir = 1, kOpIsDir = 2, kOpDelete = 3, kOpRename = 4, kOpExists = 5 };

Var *fileSlots(Var *args) {
    return objectSlots(objectPtr(static_cast<ObjectRef>(args[0])));
}

// The hidden slot holds the descriptor plus one, so that the zero of a File whose constructor
// never reached FileCreate reads as closed rather than as descriptor 0.
int descriptor(const Var *slots) {
    return slots[kFileDescriptor] - 1;
}
void setDescriptor(Var *slots, int fd) {
    slots[kFileDescriptor] = fd + 1;
}

// Closes the File's descriptor, if any, and marks it closed.
void closeDescriptor(Var *slots) {
    if (descriptor(slots) != -1) close(descriptor(slots));
    setDescriptor(slots, -1);
}

Var FileOp(Var *args, int op) {
    char *path = _FileAllocStr(static_cast<ObjectRef>(fileSlots(args)[kFilePath]));
    if (!path) return 0;
    bool ok = false;
    struct stat info;
    switch (op) {
        case kOpCreateDir:
            ok = mkdir(path, 0777) == 0;  // as other programs make them: less the umask
            break;
        case kOpIsDir:
            ok = stat(path, &info) == 0 && S_ISDIR(info.st_mode);
            break;
        case kOpDelete:
            closeDescriptor(fileSlots(args));
            ok = std::remove(path) == 0;
            break;
        case kOpRename: {
            char *newPath = _FileAllocStr(static_cast<ObjectRef>(args[1]));
            if (newPath) {
                closeDescriptor(fileSlots(args));
                ok = std::rename(path, newPath) == 0;
                std::free(newPath);
            }
            break;
        }
        case kOpExists:
            ok = stat(path, &info) == 0;
            break;
        default:
            break;
    }
    std::free(path);
    return ok ? 1 : 0;
}

// Moves bytes between the open file and array[start .. start + count).
Var FileReadWriteBytes(Var *args, bool reading) {
    int fd = descriptor(fileSlots(args));
    if (fd == -1) return -1;
    ObjectRef arrayRef = static_cast<ObjectRef>(args[1]);
    int32_t start = args[2], count = args[3];
    if (arrayRef == 0 || start < 0 || count < 0) return -1;
    Var *array = objectPtr(arrayRef);
    if (array[0] != 0 || arrayTypeOf(array) != ARRAY_BYTE) return -1;
    if (static_cast<int64_t>(start) + count > arrayLengthOf(array)) return -1;
    uint8_t *bytes = arrayElements(array) + start;
    ssize_t moved = reading ? read(fd, bytes, static_cast<size_t>(count))
                            : write(fd, bytes, static_cast<size_t>(count));
    return static_cast<Var>(moved);
}

struct NameNode {
    NameNode *next;
    char *name;
};

void freeNames(NameNode *head) {
    while (head) {
        NameNode *next = head->next;
        std::free(head->name);
        std::free(head);
        head = next;
    }
}

}  // namespace

char *_FileAllocStr(ObjectRef string) {
    // The path field may hold anything that malformed code stored there.
    int32_t length = 0;
    const uint16_t *text = stringChars(string, &length);
    if (!text) return nullptr;
    char *path = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
    if (!path) return nullptr;
    for (int32_t i = 0; i < length; i++) {
        char c = static_cast<char>(text[i] & 0xFF);
        if (c == '\0') {
            std::free(path);
            return nullptr;
        }
        path[i] = c == '\\' ? '/' : c;
    }
    path[length] = '\0';
    return path;
}

int fileOpenFlags(int mode) {
    switch (mode) {
        case kFileWriteOnly:
            return O_WRONLY;
        case kFileReadWrite:
            return O_RDWR;
        case kFileCreate:
            return O_WRONLY | O_CREAT | O_TRUNC;
        default:
            return O_RDONLY;
    }
}

// Opens the path as the mode says; a failed open leaves the File closed, which the application
// sees through isOpen. Mode 0 only names the path.
Var FileCreate(Var *args) {
    Var *slots = fileSlots(args);
    int mode = slots[kFileMode];
    setDescriptor(slots, -1);
    if (mode == kFileDontOpen) return 0;
    char *path = _FileAllocStr(static_cast<ObjectRef>(slots[kFilePath]));
    if (!path) return 0;
    // A new file gets 0666 less the umask, as other programs' files do.
    int fd = open(path, fileOpenFlags(mode) | O_CLOEXEC, 0666);
    std::free(path);
    setDescriptor(fileSlots(args), fd);
    return 0;
}

Var FileIsOpen(Var *args) {
    return descriptor(fileSlots(args)) != -1 ? 1 : 0;
}

// The open file's size; 0 when closed or when fstat fails. Sizes past 2^31 - 1 read as 2^31 - 1.
Var FileGetLength(Var *args) {
    int fd = descriptor(fileSlots(args));
    if (fd == -1) return 0;
    struct stat info;
    if (fstat(fd, &info) != 0) return 0;
    return info.st_size > INT32_MAX ? INT32_MAX : static_cast<Var>(info.st_size);
}

Var FileCreateDir(Var *args) {
    return FileOp(args, kOpCreateDir);
}
Var FileIsDir(Var *args) {
    return FileOp(args, kOpIsDir);
}
Var FileDelete(Var *args) {
    return FileOp(args, kOpDelete);
}
Var FileRename(Var *args) {
    return FileOp(args, kOpRename);
}
Var FileExists(Var *args) {
    return FileOp(args, kOpExists);
}

// Moves to a byte offset from the start; a negative offset is refused.
Var FileSeek(Var *args) {
    int fd = descriptor(fileSlots(args));
    int32_t position = args[1];
    if (fd == -1 || position < 0) return 0;
    return lseek(fd, position, SEEK_SET) == position ? 1 : 0;
}

Var FileClose(Var *args) {
    closeDescriptor(fileSlots(args));
    return 1;
}

Var FileRead(Var *args) {
    return FileReadWriteBytes(args, true);
}
Var FileWrite(Var *args) {
    return FileReadWriteBytes(args, false);
}

// The names in the directory, "." and ".." left out, in the order readdir gives them; null when
// the path is not a readable directory.
Var FileListDir(Var *args) {
    char *path = _FileAllocStr(static_cast<ObjectRef>(fileSlots(args)[kFilePath]));
    if (!path) return 0;
    DIR *dir = opendir(path);
    std::free(path);
    if (!dir) return 0;

    // Newest name at the head; the array is filled from its end, which restores readdir order.
    NameNode *head = nullptr;
    int32_t count = 0;
    while (dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (count == INT32_MAX) break;
        NameNode *node = static_cast<NameNode *>(std::malloc(sizeof(NameNode)));
        char *copy = strdup(name);
        if (!node || !copy) {
            std::free(node);
            std::free(copy);
            break;
        }
        node->next = head;
        node->name = copy;
        head = node;
        count++;
    }
    closedir(dir);

    ObjectRef array = createArray(ARRAY_OBJECT, count);
    if (array == 0) {
        freeNames(head);
        return 0;
    }
    if (pushObject(array) != 0) {
        freeNames(head);
        return static_cast<Var>(array);
    }
    int32_t index = count;
    for (NameNode *node = head; node; node = node->next) {
        ObjectRef name = createStringFromUtf(node->name, static_cast<int>(std::strlen(node->name)));
        if (name == 0) break;  // out of object memory, already recorded
        // The array may have moved while the String was made.
        reinterpret_cast<ObjectRef *>(arrayElements(objectPtr(array)))[--index] = name;
    }
    popObject();
    freeNames(head);
    return static_cast<Var>(array);
}

void FileDestroy(ObjectRef file) {
    closeDescriptor(objectSlots(objectPtr(file)));
}
