// The class loader: turns class files into records in the class heap, links them to their
// superclasses and resolves class and field references through the constant table's cache.
// Class files are read in place; every offset taken from a file is checked against its block.
#include "loader/classes.h"

#include <cstdlib>
#include <cstring>

#include "loader/archive.h"
#include "loader/class_cursor.h"
#include "loader/methods.h"
#include "loader/native_binding.h"
#include "memory/arrays.h"
#include "memory/heap.h"

namespace {

ClassInitializerRunner classInitializerRunner = nullptr;
std::vector<ClassLoadStep> loadLog;
ClassPreparedHook classPreparedHook = nullptr;

const char *const kSpecialClasses[4] = {"java/", "mivo/lang/Object", "mivo/lang/String",
                                        "mivo/lang/StringBuffer"};

// The file name a requested class is read from: the three java/lang classes come from the
// library's mivo/lang files. Only the prefix, the length and one character are tested.
UtfString mapClassName(UtfString name) {
    if (name.length < 16 || std::memcmp(name.bytes, kSpecialClasses[0], 5) != 0) return name;
    if (name.length == 16 && name.bytes[15] == 't') return createUtfString(kSpecialClasses[1]);
    if (name.length == 16 && name.bytes[15] == 'g') return createUtfString(kSpecialClasses[2]);
    if (name.length == 22 && name.bytes[21] == 'r') return createUtfString(kSpecialClasses[3]);
    return name;
}

// The entry that keeps a resolution: the record's offset when it lies in the first 32 KiB of
// the class heap, else its place in the far table. 0 when the resolution cannot be kept: the
// owner is still loading (it may yet fail, and a failed class must not be reachable through a
// kept entry), or the far table is full.
uint16_t resolutionEntry(const void *record, const VmClass *owner) {
    if (owner->loaded != kLoaded) return 0;
    const uint32_t offset = classHeapOffset(record);
    if (offset < 0x8000u) return static_cast<uint16_t>(0x8000u | offset);
    if (farResolutionCount >= kFarResolutions) return 0;
    if (!farResolutions) {
        farResolutions = static_cast<uint32_t *>(std::calloc(kFarResolutions, sizeof(uint32_t)));
        if (!farResolutions) return 0;
    }
    const uint32_t index = farResolutionCount++;
    farResolutions[index] = offset;
    return static_cast<uint16_t>(0x8000u | ((index / 3) << 2) | (index % 3 + 1));
}

// Moves `c` past the constant-pool entry that starts at it; `i`, the entry's index, moves past
// the unused second index of a long or double.
void skipConstant(Cursor &c, uint32_t &i) {
    switch (c.base[c.pos]) {
        case CONSTANT_Utf8:
            c.pos++;
            c.skip(c.u16());
            break;
        case CONSTANT_Integer:
        case CONSTANT_Float:
        case CONSTANT_Fieldref:
        case CONSTANT_Methodref:
        case CONSTANT_InterfaceMethodref:
        case CONSTANT_NameAndType:
            c.skip(5);
            break;
        case CONSTANT_Long:
        case CONSTANT_Double:
            c.skip(9);
            i++;
            break;
        case CONSTANT_Class:
        case CONSTANT_String:
            c.skip(3);
            break;
        default:
            c.skip(1);
            break;
    }
}

void badClass(UtfString name) {
    VmError(ERR_BadClass, nullptr, &name, nullptr);
}

// Steps over the attributes at the cursor; for a static field's ConstantValue it fills
// `staticValue`, for a method's Code it sets `code`. Returns false on a malformed attribute.
bool readAttributes(VmClass *cls, Cursor &c, VmClassField *staticField, VmClassMethod *method) {
    uint16_t count = c.u16();
    for (uint16_t i = 0; i < count && c.ok; i++) {
        uint32_t start = c.pos;
        UtfString name = getUtfString(cls, c.u16());
        uint32_t length = c.u32();
        if (!c.need(length)) return false;
        if (staticField && utfEquals(name, "ConstantValue") && length == 2) {
            staticField->staticValue = constantToVar(cls, readU16(c.base + c.pos));
        } else if (method && utfEquals(name, "Code")) {
            // max_stack, max_locals, code_length and the code must lie inside the attribute.
            if (length < 8) return false;
            uint32_t codeLen = readU32(c.base + c.pos + 4);
            if (codeLen == 0 || codeLen > length - 8) return false;
            method->body.code = c.base + start;
        }
        c.pos += length;
    }
    return c.ok;
}

bool loadClassFieldChecked(VmClass *cls, VmClassField *field, Cursor &c) {
    if (!c.need(8)) return false;
    field->fieldInfo = c.base + c.pos;
    bool isStatic = (readU16(c.base + c.pos) & ACC_STATIC) != 0;
    field->isStatic = isStatic ? 1 : 0;
    if (!isStatic) {
        field->slot = cls->instanceSlotCount;
        cls->instanceSlotCount++;
    } else {
        field->staticValue = 0;
    }
    c.pos += 6;
    return readAttributes(cls, c, isStatic ? field : nullptr, nullptr);
}

bool loadClassMethodChecked(VmClass *cls, VmClassMethod *method, Cursor &c) {
    if (!c.need(8)) return false;
    method->methodInfo = c.base + c.pos;
    method->body.code = nullptr;
    method->checked = 0;
    method->argRules = 0;
    c.pos += 6;
    if (!readAttributes(cls, c, nullptr, method)) return false;
    UtfString name = methodName(cls, method);
    UtfString desc = methodDescriptor(cls, method);
    int params = countMethodParams(desc);
    uint16_t bits = static_cast<uint16_t>(params < 0 ? 0 : (params & 0x3FFF));
    if (desc.length > 0 && desc.bytes[desc.length - 1] != 'V') bits |= 0x4000;
    if (name.length > 2 && name.bytes[0] == '<' && name.bytes[1] == 'i') bits |= 0x8000;
    method->bits = bits;
    if (methodAccess(method) & ACC_NATIVE) {
        method->body.native =
            getNativeMethod(cls, name.bytes, name.length, desc.bytes, desc.length);
    }
    return true;
}

// Loads the class whose file is `fileName` and enters it under `requested`.
VmClass *loadClass(UtfString requested, UtfString fileName) {
    int size = 0;
    const uint8_t *bytes = nativeLoadClass(fileName, &size);
    if (!bytes) {
        VmError(ERR_CantFindClass, nullptr, &fileName, nullptr);
        return nullptr;
    }
    VmClass *cls = static_cast<VmClass *>(classHeapAlloc(sizeof(VmClass)));
    if (!cls) return nullptr;
    loadLog.push_back({std::string(requested.bytes, requested.length)});
    cls->classBytes = bytes;
    cls->classSize = static_cast<uint32_t>(size);
    cls->loaded = kLoading;

    Cursor c{bytes, static_cast<uint32_t>(size), 8, true};
    uint16_t constantCount = c.u16();
    if (!c.ok) {
        badClass(fileName);
        return nullptr;
    }
    if (constantCount != 0) {
        uint16_t *table = static_cast<uint16_t *>(classHeapAlloc(2u * constantCount));
        if (!table) return nullptr;
        uint8_t *tags = static_cast<uint8_t *>(classHeapAlloc(constantCount));
        if (!tags) return nullptr;
        cls->constantTags = tags;
        cls->constantTable = table;
        cls->constantCount = constantCount;
        for (uint32_t i = 1; i < constantCount; i++) {
            if (c.pos > 32767) {
                VmError(ERR_ClassTooLarge, nullptr, &fileName, nullptr);
                return nullptr;
            }
            if (!c.need(1)) break;
            table[i - 1] = static_cast<uint16_t>(c.pos);
            tags[i - 1] = bytes[c.pos];
            skipConstant(c, i);
        }
    }
    if (!c.need(6)) {
        badClass(fileName);
        return nullptr;
    }
    cls->classInfo = bytes + c.pos;
    uint16_t thisClass = readU16(bytes + c.pos + 2);
    uint16_t superClass = readU16(bytes + c.pos + 4);
    c.pos += 6;
    const uint8_t *thisEntry = constantPtr(cls, thisClass);
    if (thisEntry && thisEntry[0] == CONSTANT_Class) cls->nameIndex = readU16(thisEntry + 1);

    // From here on a request for this name finds the record, even while loading goes on.
    uint32_t bucket = classBucket(requested);
    cls->hashNext = classHashList[bucket];
    classHashList[bucket] = cls;

    auto fail = [cls]() -> VmClass * {
        cls->loaded = kFailed;
        return nullptr;
    };
    auto tooLarge = [cls, &fail]() -> VmClass * {
        UtfString name = className(cls);
        VmError(ERR_ClassTooLarge, nullptr, &name, nullptr);
        return fail();
    };

    if (superClass != 0) {
        VmClass *super = getClassByIndex(cls, superClass);
        if (!super) return fail();
        if (super->ancestorCount + 1 > 63) return tooLarge();
        uint16_t count = static_cast<uint16_t>(super->ancestorCount + 1);
        VmClass **ancestors = static_cast<VmClass **>(
            classHeapAlloc(static_cast<uint32_t>(sizeof(VmClass *)) * count));
        if (!ancestors) return fail();
        for (uint16_t i = 0; i + 1 < count; i++) ancestors[i] = super->ancestors[i];
        ancestors[count - 1] = super;
        cls->ancestors = ancestors;
        cls->ancestorCount = count;
        cls->instanceSlotCount = super->instanceSlotCount;
    }

    uint16_t interfaces = c.u16();
    c.skip(2u * interfaces);
    uint16_t fieldCount = c.u16();
    if (!c.ok) {
        badClass(fileName);
        return fail();
    }
    if (fieldCount != 0) {
        auto *fields =
            static_cast<VmClassField *>(classHeapAlloc(sizeof(VmClassField) * fieldCount));
        if (!fields) return fail();
        cls->fieldTable = fields;
        cls->fieldCount = fieldCount;
        for (uint16_t i = 0; i < fieldCount; i++) {
            uint16_t slotsBefore = cls->instanceSlotCount;
            if (!loadClassFieldChecked(cls, &fields[i], c)) {
                badClass(fileName);
                return fail();
            }
            // Objects are sized by the 16-bit slot count: it must not wrap past a field's slot.
            if (cls->instanceSlotCount < slotsBefore) return tooLarge();
        }
    }
    uint16_t methodCount = c.u16();
    if (!c.ok) {
        badClass(fileName);
        return fail();
    }
    if (methodCount != 0) {
        auto *methods =
            static_cast<VmClassMethod *>(classHeapAlloc(sizeof(VmClassMethod) * methodCount));
        if (!methods) return fail();
        for (uint16_t i = 0; i < methodCount; i++) {
            if (!loadClassMethodChecked(cls, &methods[i], c)) {
                badClass(fileName);
                return fail();
            }
        }
        // Published only once every record is filled in, so nothing reads a half-read method.
        cls->methodTable = methods;
        cls->methodCount = methodCount;
    }
    if (createVirtualMethodMap(cls) != 0) return fail();
    uint16_t slotsBeforeHook = cls->instanceSlotCount;
    setClassHooks(cls);
    if (cls->instanceSlotCount < slotsBeforeHook) return tooLarge();
    if (cls->ancestorCount > 0 && !cls->destroyHook) {
        cls->destroyHook = cls->ancestors[cls->ancestorCount - 1]->destroyHook;
    }
    cls->loaded = kLoaded;
    if (classPreparedHook) classPreparedHook(cls);
    VmClassMethod *clinit =
        getMethod(cls, createUtfString("<clinit>"), createUtfString("()V"), nullptr);
    if (clinit && classInitializerRunner) {
        classInitializerRunner(cls, clinit);
        loadLog.push_back({std::string()});
    }
    return cls;
}

}  // namespace

