// The native table, built at compile time from the rows of every natives .def file and sorted
// by key, and getNativeMethod, which binds a native method to its host function by binary
// search when its class is loaded.
//
// A row is MIVO_NATIVE(Function, "class/Name", "method", "(descriptor)R"); adding a .def file
// or a row to one is all the table needs. Two rows with one key stop the build with an error
// that names both.
#include "loader/native_binding.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "loader/classes.h"

// The host function of every row.
#define MIVO_NATIVE(function, cls, method, descriptor) Var function(Var *args);
#include "native_rows.inc"
#undef MIVO_NATIVE

namespace {

constexpr NativeMethod makeRow(NativeFunc func, std::string_view cls, std::string_view method,
                               std::string_view descriptor) {
    return NativeMethod{nativeHash(cls.data(), cls.size(), method.data(), method.size(),
                                   descriptor.data(), descriptor.size()),
                        func, cls.data(), method.data(), descriptor.data()};
}

constexpr size_t kRowCount = 0
#define MIVO_NATIVE(function, cls, method, descriptor) +1
#include "native_rows.inc"
#undef MIVO_NATIVE
    ;

constexpr std::array<NativeMethod, kRowCount> kRows = [] {
    std::array<NativeMethod, kRowCount> rows{{
#define MIVO_NATIVE(function, cls, method, descriptor) makeRow(function, cls, method, descriptor),
#include "native_rows.inc"
#undef MIVO_NATIVE
    }};
    std::sort(rows.begin(), rows.end(),
              [](const NativeMethod &a, const NativeMethod &b) { return a.hash < b.hash; });
    return rows;
}();

// Index of the first row whose key equals its predecessor's, or kRowCount when keys strictly
// increase.
constexpr size_t firstDuplicateKey() {
    for (size_t i = 1; i < kRowCount; i++) {
        if (kRows[i].hash == kRows[i - 1].hash) return i;
    }
    return kRowCount;
}

// A row's names as a compile-time value, so that the compiler's message names the rows (only
// read while a duplicate key is reported, hence maybe unused).
struct RowName {
    char text[120];
};

[[maybe_unused]] constexpr RowName rowName(const NativeMethod &row) {
    RowName name{};
    size_t n = 0;
    for (const char *part : {row.className, ".", row.methodName, row.descriptor}) {
        for (size_t i = 0; part[i] != '\0' && n + 1 < sizeof name.text; i++)
            name.text[n++] = part[i];
    }
    return name;
}

// Never defined: naming it with two rows' names makes the compiler print them.
template <RowName First, RowName Second>
struct NativeRowsShareAKey;

template <size_t Index>
constexpr bool keysAreUnique() {
    if constexpr (Index < kRowCount) {
        return sizeof(NativeRowsShareAKey<rowName(kRows[Index - 1]), rowName(kRows[Index])>) == 0;
    }
    return true;
}
static_assert(keysAreUnique<firstDuplicateKey()>(),
              "two native rows share a key: change a method name or descriptor");

}  // namespace

// The sorted rows again as the table the header declares (a plain array needs a bound of at
// least 1, so an empty table keeps one unused row).
constexpr int kRowIndexBase = __COUNTER__ + 1;
extern const NativeMethod nativeMethods[kRowCount > 0 ? kRowCount : 1] = {
#define MIVO_NATIVE(function, cls, method, descriptor) kRows[__COUNTER__ - kRowIndexBase],
#include "native_rows.inc"
#undef MIVO_NATIVE
};
extern const size_t nativeMethodCount = kRowCount;

// Binary search over rows sorted by key: the first probe is the middle row, and the search
// ends when the probe reaches the lower bound. Also used by the table's tests with small tables.
const NativeMethod *findNativeRow(const NativeMethod *rows, size_t count, uint32_t hash) {
    if (count == 0) return nullptr;
    size_t lo = 0;
    size_t hi = count;
    size_t mid = count / 2;
    if (rows[mid].hash == hash) return &rows[mid];
    for (;;) {
        if (hash < rows[mid].hash) {
            hi = mid;
        } else {
            lo = mid;
        }
        mid = (lo + hi) / 2;
        if (rows[mid].hash == hash) return &rows[mid];
        if (mid == lo) return nullptr;
    }
}

NativeFunc getNativeMethod(VmClass *cls, const char *name, uint32_t nameLength,
                           const char *descriptor, uint32_t descriptorLength) {
    UtfString clsName = className(cls);
    uint32_t hash =
        nativeHash(clsName.bytes, clsName.length, name, nameLength, descriptor, descriptorLength);
    if (const NativeMethod *row = findNativeRow(kRows.data(), kRows.size(), hash)) return row->func;

    printf("** Native Method Missing:\n");
    printf("// ");
    for (uint32_t i = 0; i < clsName.length; i++) printf("%c", clsName.bytes[i]);
    printf("_");
    for (uint32_t i = 0; i < nameLength; i++) printf("%c", name[i]);
    printf("_");
    for (uint32_t i = 0; i < descriptorLength; i++) printf("%c", descriptor[i]);
    printf("\n");
    printf("{ %u, func },\n", static_cast<unsigned>(hash));
    return nullptr;
}
