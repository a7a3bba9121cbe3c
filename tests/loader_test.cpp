// Class loader tests on hand-assembled class files: the name mapping, buckets, constant and field
// tables, hook slots, class and field resolution with its cache, compatibility, initialiser
// order, the class heap's limits and damaged or half-loaded classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "archive_support.h"
#include "class_builder.h"
#include "engine/opcodes.h"
#include "vm_fixture.h"

namespace {

// Errors are provoked on purpose here; keep standard error quiet.
const bool quietErrors = (vmReportErrors = false, true);

using ClassFiles = std::vector<std::pair<std::string, std::string>>;  // class name, bytes

// Every test builds its own classes, so the class library and the String class are left out and
// nothing is loaded that the archive does not hold. The class heap size can be shrunk per test to
// drive the loader into its size limits.
VmOptions handMade(uint32_t classHeapBytes = 200000) {
    VmOptions o;
    o.withClassLibrary = false;
    o.loadStringClass = false;
    o.classHeapBytes = classHeapBytes;
    return o;
}

// The root class as the library stores it: named java/lang/Object, in the file the name mapping
// looks for.
std::pair<std::string, std::string> rootObject(bool withVirtualMethod = false) {
    // An empty superclass name makes this the class with no parent. The file is named
    // mivo/lang/Object while the class inside calls itself java/lang/Object, which is the pairing
    // the name-mapping tests rely on.
    ClassBuilder b("java/lang/Object", "");
    b.addMethod(ACC_PUBLIC, "<init>", "()V", 0, 1, {OP_return});
    if (withVirtualMethod) b.addMethod(ACC_PUBLIC, "m", "()V", 0, 1, {OP_return});
    return {"mivo/lang/Object", b.bytes()};
}

// Pairs a builder's own class name with its bytes, so the archive entry is named after the class
// it holds.
std::pair<std::string, std::string> file(const ClassBuilder &b) {
    return {b.name(), b.bytes()};
}

// Writes the classes as one archive, entries sorted by unsigned bytes, and returns its path.
std::string writeArchive(const TempDir &dir, const ClassFiles &classes,
                         const std::string &name = "classes.tsk") {
    // Sorting runs on the full entry names, after ".class" is appended, because the suffix can
    // reorder names. For example, "A" sorts before "A-", but "A-.class" sorts before "A.class"
    // because '-' is below '.'.
    ArchiveEntries entries;
    for (const auto &[cls, bytes] : classes) entries.emplace_back(cls + ".class", bytes);
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::string path = dir.file(name);
    writeFile(path, plainArchiveBytes(entries));
    return path;
}

// Built from the pointer and the length, so the result neither needs nor stops at a terminating
// zero byte.
std::string str(UtfString s) {
    return std::string(s.bytes, s.length);
}

// Gives a lookup key for getField, classBucket and the other calls that take a UtfString.
UtfString utf(const char *text) {
    return createUtfString(text);
}

// A static int field set by `value` through putstatic, for code that must show it ran.
std::vector<uint8_t> setStatic(uint16_t fieldRef, uint8_t value) {
    // bipush takes a signed byte, so only values 0 to 127 arrive unchanged. hi and lo split the
    // constant index into the two big-endian operand bytes of putstatic.
    return {OP_bipush, value, OP_putstatic, hi(fieldRef), lo(fieldRef)};
}

// The left operand is taken by value so it can be extended in place and returned. This lets
// setStatic be followed directly by more bytecode.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- Name mapping and the class table -------------------------------------------------------

TEST(ClassNameMapping, MappedNamesReadTheLibraryFiles) {
    struct Case {
        const char *requested;
        const char *fileName;
    };
    // Only the "java/" prefix, the length and one character decide; java/util/Target passes for
    // java/lang/Object.
    const Case cases[] = {
        {"java/lang/Object", "mivo/lang/Object"},
        {"java/lang/String", "mivo/lang/String"},
        {"java/lang/StringBuffer", "mivo/lang/StringBuffer"},
        {"java/util/Target", "mivo/lang/Object"},
        {"java/lang/Integer", "java/lang/Integer"},
    };
    // Each case writes the class under the file name from the table, while the class names itself
    // as requested. The load then succeeds only if the mapping opens that file.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested);
        TempDir dir;
        ClassBuilder b(c.requested, "");
        std::string path = writeArchive(dir, {{c.fileName, b.bytes()}});
        // The VM reads only the archive paths it is given, together with the options.
        TestVm vm({path}, handMade());
        VmClass *cls = vm.load(c.requested);
        ASSERT_NE(cls, nullptr) << vm.errorMessage();
        EXPECT_EQ(str(className(cls)), c.requested);
        // The record names itself as requested, so it is found again.
        uint32_t used = classHeapUsed;
        EXPECT_EQ(vm.load(c.requested), cls);
        // An unchanged class heap shows that the second load only found the record and allocated
        // nothing.
        EXPECT_EQ(classHeapUsed, used);
    }
}

// The detail names the file that was actually searched for, so a mapped request reports the mivo
// name. The frame fields stay empty because the load is not made from running Java code.
TEST(ClassNameMapping, MissingFileIsReportedUnderTheMappedName) {
    struct Case {
        const char *requested;
        const char *detail;
    };
    const Case cases[] = {
        {"java/lang/String", "mivo/lang/String"},
        {"java/lang/Integer", "java/lang/Integer"},  // not mapped: no mivo/lang/Integer lookup
        {"app/Missing", "app/Missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested);
        TempDir dir;
        // The archive holds mivo/lang/Integer, so the java/lang/Integer case can only fail if
        // Integer is not mapped.
        ClassBuilder integer("mivo/lang/Integer", "");
        std::string path = writeArchive(dir, {file(integer)});
        TestVm vm({path}, handMade());
        EXPECT_EQ(vm.load(c.requested), nullptr);
        EXPECT_STREQ(vm.errorMessage(), "can't find class");
        EXPECT_STREQ(vmStatus.detail, c.detail);
        EXPECT_STREQ(vmStatus.frameClass, "");
        EXPECT_STREQ(vmStatus.frameMethod, "");
    }
}

TEST(ClassNameMapping, FileNamingItselfOtherwiseIsLoadedAnewEachTime) {
    TempDir dir;
    // The class inside names itself mivo/lang/Object, so the record's name never equals the
    // requested java/lang/Object.
    ClassBuilder root("mivo/lang/Object", "");
    std::string path = writeArchive(dir, {file(root)});
    TestVm vm({path}, handMade());
    VmClass *first = vm.load("java/lang/Object");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(str(className(first)), "mivo/lang/Object");
    // Entered under the requested name's bucket, but never found by it.
    EXPECT_EQ(classHashList[classBucket(utf("java/lang/Object"))], first);
    // The bucket lookup misses again, so a second record is made and put at the front of the same
    // bucket, ahead of the first.
    VmClass *second = vm.load("java/lang/Object");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->hashNext, first);
    // Its own name finds nothing in its own bucket either: one more record, then that one.
    VmClass *own = vm.load("mivo/lang/Object");
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, first);
    EXPECT_NE(own, second);
    // The record for own carries the name it was requested by, so this lookup finds it and makes
    // no new one.
    EXPECT_EQ(vm.load("mivo/lang/Object"), own);
}