void setClassInitializerRunner(ClassInitializerRunner runner) {
    classInitializerRunner = runner;
}

ClassInitializerRunner classInitializerRunnerInUse() {
    return classInitializerRunner;
}

void setClassPreparedHook(ClassPreparedHook hook) {
    classPreparedHook = hook;
}

uint32_t classBucket(UtfString name) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < name.length; i++)
        sum += static_cast<uint32_t>(static_cast<int8_t>(name.bytes[i]));
    return (sum * 64u + name.length) % 63u;
}

void *classHeapAlloc(uint32_t bytes) {
    // Records hold 64-bit pointers on this host, so they start on 8-byte boundaries: sizes are
    // rounded up to 8 and the first record skips the reserved word to offset 8.
    uint32_t start = (classHeapUsed + 7u) & ~7u;
    uint32_t n = (bytes + 7u) & ~7u;
    if (n < bytes || start < classHeapUsed || start > classHeapSize || n > classHeapSize - start) {
        VmQuickError(ERR_OutOfClassMemory);
        return nullptr;
    }
    void *p = classHeap + start;
    classHeapUsed = start + n;
    return p;
}

const std::vector<ClassLoadStep> &classLoadLog() {
    return loadLog;
}

void clearClassLoadLog() {
    loadLog.clear();
}

