// Builds the one-entry archive of a class-file target's input and starts a VM beside it.
#include "class_input.h"

#include <cstdlib>
#include <cstring>

#include "engine/vm.h"
#include "fuzz_support.h"
#include "loader/archive.h"

namespace {

void putU32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

}  // namespace

std::string startVmWithClass(const uint8_t *data, size_t size) {
    if (size < 1 || size < 1u + data[0]) return "";
    std::string name(reinterpret_cast<const char *>(data + 1), data[0]);
    if (name.empty() || name.find('\0') != std::string::npos) return "";
    const uint8_t *classBytes = data + 1 + data[0];
    size_t classSize = size - 1 - data[0];
    std::string entry = name + ".class";
    if (!startLibraryVm(16384, 200000)) return "";

    // "Tsk1", one entry, the offsets of the entry and of the end; the entry's name and bytes.
    size_t total = 16 + 2 + entry.size() + classSize;
    auto *archive = static_cast<uint8_t *>(std::malloc(total));
    if (!archive || numMemFiles >= kMaxMemFiles) {
        std::free(archive);
        return "";
    }
    std::memcpy(archive, "Tsk1", 4);
    putU32(archive + 4, 1);
    putU32(archive + 8, 16);
    putU32(archive + 12, static_cast<uint32_t>(total));
    archive[16] = static_cast<uint8_t>(entry.size() >> 8);
    archive[17] = static_cast<uint8_t>(entry.size());
    std::memcpy(archive + 18, entry.data(), entry.size());
    if (classSize) std::memcpy(archive + 18 + entry.size(), classBytes, classSize);
    MemFile &file = memFiles[numMemFiles++];
    file.isDatabase = 0;
    file.size = static_cast<int>(total);
    file.bytes = archive;  // released with the library by stopVm
    return name;
}