TEST(ClassTable, BucketsFollowTheSignedByteSum) {
    EXPECT_EQ(classBucket(utf("A")), 3u);  // (65 * 64 + 1) mod 63
    // "Ab": 65 + 98 = 163, and 163 * 64 + 2 = 10434, which is 39 mod 63.
    EXPECT_EQ(classBucket(utf("Ab")), 39u);
    EXPECT_EQ(classBucket(utf("Zd")), 3u);  // (190 * 64 + 2) mod 63
    // Bytes above 127 count as negative; the sum is then taken as unsigned 32 bits.
    EXPECT_EQ(classBucket(utf("caf\xe9")), 27u);
    // With no bytes, both the sum and the length are zero, so the bucket is 0.
    EXPECT_EQ(classBucket(UtfString{"", 0}), 0u);
}

TEST(ClassTable, NewRecordGoesToTheFrontOfItsBucket) {
    TempDir dir;
    // "A" and "Zd" share bucket 3 while "Ab" sits alone in 39, as the previous test computed. The
    // superclass name is empty, so no root class is needed in the archive.
    ClassBuilder a("A", ""), ab("Ab", ""), zd("Zd", "");
    std::string path = writeArchive(dir, {file(a), file(ab), file(zd)});
    TestVm vm({path}, handMade());
    VmClass *ca = vm.load("A");
    VmClass *cab = vm.load("Ab");
    VmClass *czd = vm.load("Zd");
    ASSERT_TRUE(ca && cab && czd);
    EXPECT_EQ(classHashList[39], cab);
    EXPECT_EQ(classHashList[3], czd);
    // Zd was loaded after A, so it heads bucket 3 and links to A. The final load of A has to step
    // past Zd to find it.
    EXPECT_EQ(czd->hashNext, ca);
    EXPECT_EQ(ca->hashNext, nullptr);
    EXPECT_EQ(vm.load("A"), ca);
}

// ---- Constant and field tables --------------------------------------------------------------

TEST(ConstantTable, LongTakesTwoIndexesAndLeavesTheSecondZero) {
    TempDir dir;
    ClassBuilder b("K");  // 1 "K", 2 Class K, 3 "java/lang/Object", 4 Class Object
    // A Long takes two indexes, so it returns 5 and also uses 6, and the next constant gets 7.
    ASSERT_EQ(b.longConstant(0x1122334455667788LL), 5);
    ASSERT_EQ(b.integer(-7), 7);
    ASSERT_EQ(b.floating(2.5f), 8);
    std::string path = writeArchive(dir, {rootObject(), file(b)});
    TestVm vm({path}, handMade());
    VmClass *k = vm.load("K");
    ASSERT_NE(k, nullptr) << vm.errorMessage();
    // The count is one more than the last index, 8. Entry i - 1 of constantTable holds the offset
    // in classBytes of constant i's tag byte.
    EXPECT_EQ(k->constantCount, 9);
    EXPECT_EQ(k->classBytes[k->constantTable[4]], CONSTANT_Long);
    EXPECT_EQ(k->constantTable[5], 0);  // index 6 belongs to the Long
    EXPECT_EQ(k->classBytes[k->constantTable[6]], CONSTANT_Integer);
    // The Integer follows the Long's 9 bytes, which are its tag and eight value bytes.
    EXPECT_EQ(k->constantTable[6], k->constantTable[4] + 9);
    EXPECT_EQ(constantToVar(k, 7), -7);
    EXPECT_EQ(constantToVar(k, 8), floatToVar(2.5f));
    // Both halves of the Long give 0: the first because long values are not read, the second
    // because its table entry is 0.
    EXPECT_EQ(constantToVar(k, 5), 0);  // long values are not supported
    EXPECT_EQ(constantToVar(k, 6), 0);
    // The name index leads through this_class to the class's own name.
    EXPECT_EQ(k->nameIndex, 1);
}