uint32_t *farResolutions = nullptr;
uint32_t farResolutionCount = 0;

void clearFarResolutions() {
    std::free(farResolutions);
    farResolutions = nullptr;
    farResolutionCount = 0;
}

UtfString createUtfString(const char *text) {
    return UtfString{text, static_cast<uint32_t>(std::strlen(text))};
}

const uint8_t *constantPtr(VmClass *cls, uint16_t index) {
    if (index == 0 || index >= cls->constantCount || !cls->constantTable) return nullptr;
    uint16_t entry = cls->constantTable[index - 1];
    if (entry == 0 || (entry & 0x8000)) return nullptr;
    return cls->classBytes + entry;
}

const uint8_t *constantEntry(VmClass *cls, uint16_t index) {
    if (const uint8_t *p = constantPtr(cls, index)) return p;
    if (index == 0 || index >= cls->constantCount) return nullptr;
    // The entry keeps a resolution instead of the offset: walk the pool as the loader did.
    Cursor c{cls->classBytes, cls->classSize, 10, true};
    for (uint32_t i = 1; i < cls->constantCount; i++) {
        if (!c.need(1)) return nullptr;
        if (i == index) return cls->classBytes + c.pos;
        skipConstant(c, i);
    }
    return nullptr;
}

std::vector<uint32_t> constantOffsets(VmClass *cls) {
    std::vector<uint32_t> offsets(cls->constantCount, 0);
    Cursor c{cls->classBytes, cls->classSize, 10, true};
    for (uint32_t i = 1; i < cls->constantCount; i++) {
        if (!c.need(1)) break;
        offsets[i] = c.pos;
        skipConstant(c, i);
    }
    return offsets;
}

