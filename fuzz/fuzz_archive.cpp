// Fuzz target: a tesk archive in either form (plain, or wrapped as a database) entered as
// memMapFile enters it, then looked up by the names its directory holds and by a few fixed ones.
// Every entry found must lie inside the archive's block, whatever the directory says.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "loader/archive.h"

namespace {

uint32_t readBe(const uint8_t *p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++) v = (v << 8) | p[i];
    return v;
}

// The names the first directory slots point at, read without trusting any of them.
std::vector<std::string> directoryNames(const uint8_t *data, size_t size, bool database) {
    std::vector<std::string> names;
    const size_t first = database ? 78 : 8;
    const size_t step = database ? 8 : 4;
    for (size_t k = 0; k < 64 && first + step * k + 4 <= size; k++) {
        const uint32_t offset = readBe(data + first + step * k, 4);
        if (uint64_t{offset} + 2 > size) continue;
        const uint32_t length = readBe(data + offset, 2);
        if (uint64_t{offset} + 2 + length > size) continue;
        names.emplace_back(reinterpret_cast<const char *>(data + offset + 2), length);
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    isolateEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > INT_MAX) return 0;
    releaseMemFiles();
    // A block of exactly the file's size, so that any read past it is caught.
    auto *block = static_cast<uint8_t *>(std::malloc(size ? size : 1));
    if (size) std::memcpy(block, data, size);
    if (!mapArchiveBlock(block, static_cast<int>(size))) return 0;
    FUZZ_CHECK(numMemFiles == 1);

    std::vector<std::string> names = directoryNames(block, size, memFiles[0].isDatabase != 0);
    for (const char *fixed :
         {"", "mivo/lang/Object.class", "java/lang/String.class", "picture.bmp", "\xff\xff\xff"}) {
        names.emplace_back(fixed);
    }
    for (const std::string &name : names) {
        int length = -1;
        const uint8_t *content =
            loadFromMem(name.data(), static_cast<uint32_t>(name.size()), &length);
        if (!content) continue;
        FUZZ_CHECK(length >= 0);
        FUZZ_CHECK(content >= block && content + length <= block + size);
        // The name stands right before the content.
        FUZZ_CHECK(content - block >= static_cast<ptrdiff_t>(name.size() + 2));
        FUZZ_CHECK(std::memcmp(content - name.size(), name.data(), name.size()) == 0);
        unsigned sum = 0;
        for (int i = 0; i < length; i++) sum += content[i];
        asm volatile("" : : "r"(sum));
    }
    releaseMemFiles();
    return 0;
}