TEST(FieldTable, InitialValuesAndSlots) {
    TempDir dir;
    ClassBuilder b("F");
    // A static field with a ConstantValue takes that value when the class loads.
    b.addField(ACC_STATIC, "five", "I", b.integer(5));
    // The long constant is not read, so this static starts at 0.
    b.addField(ACC_STATIC, "big", "J", b.longConstant(5));
    b.addField(0, "a", "I", b.integer(5));  // ConstantValue on an instance field is ignored
    b.addField(ACC_STATIC, "half", "F", b.floating(0.5f));
    b.addField(0, "wide", "J");  // every instance field takes one slot
    b.addField(ACC_STATIC, "plain", "I");
    b.addField(0, "c", "I");
    std::string path = writeArchive(dir, {rootObject(), file(b)});
    TestVm vm({path}, handMade());
    VmClass *f = vm.load("F");
    ASSERT_NE(f, nullptr) << vm.errorMessage();
    EXPECT_EQ(vm.staticVar("F", "five"), 5);
    EXPECT_EQ(vm.staticVar("F", "big", "J"), 0);
    EXPECT_EQ(vm.staticVar("F", "half", "F"), floatToVar(0.5f));
    EXPECT_EQ(vm.staticVar("F", "plain"), 0);
    // Instance slots are numbered in declaration order and skip static fields, so a, wide and c
    // get 0, 1 and 2.
    EXPECT_EQ(getField(f, utf("a"), utf("I"))->slot, 0u);
    EXPECT_EQ(getField(f, utf("wide"), utf("J"))->slot, 1u);
    EXPECT_EQ(getField(f, utf("c"), utf("I"))->slot, 2u);
    EXPECT_EQ(f->instanceSlotCount, 3);
    // A fresh object's slots all start at zero, whatever initial value the class file gives.
    ObjectRef obj = createObject(f);
    ASSERT_NE(obj, 0u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(objectSlots(objectPtr(obj))[i], 0);
    EXPECT_EQ(vmStatus.errorCode, 0);
}

TEST(FieldTable, ClassWithoutFieldsOrMethodsStillGetsAMap) {
    TempDir dir;
    ClassBuilder empty("Empty");
    ClassBuilder bareRoot("Bare", "");
    // The root here has a public method m, which Empty inherits without declaring anything. Bare
    // has no superclass at all.
    std::string path = writeArchive(dir, {rootObject(true), file(empty), file(bareRoot)});
    TestVm vm({path}, handMade());
    VmClass *e = vm.load("Empty");
    ASSERT_NE(e, nullptr) << vm.errorMessage();
    EXPECT_EQ(e->fieldCount, 0);
    EXPECT_EQ(e->fieldTable, nullptr);
    EXPECT_EQ(e->methodCount, 0);
    EXPECT_EQ(e->methodTable, nullptr);
    // The one ancestor is the root. Its virtual method m takes slot 0 of Empty's method map, even
    // though Empty's own method table is null.
    EXPECT_EQ(e->ancestorCount, 1);
    EXPECT_EQ(e->methodMap.slotCount, 1);  // the root's m
    ASSERT_NE(e->methodMap.mapSlots, nullptr);
    EXPECT_EQ(getMethodMapNum(e, utf("m"), utf("()V"), SCOPE_ALL), 0);
    EXPECT_EQ(e->loaded, 1);
    VmClass *bare = vm.load("Bare");
    ASSERT_NE(bare, nullptr);
    // With no superclass there is nothing to inherit, so Bare has no ancestor list and no method
    // map. The load is still marked complete.
    EXPECT_EQ(bare->ancestors, nullptr);
    EXPECT_EQ(bare->ancestorCount, 0);
    EXPECT_EQ(bare->methodMap.mapSlots, nullptr);
    EXPECT_EQ(bare->methodMap.slotCount, 0);
    EXPECT_EQ(bare->loaded, 1);
    EXPECT_EQ(vmStatus.errorCode, 0);
}

TEST(FieldTable, HookedClassNumbersItsSubclassFieldsAfterTheHiddenSlots) {
    TempDir dir;
    ClassBuilder image("mivo/fx/Image");
    image.addField(0, "width", "I");
    image.addField(ACC_STATIC, "count", "I");
    image.addField(0, "height", "I");
    image.addField(0, "pixels", "[B");
    ClassBuilder photo("app/Photo", "mivo/fx/Image");
    photo.addField(0, "title", "Ljava/lang/String;");
    photo.addField(0, "rating", "I");
    std::string path = writeArchive(dir, {rootObject(), file(image), file(photo)});
    TestVm vm({path}, handMade());
    VmClass *p = vm.load("app/Photo");
    ASSERT_NE(p, nullptr) << vm.errorMessage();
    VmClass *img = vm.load("mivo/fx/Image");
    // Only width, height and pixels are instance fields, because count is static. The two hidden
    // slots sit ahead of any subclass field.
    EXPECT_EQ(img->instanceSlotCount, 5);  // 3 fields + 2 hidden slots
    // title and rating follow the five inherited slots, at 5 and 6.
    EXPECT_EQ(getField(p, utf("title"), utf("Ljava/lang/String;"))->slot, 5u);
    EXPECT_EQ(getField(p, utf("rating"), utf("I"))->slot, 6u);
    EXPECT_EQ(p->instanceSlotCount, 7);
    // The subclass takes the hook class's destroy hook as its own.
    EXPECT_EQ(p->destroyHook, img->destroyHook);
}

TEST(FieldTable, InstanceSlotsThatNoLongerFitSixteenBitsAreRefused) {
    // Regression: the slot count wrapped, so objects were made smaller than their fields.
    TempDir dir;
    ClassBuilder wide("Wide");
    // 40000 slots still fit the 16-bit count, whose limit is 65535.
    for (int i = 0; i < 40000; i++) wide.addField(0, "f", "I");
    ClassBuilder wider("Wider", "Wide");
    // Wider would need 40000 + 30000 = 70000 slots, which is past 65535, so its load must be
    // refused.
    for (int i = 0; i < 30000; i++) wider.addField(0, "g", "I");
    std::string path = writeArchive(dir, {rootObject(), file(wide), file(wider)});
    // The larger heap leaves room for all 70000 field records, so the refusal comes from the slot
    // count and not from heap space.
    TestVm vm({path}, handMade(4000000));
    VmClass *w = vm.load("Wide");
    ASSERT_NE(w, nullptr) << vm.errorMessage();
    EXPECT_EQ(w->instanceSlotCount, 40000);
    EXPECT_EQ(vm.load("Wider"), nullptr);
    EXPECT_STREQ(vm.errorMessage(), "class too large");
}

// ---- Resolution and its cache ---------------------------------------------------------------

struct ResolutionClasses {
    TempDir dir;
    std::string path;
    // These are constant indexes in User's pool that point at Base, Sub and Far. Sub itself
    // declares no field, which the subclass fieldref case needs.
    uint16_t baseClass, baseField, subField, farClass, farField;
    ResolutionClasses() {
        ClassBuilder base("Base");
        base.addField(ACC_STATIC, "x", "I", base.integer(7));
        base.addField(0, "y", "I");
        ClassBuilder sub("Sub", "Base");
        ClassBuilder user("User");
        baseClass = user.classRef("Base");
        baseField = user.fieldRef("Base", "x", "I");
        subField = user.fieldRef("Sub", "x", "I");
        farClass = user.classRef("Far");
        farField = user.fieldRef("Far", "s", "I");
        // Pushes Far beyond the first 32768 bytes of the class heap.
        ClassBuilder filler("Filler");
        for (int i = 0; i < 2100; i++) filler.addField(ACC_STATIC, "f", "I");
        ClassBuilder far("Far");
        far.addField(ACC_STATIC, "s", "I", far.integer(11));
        // The TempDir is a member, so the archive lasts as long as the fixture object.
        path = writeArchive(
            dir, {rootObject(), file(base), file(sub), file(user), file(filler), file(far)});
    }
};

TEST(Resolution, ClassAndFieldReferencesAreCachedInTheConstantTable) {
    ResolutionClasses classes;
    TestVm vm({classes.path}, handMade());
    VmClass *user = vm.load("User");
    ASSERT_NE(user, nullptr) << vm.errorMessage();
    uint16_t &classEntry = user->constantTable[classes.baseClass - 1];
    uint16_t &fieldEntry = user->constantTable[classes.baseField - 1];
    // A clear high bit marks an entry that still holds the byte offset of its constant rather than
    // a resolution.
    EXPECT_EQ(classEntry & 0x8000, 0);
    EXPECT_EQ(fieldEntry & 0x8000, 0);

    VmClass *base = getClassByIndex(user, classes.baseClass);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base, vm.load("Base"));
    // After resolution the entry holds the high bit plus the record's class heap offset. Base lies
    // early in the heap, so the offset fits in 15 bits.
    EXPECT_EQ(classEntry, 0x8000 | classHeapOffset(base));
    EXPECT_EQ(getClassByIndex(user, classes.baseClass), base);

    VmClassField *x = getFieldByIndex(user, classes.baseField);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->staticValue, 7);
    EXPECT_EQ(x, getField(base, utf("x"), utf("I")));
    EXPECT_EQ(fieldEntry, 0x8000 | classHeapOffset(x));
    // The second call is answered from the cached entry and returns the same record.
    EXPECT_EQ(getFieldByIndex(user, classes.baseField), x);
    EXPECT_EQ(vmStatus.errorCode, 0);
}