UtfString classRefName(VmClass *cls, uint16_t index) {
    const uint8_t *p = constantEntry(cls, index);
    if (!p || p[0] != CONSTANT_Class) return UtfString{"", 0};
    return getUtfString(cls, readU16(p + 1));
}

MemberRefNames memberRefNames(VmClass *cls, uint16_t index) {
    MemberRefNames names{{"", 0}, {"", 0}, {"", 0}};
    const uint8_t *p = constantEntry(cls, index);
    if (!p || p[0] < CONSTANT_Fieldref || p[0] > CONSTANT_InterfaceMethodref) return names;
    names.className = classRefName(cls, readU16(p + 1));
    const uint8_t *nat = constantEntry(cls, readU16(p + 3));
    if (nat && nat[0] == CONSTANT_NameAndType) {
        names.name = getUtfString(cls, readU16(nat + 1));
        names.descriptor = getUtfString(cls, readU16(nat + 3));
    }
    return names;
}

UtfString getUtfString(VmClass *cls, uint16_t index) {
    const uint8_t *p = constantPtr(cls, index);
    // The constant walk checked that every Utf8 constant lies inside the class file.
    if (!p || p[0] != CONSTANT_Utf8) return UtfString{"", 0};
    return UtfString{reinterpret_cast<const char *>(p + 3), readU16(p + 1)};
}

UtfString className(VmClass *cls) {
    return getUtfString(cls, cls->nameIndex);
}

UtfString methodName(VmClass *declaring, const VmClassMethod *m) {
    return getUtfString(declaring, readU16(m->methodInfo + 2));
}

UtfString methodDescriptor(VmClass *declaring, const VmClassMethod *m) {
    return getUtfString(declaring, readU16(m->methodInfo + 4));
}

VmClass *getClass(UtfString name) {
    for (VmClass *c = classHashList[classBucket(name)]; c; c = c->hashNext) {
        if (utfEquals(className(c), name)) return c->loaded == kFailed ? nullptr : c;
    }
    return loadClass(name, mapClassName(name));
}

VmClass *getClassByIndex(VmClass *cls, uint16_t index) {
    if (constantTag(cls, index) == CONSTANT_Class && (cls->constantTable[index - 1] & 0x8000)) {
        return classHeapRecord<VmClass>(resolvedOffset(cls->constantTable[index - 1]));
    }
    const uint8_t *p = constantPtr(cls, index);
    UtfString name{"", 0};
    if (p && p[0] == CONSTANT_Class) name = getUtfString(cls, readU16(p + 1));
    if (name.length > 1 && name.bytes[0] == '[') return nullptr;
    VmClass *target = getClass(name);
    if (!target) return nullptr;
    if (p) {
        if (uint16_t entry = resolutionEntry(target, target)) cls->constantTable[index - 1] = entry;
    }
    return target;
}