TEST(Resolution, RecordsBeyondFifteenBitsAreKeptInTheFarTable) {
    ResolutionClasses classes;
    TestVm vm({classes.path}, handMade());
    VmClass *user = vm.load("User");
    ASSERT_NE(user, nullptr);
    // Filler has to be loaded before Far is resolved, so that Far's records land at offsets of
    // 0x8000 or more.
    ASSERT_NE(vm.load("Filler"), nullptr) << vm.errorMessage();
    VmClass *far = getClassByIndex(user, classes.farClass);
    ASSERT_NE(far, nullptr) << vm.errorMessage();
    ASSERT_GE(classHeapOffset(far), 0x8000u);
    VmClassField *s = getFieldByIndex(user, classes.farField);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->staticValue, 11);
    // Both entries now keep their resolution, each in a slot of its own of the far table.
    const uint16_t classEntry = user->constantTable[classes.farClass - 1];
    const uint16_t fieldEntry = user->constantTable[classes.farField - 1];
    ASSERT_NE(classEntry & 0x8000, 0);
    ASSERT_NE(fieldEntry & 0x8000, 0);
    EXPECT_NE(classEntry & 3, 0);
    EXPECT_NE(fieldEntry, classEntry);
    // The offset does not fit beside the flag bit, so resolvedOffset is how the stored entry is
    // turned back into the record's offset.
    EXPECT_EQ(resolvedOffset(classEntry), classHeapOffset(far));
    EXPECT_EQ(resolvedOffset(fieldEntry), classHeapOffset(s));
    EXPECT_EQ(getClassByIndex(user, classes.farClass), far);
    EXPECT_EQ(getFieldByIndex(user, classes.farField), s);
    EXPECT_EQ(vmStatus.errorCode, 0);
}

TEST(Resolution, FieldrefNamingASubclassOfTheDeclaringClassFails) {
    ResolutionClasses classes;
    TestVm vm({classes.path}, handMade());
    VmClass *user = vm.load("User");
    ASSERT_NE(user, nullptr);
    uint16_t entry = user->constantTable[classes.subField - 1];
    // x is declared in Base and the lookup does not climb to superclasses, so a Fieldref that
    // names Sub fails.
    EXPECT_EQ(getFieldByIndex(user, classes.subField), nullptr);
    EXPECT_STREQ(vm.errorMessage(), "can't find field");
    EXPECT_STREQ(vmStatus.subjectClass, "Sub");
    // The detail is the field name followed by its descriptor, "x" then "I".
    EXPECT_STREQ(vmStatus.detail, "xI");
    // The entry is left untouched, so the failure is not cached and a later call will try again.
    EXPECT_EQ(user->constantTable[classes.subField - 1], entry);
}

TEST(Resolution, GetFieldSearchesOnlyTheNamedClassByNameAndDescriptor) {
    ResolutionClasses classes;
    TestVm vm({classes.path}, handMade());
    VmClass *base = vm.load("Base");
    ASSERT_NE(base, nullptr);
    struct Case {
        const char *name, *descriptor;
        bool found;
    };
    // Both name and descriptor must match byte for byte: no prefix match, no case folding, and an
    // empty key matches nothing.
    const Case cases[] = {{"x", "I", true},   {"y", "I", true}, {"x", "F", false},
                          {"xx", "I", false}, {"", "I", false}, {"x", "", false},
                          {"y", "II", false}, {"Y", "I", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.descriptor);
        EXPECT_EQ(getField(base, utf(c.name), utf(c.descriptor)) != nullptr, c.found);
    }
    // Sub has no fields of its own, and Base's x is not found through it.
    EXPECT_EQ(getField(vm.load("Sub"), utf("x"), utf("I")), nullptr);
}

TEST(Resolution, GetUtfStringGivesTheEmptyStringForNonUtf8Indexes) {
    ResolutionClasses classes;
    TestVm vm({classes.path}, handMade());
    VmClass *user = vm.load("User");
    ASSERT_NE(user, nullptr);
    // The indexes cover 0, a Class entry, a Fieldref, one past the last constant and the largest
    // index. Each gives an empty string whose bytes pointer is not null, so callers can read it
    // without a check.
    for (uint16_t index :
         {uint16_t{0}, uint16_t{2}, classes.baseField, user->constantCount, uint16_t{0xFFFF}}) {
        UtfString s = getUtfString(user, index);
        EXPECT_EQ(s.length, 0u) << index;
        ASSERT_NE(s.bytes, nullptr);
    }
    // Constant 1 is the class's own name, the Utf8 that this_class points at.
    EXPECT_EQ(str(getUtfString(user, 1)), "User");
    UtfString made = createUtfString("onStart");
    EXPECT_EQ(made.length, 7u);
}

TEST(Resolution, ArrayClassNamesHaveNoRecord) {
    TempDir dir;
    ClassBuilder b("Arr");
    uint16_t ints = b.classRef("[I");
    uint16_t strings = b.classRef("[Ljava/lang/String;");
    std::string path = writeArchive(dir, {rootObject(), file(b)});
    TestVm vm({path}, handMade());
    VmClass *arr = vm.load("Arr");
    ASSERT_NE(arr, nullptr);
    // Names that start with '[' give null without recording an error, as the errorCode check
    // shows.
    EXPECT_EQ(getClassByIndex(arr, ints), nullptr);
    EXPECT_EQ(getClassByIndex(arr, strings), nullptr);
    EXPECT_EQ(vmStatus.errorCode, 0);
}

// ---- Compatibility --------------------------------------------------------------------------

TEST(Compatible, ClassesAndInterfaces) {
    TempDir dir;
    ClassBuilder i("I", "java/lang/Object", ACC_PUBLIC | ACC_INTERFACE | ACC_ABSTRACT);
    ClassBuilder j("J", "java/lang/Object", ACC_PUBLIC | ACC_INTERFACE | ACC_ABSTRACT);
    // The hierarchy is J extends I, C implements J, D extends C and E extends D. K is unrelated to
    // all of them.
    j.addInterface("I");
    ClassBuilder k("K", "java/lang/Object", ACC_PUBLIC | ACC_INTERFACE | ACC_ABSTRACT);
    ClassBuilder c("C");
    c.addInterface("J");
    ClassBuilder d("D", "C");
    ClassBuilder e("E", "D");
    std::string path =
        writeArchive(dir, {rootObject(), file(i), file(j), file(k), file(c), file(d), file(e)});
    TestVm vm({path}, handMade());
    struct Case {
        const char *source, *target;
        int expected;
    };
    const Case cases[] = {
        {"D", "D", 1},
        {"D", "C", 1},
        {"E", "C", 1},
        {"C", "D", 0},
        {"E", "java/lang/Object", 1},
        {"java/lang/Object", "C", 0},
        {"D", "J", 1},
        {"D", "I", 1},
        {"E", "I", 1},
        {"C", "I", 1},
        {"J", "I", 1},
        {"D", "K", 0},
        {"C", "K", 0},
        {"I", "I", 0},  // the source itself is not compared with an interface target
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(std::string(cs.source) + " as " + cs.target);
        VmClass *source = vm.load(cs.source);
        VmClass *target = vm.load(cs.target);
        ASSERT_TRUE(source && target) << vm.errorMessage();
        // The results are checked against exact integers, 1 for compatible and 0 for not.
        EXPECT_EQ(compatible(source, target), cs.expected);
    }
    // A null on either side gives 0 and sets no error.
    EXPECT_EQ(compatible(nullptr, vm.load("C")), 0);
    EXPECT_EQ(compatible(vm.load("C"), nullptr), 0);
    EXPECT_EQ(vmStatus.errorCode, 0);
}

TEST(Compatible, CyclicInterfacesEndTheSearch) {
    // Regression: interfaces that extend each other recursed until the host stack overflowed.
    TempDir dir;
    ClassBuilder i1("I1", "java/lang/Object", ACC_PUBLIC | ACC_INTERFACE | ACC_ABSTRACT);
    // I1 and I2 extend each other, so a walk of superinterfaces that keeps no record of where it
    // has been would never end.
    i1.addInterface("I2");
    ClassBuilder i2("I2", "java/lang/Object", ACC_PUBLIC | ACC_INTERFACE | ACC_ABSTRACT);
    i2.addInterface("I1");
    ClassBuilder other("Other", "java/lang/Object", ACC_PUBLIC | ACC_INTERFACE | ACC_ABSTRACT);
    ClassBuilder x("X");
    x.addInterface("I1");
    std::string path = writeArchive(dir, {rootObject(), file(i1), file(i2), file(other), file(x)});
    TestVm vm({path}, handMade());
    VmClass *cx = vm.load("X");
    ASSERT_NE(cx, nullptr);
    EXPECT_EQ(compatible(cx, vm.load("I2")), 1);
    // Other lies nowhere in the cycle, so this search has to visit the cycle fully and then stop
    // with 0.
    EXPECT_EQ(compatible(cx, vm.load("Other")), 0);
}

// ---- Static initialisers --------------------------------------------------------------------

TEST(StaticInitialiser, SuperclassFirstThenTheClassItselfOnce) {
    TempDir dir;
    // Base.<clinit>: Base.step += 1; Base.baseAt = Base.step.
    ClassBuilder base("Base");
    base.addField(ACC_STATIC, "step", "I");
    base.addField(ACC_STATIC, "baseAt", "I");
    uint16_t step = base.fieldRef("Base", "step", "I");
    uint16_t baseAt = base.fieldRef("Base", "baseAt", "I");
    base.addMethod(ACC_STATIC, "<clinit>", "()V", 2, 0,
                   {OP_getstatic, hi(step), lo(step), OP_iconst_1, OP_iadd, OP_dup, OP_putstatic,
                    hi(step), lo(step), OP_putstatic, hi(baseAt), lo(baseAt), OP_return});
    // Sub.<clinit>: Base.step += 1; Sub.subAt = Base.step; Sub.seenK = Sub.k.
    ClassBuilder sub("Sub", "Base");
    sub.addField(ACC_STATIC, "k", "I", sub.integer(42));
    sub.addField(ACC_STATIC, "subAt", "I");
    sub.addField(ACC_STATIC, "seenK", "I");
    uint16_t sstep = sub.fieldRef("Base", "step", "I");
    uint16_t subAt = sub.fieldRef("Sub", "subAt", "I");
    uint16_t k = sub.fieldRef("Sub", "k", "I");
    uint16_t seenK = sub.fieldRef("Sub", "seenK", "I");
    sub.addMethod(ACC_STATIC, "<clinit>", "()V", 2, 0,
                  {OP_getstatic, hi(sstep), lo(sstep), OP_iconst_1, OP_iadd, OP_dup, OP_putstatic,
                   hi(sstep), lo(sstep), OP_putstatic, hi(subAt), lo(subAt), OP_getstatic, hi(k),
                   lo(k), OP_putstatic, hi(seenK), lo(seenK), OP_return});
    std::string path = writeArchive(dir, {rootObject(), file(base), file(sub)});
    TestVm vm({path}, handMade());
    // Loading Sub runs Base's initialiser first. Base sets step to 1 and baseAt to 1, then Sub
    // sets step to 2 and subAt to 2.
    ASSERT_NE(vm.load("Sub"), nullptr) << vm.errorMessage();
    EXPECT_EQ(vm.staticVar("Base", "baseAt"), 1);
    EXPECT_EQ(vm.staticVar("Sub", "subAt"), 2);
    // seenK is 42, so Sub's ConstantValue was in place before Sub's initialiser ran.
    EXPECT_EQ(vm.staticVar("Sub", "seenK"), 42);
    ASSERT_NE(vm.load("Sub"), nullptr);
    ASSERT_NE(vm.load("Base"), nullptr);
    // Loading Sub and Base again runs neither initialiser a second time, so step stays at 2.
    EXPECT_EQ(vm.staticVar("Base", "step"), 2);
    EXPECT_EQ(vmStatus.errorCode, 0);
}

TEST(StaticInitialiser, SuperclassInitialiserRunsBeforeTheSubclassFieldsAreRead) {
    TempDir dir;
    // Base.<clinit> reads Sub.k while Sub, which is being loaded, has read no field yet.
    ClassBuilder base("Base");
    base.addField(ACC_STATIC, "reached", "I");
    uint16_t reached = base.fieldRef("Base", "reached", "I");
    uint16_t k = base.fieldRef("Sub", "k", "I");
    base.addMethod(ACC_STATIC, "<clinit>", "()V", 1, 0,
                   setStatic(reached, 1) +
                       std::vector<uint8_t>{OP_getstatic, hi(k), lo(k), OP_pop, OP_return});
    ClassBuilder sub("Sub", "Base");
    sub.addField(ACC_STATIC, "k", "I", sub.integer(42));
    std::string path = writeArchive(dir, {rootObject(), file(base), file(sub)});
    TestVm vm({path}, handMade());
    // The load of Sub still succeeds even though a getstatic inside the superclass's initialiser
    // failed.
    VmClass *s = vm.load("Sub");
    ASSERT_NE(s, nullptr);
    // reached is 1, so the initialiser ran up to the failing getstatic.
    EXPECT_EQ(vm.staticVar("Base", "reached"), 1);
    EXPECT_STREQ(vm.errorMessage(), "can't find field");
    EXPECT_STREQ(vmStatus.subjectClass, "Sub");
    EXPECT_STREQ(vmStatus.frameClass, "Base");
    EXPECT_STREQ(vmStatus.frameMethod, "<clinit>()V");
    // Sub's fields are read after Base's initialiser has returned, so k does end up with its
    // value.
    EXPECT_EQ(getField(s, utf("k"), utf("I"))->staticValue, 42);
}

// ---- Class heap limits ----------------------------------------------------------------------