VmClassField *getField(VmClass *cls, UtfString name, UtfString descriptor) {
    for (uint16_t i = 0; i < cls->fieldCount; i++) {
        VmClassField *f = &cls->fieldTable[i];
        if (!f->fieldInfo) continue;
        if (utfEquals(getUtfString(cls, readU16(f->fieldInfo + 2)), name) &&
            utfEquals(getUtfString(cls, readU16(f->fieldInfo + 4)), descriptor)) {
            return f;
        }
    }
    VmError(ERR_CantFindField, cls, &name, &descriptor);
    return nullptr;
}

VmClassField *getFieldByIndex(VmClass *cls, uint16_t index) {
    if (constantTag(cls, index) == CONSTANT_Fieldref && (cls->constantTable[index - 1] & 0x8000)) {
        return classHeapRecord<VmClassField>(resolvedOffset(cls->constantTable[index - 1]));
    }
    const uint8_t *p = constantPtr(cls, index);
    uint16_t classIndex = 0, natIndex = 0;
    if (p && p[0] == CONSTANT_Fieldref) {
        classIndex = readU16(p + 1);
        natIndex = readU16(p + 3);
    }
    VmClass *owner = getClassByIndex(cls, classIndex);
    if (!owner) return nullptr;
    UtfString name{"", 0}, desc{"", 0};
    const uint8_t *nat = constantPtr(cls, natIndex);
    if (nat && nat[0] == CONSTANT_NameAndType) {
        name = getUtfString(cls, readU16(nat + 1));
        desc = getUtfString(cls, readU16(nat + 3));
    }
    VmClassField *field = getField(owner, name, desc);
    if (!field) return nullptr;
    if (p) {
        if (uint16_t entry = resolutionEntry(field, owner)) cls->constantTable[index - 1] = entry;
    }
    return field;
}

namespace {

// Interfaces of a class file may name each other in a cycle; a search deeper than any real
// interface hierarchy gives up instead of recursing without end.
constexpr int kMaxInterfaceDepth = 64;

// The interfaces `c` declares, read in place. A class still loading may not have had its list
// checked yet, so the list is taken only when it lies inside the file.
uint16_t interfaceCount(const VmClass *c) {
    uint32_t at = static_cast<uint32_t>(c->classInfo - c->classBytes) + 6;
    if (at > c->classSize || c->classSize - at < 2) return 0;
    uint16_t count = readU16(c->classBytes + at);
    return c->classSize - at - 2 < 2u * count ? 0 : count;
}

int implements(VmClass *source, VmClass *target, int depth) {
    if (depth > kMaxInterfaceDepth) return 0;
    for (int level = source->ancestorCount; level >= 0; level--) {
        VmClass *c = level == source->ancestorCount ? source : source->ancestors[level];
        uint16_t count = interfaceCount(c);
        for (uint16_t i = 0; i < count; i++) {
            VmClass *iface = getClassByIndex(c, readU16(c->classInfo + 8 + 2u * i));
            if (iface == target || (iface && iface != c && implements(iface, target, depth + 1)))
                return 1;
        }
    }
    return 0;
}

}  // namespace

int compatible(VmClass *source, VmClass *target) {
    if (!source || !target) return 0;
    if (classAccess(target) & ACC_INTERFACE) return implements(source, target, 0);
    if (source == target) return 1;
    for (uint16_t i = 0; i < source->ancestorCount; i++) {
        if (source->ancestors[i] == target) return 1;
    }
    return 0;
}

Var constantToVar(VmClass *cls, uint16_t index) {
    const uint8_t *p = constantPtr(cls, index);
    if (!p) return 0;
    switch (p[0]) {
        case CONSTANT_Integer:
        case CONSTANT_Float:
            return static_cast<Var>(readU32(p + 1));
        case CONSTANT_String: {
            UtfString text = getUtfString(cls, readU16(p + 1));
            return static_cast<Var>(createStringFromUtf(text.bytes, static_cast<int>(text.length)));
        }
        default:
            return 0;
    }
}