ClassFiles sweepClasses() {
    // Between them these classes need each kind of record the loader allocates: instance and
    // static fields, an initial value, methods, a private method, an override of the root's m and
    // a Long constant.
    ClassBuilder mid("Mid");
    mid.addField(0, "a", "I");
    mid.addField(ACC_STATIC, "s", "I", mid.integer(3));
    mid.addMethod(ACC_PUBLIC, "<init>", "()V", 0, 1, {OP_return});
    mid.addMethod(ACC_PUBLIC, "m", "()V", 0, 1, {OP_return});
    mid.addMethod(ACC_PUBLIC, "n", "()V", 0, 1, {OP_return});
    ClassBuilder leaf("Leaf", "Mid");
    leaf.longConstant(1);
    leaf.addField(0, "b", "I");
    leaf.addMethod(ACC_PUBLIC, "m", "()V", 0, 1, {OP_return});
    leaf.addMethod(ACC_PRIVATE, "p", "()V", 0, 1, {OP_return});
    return {rootObject(true), file(mid), file(leaf)};
}

TEST(ClassHeap, EveryAllocationThatDoesNotFitFailsCleanly) {
    TempDir dir;
    std::string path = writeArchive(dir, sweepClasses());
    uint32_t needed;
    {
        TestVm vm({path}, handMade());
        ASSERT_NE(vm.load("Leaf"), nullptr) << vm.errorMessage();
        // Measured in a VM of its own, so the sizes below are compared against a complete load of
        // the same classes.
        needed = classHeapUsed;
    }
    // Every heap size from 4 up to one byte short of the full need must fail somewhere along the
    // way.
    for (uint32_t size = 4; size < needed; size++) {
        SCOPED_TRACE(size);
        TestVm vm({path}, handMade(size));
        EXPECT_EQ(vm.load("Leaf"), nullptr);
        EXPECT_STREQ(vm.errorMessage(), "out of class memory");
        EXPECT_LE(classHeapUsed, size);
        // Whatever was left half-built is not handed out later.
        EXPECT_EQ(vm.load("Leaf"), nullptr);
        VmClass *mid = vm.load("Mid");
        // With enough space Mid may load completely before Leaf runs out. In that case it must be
        // marked as fully loaded.
        if (mid) {
            EXPECT_EQ(mid->loaded, 1);
        }
    }
    TestVm vm({path}, handMade(needed));
    VmClass *leaf = vm.load("Leaf");
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(classHeapUsed, needed);
    // The two instance slots are Mid's a followed by Leaf's b.
    EXPECT_EQ(leaf->instanceSlotCount, 2);
    EXPECT_EQ(vmStatus.errorCode, 0);
}

// Offsets of the parts of a well-formed class file, for aiming damage at them.
struct Layout {
    // Index 0 is unused, and the second index of a Long or Double also stays 0.
    std::vector<size_t> constants;  // tag offset of constant i at [i]; 0 for none
    size_t info = 0;                // access_flags behind the pool
    size_t interfacesCount = 0;
    size_t fieldsCount = 0;
    std::vector<size_t> fields;
    size_t methodsCount = 0;
    std::vector<size_t> methods;
};

// Each byte is cast to uint8_t first, so bytes above 127 are not sign-extended into the higher
// bits.
uint32_t be(const std::string &b, size_t at, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; i++) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

Layout parseLayout(const std::string &b) {
    Layout l;
    // constant_pool_count follows the 4-byte magic and the two 2-byte version numbers, and the
    // pool starts right after it at byte 10.
    size_t count = be(b, 8, 2);
    l.constants.assign(count, 0);
    size_t pos = 10;
    for (size_t i = 1; i < count; i++) {
        l.constants[i] = pos;
        switch (static_cast<uint8_t>(b[pos])) {
            case CONSTANT_Utf8:
                // A Utf8 entry is its tag, a 2-byte length and that many bytes.
                pos += 3 + be(b, pos + 1, 2);
                break;
            case CONSTANT_Long:
            case CONSTANT_Double:
                pos += 9;
                // A Long or Double fills two pool indexes, so the index after it is skipped and
                // keeps 0.
                i++;
                break;
            case CONSTANT_Class:
            case CONSTANT_String:
                pos += 3;
                break;
            default:
                // Every other tag is taken as a tag plus four bytes, as an Integer, Float or
                // member reference is.
                pos += 5;
                break;
        }
    }
    l.info = pos;
    // access_flags, this_class and super_class take 2 bytes each, so interfaces_count is 6 bytes
    // on.
    l.interfacesCount = pos + 6;
    // Each interface is one 2-byte index.
    pos = l.interfacesCount + 2 + 2 * be(b, l.interfacesCount, 2);
    // A field or method is access, name and descriptor (6 bytes), then attributes_count at +6.
    // Each attribute has a 6-byte header of name index and 4-byte length, followed by that many
    // bytes.
    auto members = [&](size_t &countAt, std::vector<size_t> &starts) {
        countAt = pos;
        uint32_t n = be(b, pos, 2);
        pos += 2;
        for (uint32_t i = 0; i < n; i++) {
            starts.push_back(pos);
            uint32_t attributes = be(b, pos + 6, 2);
            pos += 8;
            for (uint32_t a = 0; a < attributes; a++) pos += 6 + be(b, pos + 2, 4);
        }
    };
    // Fields come before methods in the file, so the fields must be walked first to find where the
    // methods start.
    members(l.fieldsCount, l.fields);
    members(l.methodsCount, l.methods);
    return l;
}

TEST(ClassHeap, RecordsAreAlignedForTheirPointers) {
    // Regression: 4-byte rounding left records that hold 64-bit pointers misaligned.
    TempDir dir;
    std::string path = writeArchive(dir, sweepClasses());
    TestVm vm({path}, handMade());
    VmClass *leaf = vm.load("Leaf");
    ASSERT_NE(leaf, nullptr);
    // ancestors are listed from the root down, so for Leaf entry 0 is the root and entry 1 is Mid.
    for (VmClass *c : {leaf, leaf->ancestors[0], leaf->ancestors[1]}) {
        SCOPED_TRACE(str(className(c)));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % alignof(VmClass), 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c->methodTable) % alignof(VmClassMethod), 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c->fieldTable) % alignof(VmClassField), 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c->ancestors) % alignof(VmClass *), 0u);
    }
}

TEST(ClassHeap, ConstantsMustStartWithinTheFirst32768Bytes) {
    auto build = [](size_t padLength) {
        ClassBuilder b("Big");
        b.utf8(std::string(padLength, 'p'));
        b.integer(12345);
        return b.bytes();
    };
    Layout probe = parseLayout(build(0));
    // Lengthening the Utf8 by n bytes moves the Integer's tag n bytes later. This pad therefore
    // puts the tag at exactly 32767.
    size_t pad = 32767 - probe.constants.back();
    for (size_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        TempDir dir;
        std::string bytes = build(pad + extra);
        Layout l = parseLayout(bytes);
        // With extra 0 the last tag is at 32767, the largest offset that fits under the 0x8000
        // flag. With extra 1 it is at 32768, which does not.
        ASSERT_EQ(l.constants.back(), 32767 + extra);
        std::string path = writeArchive(dir, {rootObject(), {"Big", bytes}});
        TestVm vm({path}, handMade());
        VmClass *big = vm.load("Big");
        if (extra == 0) {
            ASSERT_NE(big, nullptr) << vm.errorMessage();
            // The Integer is the last constant, size - 1, so its table entry sits at size - 2 and
            // holds the offset 32767.
            EXPECT_EQ(big->constantTable[l.constants.size() - 2], 32767);
            EXPECT_EQ(constantToVar(big, static_cast<uint16_t>(l.constants.size() - 1)), 12345);
        } else {
            EXPECT_EQ(big, nullptr);
            EXPECT_STREQ(vm.errorMessage(), "class too large");
            EXPECT_STREQ(vmStatus.detail, "Big");
        }
    }
}

TEST(ClassHeap, AtMost63Ancestors) {
    TempDir dir;
    ClassFiles files{rootObject()};
    // Each Cn extends C(n-1) and C1 extends the root, so Cn has n ancestors.
    for (int i = 1; i <= 64; i++) {
        ClassBuilder b("C" + std::to_string(i),
                       i == 1 ? "java/lang/Object" : "C" + std::to_string(i - 1));
        files.push_back(file(b));
    }
    std::string path = writeArchive(dir, files);
    TestVm vm({path}, handMade(400000));
    VmClass *c63 = vm.load("C63");
    ASSERT_NE(c63, nullptr) << vm.errorMessage();
    // C63's ancestors are the root and C1 through C62: 63 in all, the most allowed.
    EXPECT_EQ(c63->ancestorCount, 63);
    EXPECT_EQ(str(className(c63->ancestors[0])), "java/lang/Object");
    EXPECT_EQ(str(className(c63->ancestors[62])), "C62");
    EXPECT_EQ(vmStatus.errorCode, 0);
    EXPECT_EQ(vm.load("C64"), nullptr);
    EXPECT_STREQ(vm.errorMessage(), "class too large");
    // The refused class is not handed out on a second request either.
    EXPECT_EQ(vm.load("C64"), nullptr);
}

// ---- Damaged class files --------------------------------------------------------------------

// A class with a bit of everything the loader reads, stored as a loose file so that reading past
// its end leaves the block (and trips the address sanitizer).
std::string damageTarget() {
    ClassBuilder b("Damaged");
    b.longConstant(99);
    // Iface is never written anywhere, yet the whole file loads, so loading this class does not
    // load its interfaces.
    b.addInterface("Iface");
    b.addField(ACC_STATIC, "five", "I", b.integer(5));
    b.addField(0, "inst", "I");
    b.addMethod(ACC_PUBLIC, "<init>", "()V", 0, 1, {OP_return});
    b.addMethod(ACC_PUBLIC, "run", "(I[BLjava/lang/String;)I", 1, 4, {OP_iload_1, OP_ireturn});
    b.addMethodWithoutCode(ACC_PUBLIC | ACC_ABSTRACT, "later", "()V");
    return b.bytes();
}

class DamagedClass : public ::testing::Test {
  protected:
    TempDir dir;
    // Members are built in declaration order, so dir exists before its path is put in CLASSPATH.
    // With no archive passed to the VM, classes come from that directory.
    ScopedEnv classPath{"CLASSPATH", dir.path().c_str()};
    void SetUp() override {
        auto [name, bytes] = rootObject();
        // The root is written under its mapped name, as the archive tests do.
        writeFile(dir.file(name + ".class"), bytes);
    }
    // Loads Damaged from `bytes` in a fresh VM; null when it was refused.
    VmClass *load(TestVm &vm, const std::string &bytes) {
        // The file is rewritten on every call so each case loads its own bytes. Loading the root
        // first means a refusal can come only from Damaged.
        writeFile(dir.file("Damaged.class"), bytes);
        EXPECT_NE(vm.load("java/lang/Object"), nullptr);
        return vm.load("Damaged");
    }
};

TEST_F(DamagedClass, EveryTruncationIsABadClass) {
    const std::string whole = damageTarget();
    // The class attributes at the end are never read.
    const size_t needed = whole.size() - 2;
    // Every prefix length is tried, from the empty file up to the whole one.
    for (size_t length = 0; length <= whole.size(); length++) {
        SCOPED_TRACE(length);
        TestVm vm({}, handMade());
        VmClass *cls = load(vm, whole.substr(0, length));
        if (length >= needed) {
            ASSERT_NE(cls, nullptr) << vm.errorMessage();
            EXPECT_EQ(vm.staticVar("Damaged", "five"), 5);
            EXPECT_EQ(vmStatus.errorCode, 0);
        } else {
            EXPECT_EQ(cls, nullptr);
            EXPECT_STREQ(vm.errorMessage(), "bad class");
            // A class refused as bad is not returned later.
            EXPECT_EQ(vm.load("Damaged"), nullptr);
        }
    }
}

TEST_F(DamagedClass, LengthsPointingPastTheBlockAreABadClass) {
    const std::string whole = damageTarget();
    const Layout l = parseLayout(whole);
    struct Case {
        const char *what;
        std::function<size_t(const Layout &)> at;
        int width;
        uint32_t value;
    };
    const Case cases[] = {
        {"constant_pool_count", [](const Layout &) { return size_t{8}; }, 2, 0xFFFF},
        {"Utf8 length", [](const Layout &x) { return x.constants[1] + 1; }, 2, 0xFFFF},
        {"interfaces_count", [](const Layout &x) { return x.interfacesCount; }, 2, 0xFFFF},
        {"fields_count", [](const Layout &x) { return x.fieldsCount; }, 2, 0xFFFF},
        {"field attributes_count", [](const Layout &x) { return x.fields[0] + 6; }, 2, 0xFFFF},
        {"field attribute length", [](const Layout &x) { return x.fields[0] + 10; }, 4, 0x7FFFFFFF},
        {"field attribute length wrapping", [](const Layout &x) { return x.fields[0] + 10; }, 4,
         0xFFFFFFFF},
        {"methods_count", [](const Layout &x) { return x.methodsCount; }, 2, 0xFFFF},
        {"Code length", [](const Layout &x) { return x.methods[1] + 10; }, 4, 0x00FFFFFF},
        {"Code shorter than its header", [](const Layout &x) { return x.methods[1] + 10; }, 4, 4},
        {"code_length past the Code", [](const Layout &x) { return x.methods[1] + 18; }, 4, 0xFFFF},
        {"code_length wrapping", [](const Layout &x) { return x.methods[1] + 18; }, 4, 0xFFFFFFFF},
        {"method attributes_count", [](const Layout &x) { return x.methods[2] + 6; }, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = whole;
        putBigEndian(bytes, c.at(l), c.value, c.width);
        TestVm vm({}, handMade(4000000));
        EXPECT_EQ(load(vm, bytes), nullptr);
        EXPECT_STREQ(vm.errorMessage(), "bad class");
        EXPECT_EQ(vm.load("Damaged"), nullptr);
    }
}

TEST_F(DamagedClass, ThisClassNotNamingAClassLeavesTheNameEmpty) {
    std::string bytes = damageTarget();
    const Layout l = parseLayout(bytes);
    // this_class is pointed at an index that names no Class constant.
    putBigEndian(bytes, l.info + 2, 0x7FFF, 2);
    TestVm vm({}, handMade());
    VmClass *cls = load(vm, bytes);
    ASSERT_NE(cls, nullptr) << vm.errorMessage();
    EXPECT_EQ(cls->nameIndex, 0);
    EXPECT_EQ(className(cls).length, 0u);
    // It cannot be found by a name, so a request loads it again.
    VmClass *again = vm.load("Damaged");
    EXPECT_NE(again, cls);
}

// ---- Half-built classes ---------------------------------------------------------------------

TEST(HalfBuiltClass, FailedClassIsNotHandedOutLater) {
    TempDir dir;
    // Broken's superclass loads, then its method map does not fit: it stays in its bucket.
    ClassBuilder wideRoot("WideRoot");
    for (int i = 0; i < 1000; i++)
        wideRoot.addMethod(ACC_PUBLIC, "m" + std::to_string(i), "()V", 0, 1, {OP_return});
    ClassBuilder broken("Broken", "WideRoot");
    broken.addField(ACC_STATIC, "s", "I", broken.integer(4));
    for (int i = 0; i < 25; i++)
        broken.addMethod(ACC_PUBLIC, "n" + std::to_string(i), "()V", 0, 1, {OP_return});
    ClassBuilder child("Child", "Broken");
    ClassBuilder user("User");
    uint16_t brokenClass = user.classRef("Broken");
    uint16_t brokenField = user.fieldRef("Broken", "s", "I");
    std::string path =
        writeArchive(dir, {rootObject(), file(wideRoot), file(broken), file(child), file(user)});
    TestVm vm({path}, handMade(400000));
    // The error is "class too large" even with 400000 bytes of heap, so the refusal is a size
    // limit rather than the heap running out.
    EXPECT_EQ(vm.load("Broken"), nullptr);
    EXPECT_STREQ(vm.errorMessage(), "class too large");
    VmClass *record = classHashList[classBucket(utf("Broken"))];
    ASSERT_NE(record, nullptr);
    // The failed record keeps its name and its place in the bucket, so it is recognised on the
    // next request.
    EXPECT_EQ(str(className(record)), "Broken");
    uint32_t used = classHeapUsed;
    EXPECT_EQ(vm.load("Broken"), nullptr);
    EXPECT_EQ(classHeapUsed, used);  // found as failed, not loaded again
    // A class whose superclass failed cannot load either.
    EXPECT_EQ(vm.load("Child"), nullptr);
    VmClass *u = vm.load("User");
    ASSERT_NE(u, nullptr);
    // References to the failed class resolve to null, not to the left-over record.
    EXPECT_EQ(getClassByIndex(u, brokenClass), nullptr);
    EXPECT_EQ(getFieldByIndex(u, brokenField), nullptr);
}

TEST(HalfBuiltClass, ReferenceCachedWhileLoadingIsDroppedWhenTheLoadFails) {
    // Regression: Base's initialiser resolved Sub while Sub was loading; after Sub failed, the
    // cached entry still handed out the failed record. (Objects used without their constructors,
    // which the code check refuses.)
    WithoutTypeCheck untyped;
    TempDir dir;
    ClassBuilder base("Base");
    base.addField(ACC_STATIC, "made", "Ljava/lang/Object;");
    uint16_t subClass = base.classRef("Sub");
    uint16_t made = base.fieldRef("Base", "made", "Ljava/lang/Object;");
    uint16_t baseClass = base.classRef("Base");
    // Base's initialiser runs while Sub is still loading and resolves Sub through instanceof. This
    // caches the half-built Sub record in Base's pool.
    std::vector<uint8_t> probe = {OP_new,       hi(baseClass), lo(baseClass), OP_instanceof,
                                  hi(subClass), lo(subClass),  OP_pop,        OP_return};
    base.addMethod(ACC_STATIC, "<clinit>", "()V", 1, 0, probe);
    base.addMethod(
        ACC_STATIC, "make", "()V", 1, 0,
        {OP_new, hi(subClass), lo(subClass), OP_putstatic, hi(made), lo(made), OP_return});
    // Cut inside its method's code: Sub fails after it was entered in its bucket.
    ClassBuilder subWhole("Sub", "Base");
    subWhole.addMethod(ACC_PUBLIC, "<init>", "()V", 0, 1, {OP_return});
    std::string damaged = subWhole.bytes();
    damaged.resize(damaged.size() - 8);
    std::string path = writeArchive(dir, {rootObject(), file(base), {"Sub", damaged}});
    TestVm vm({path}, handMade());
    EXPECT_EQ(vm.load("Sub"), nullptr);
    EXPECT_STREQ(vm.errorMessage(), "bad class");
    VmClass *b = vm.load("Base");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(getClassByIndex(b, subClass), nullptr);
    ASSERT_TRUE(vm.runStatic("Base", "make"));
    // Once Sub has failed, new Sub must yield a null reference, which is why made stays 0.
    EXPECT_EQ(vm.staticVar("Base", "made", "Ljava/lang/Object;"), 0);
}

TEST(HalfBuiltClass, InterfaceTestOnAClassStillLoadingStaysInsideItsFile) {
    // Regression: Base's initialiser asked whether a Sub object (made while Sub was loading)
    // implements I; Sub's interface list had not been checked yet and lay past its file. (An
    // object used without its constructor, which the code check refuses.)
    WithoutTypeCheck untyped;
    TempDir dir;
    ScopedEnv classPath("CLASSPATH", dir.path().c_str());
    ClassBuilder i("I", "java/lang/Object", ACC_PUBLIC | ACC_INTERFACE | ACC_ABSTRACT);
    ClassBuilder base("Base");
    base.addField(ACC_STATIC, "answer", "I");
    uint16_t subClass = base.classRef("Sub");
    uint16_t iface = base.classRef("I");
    uint16_t answer = base.fieldRef("Base", "answer", "I");
    base.addMethod(ACC_STATIC, "<clinit>", "()V", 1, 0,
                   {OP_new, hi(subClass), lo(subClass), OP_instanceof, hi(iface), lo(iface),
                    OP_putstatic, hi(answer), lo(answer), OP_return});
    std::string sub = ClassBuilder("Sub", "Base").bytes();
    // interfaces_count and everything after it are cut off, so Sub's interface list lies past the
    // end of its file.
    sub.resize(parseLayout(sub).interfacesCount);  // ends right after super_class
    for (const auto &[name, bytes] : ClassFiles{rootObject(), file(i), file(base), {"Sub", sub}})
        writeFile(dir.file(name + ".class"), bytes);
    TestVm vm({}, handMade());
    EXPECT_EQ(vm.load("Sub"), nullptr);
    EXPECT_STREQ(vm.errorMessage(), "bad class");
    // The instanceof did not answer 1, and the load of Sub is still refused as a bad class.
    EXPECT_EQ(vm.staticVar("Base", "answer"), 0);
}

}  // namespace
