// Method map tests on hand-assembled classes: table order, inherited and overriding slots, map
// numbers, lookups by name and descriptor, the map size limit and parameter counting.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive_support.h"
#include "class_builder.h"
#include "engine/opcodes.h"
#include "vm_fixture.h"

namespace {

// The comma expression turns off vmReportErrors during static initialization, so it is already off
// when the first test starts.
const bool quietErrors = (vmReportErrors = false, true);

using ClassFiles = std::vector<std::pair<std::string, std::string>>;

// These options load neither the class library nor the string class, so each VM starts from the
// archive passed to it, with a class heap of 400000 bytes.
VmOptions handMade() {
    VmOptions o;
    o.withClassLibrary = false;
    o.loadStringClass = false;
    o.classHeapBytes = 400000;
    return o;
}

// Pairs a builder's class name with its class-file bytes, the form writeArchive takes.
std::pair<std::string, std::string> file(const ClassBuilder &b) {
    return {b.name(), b.bytes()};
}

// Each class becomes an entry named "<class>.class". Entries are sorted by name before the plain
// archive is written to classes.tsk inside dir, and that path is returned for the VM's archive
// list.
std::string writeArchive(const TempDir &dir, const ClassFiles &classes) {
    ArchiveEntries entries;
    for (const auto &[cls, bytes] : classes) entries.emplace_back(cls + ".class", bytes);
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::string path = dir.file("classes.tsk");
    writeFile(path, plainArchiveBytes(entries));
    return path;
}

UtfString utf(const char *text) {
    return createUtfString(text);
}

// Copies exactly length bytes, so the result does not depend on a terminator after them.
std::string str(UtfString s) {
    return std::string(s.bytes, s.length);
}

// Adds a method whose body is a single return, with 0 and 1 as the builder's two size arguments.
// The descriptor defaults to ()V.
void addTrivial(ClassBuilder &b, uint16_t access, const std::string &name,
                const std::string &descriptor = "()V") {
    b.addMethod(access, name, descriptor, 0, 1, {OP_return});
}

// The names of a class's method table, in table order.
std::vector<std::string> tableNames(VmClass *cls) {
    std::vector<std::string> names;
    for (uint16_t i = 0; i < cls->methodCount; i++)
        names.push_back(str(methodName(cls, &cls->methodTable[i])));
    return names;
}

// "Class.method" for every map number of a class, through getMethodByMapNum.
std::vector<std::string> mapNames(VmClass *cls) {
    std::vector<std::string> names;
    // Numbers below slotCount are inherited slots and the rest index the class's own table, so B
    // in WorkedExample has 3 + 2 = 5 numbers.
    for (uint32_t n = 0; n < uint32_t{cls->methodMap.slotCount} + cls->methodCount; n++) {
        VmClass *declaring = nullptr;
        VmClassMethod *m = getMethodByMapNum(cls, &declaring, n);
        // The same number must give the same method whether or not a place for the declaring class
        // is passed.
        EXPECT_EQ(getMethodByMapNum(cls, nullptr, n), m);
        names.push_back(str(className(declaring)) + "." + str(methodName(declaring, m)));
    }
    return names;
}

// R has no superclass: m()V and a constructor. A extends R: constructor, f()V, g()V.
// B extends A: g()V, h()V.
struct WorkedExample : ::testing::Test {
    TempDir dir;
    std::unique_ptr<TestVm> vm;
    VmClass *r = nullptr, *a = nullptr, *b = nullptr;
    void SetUp() override {
        ClassBuilder cr("R", "");
        addTrivial(cr, ACC_PUBLIC, "m");
        addTrivial(cr, ACC_PUBLIC, "<init>");
        ClassBuilder ca("A", "R");
        addTrivial(ca, ACC_PUBLIC, "<init>");
        addTrivial(ca, ACC_PUBLIC, "f");
        addTrivial(ca, ACC_PUBLIC, "g");
        ClassBuilder cb("B", "A");
        addTrivial(cb, ACC_PUBLIC, "g");
        addTrivial(cb, ACC_PUBLIC, "h");
        vm = std::make_unique<TestVm>(
            std::vector<std::string>{writeArchive(dir, {file(cr), file(ca), file(cb)})},
            handMade());
        // B is loaded and checked first, then R and A are loaded by name.
        // OverridingMethodTakesTheInheritedSlot compares them with B's ancestor list, so these
        // loads must give the records already made for B's superclasses.
        b = vm->load("B");
        ASSERT_NE(b, nullptr) << vm->errorMessage();
        r = vm->load("R");
        a = vm->load("A");
    }
};

TEST_F(WorkedExample, RootHasNoSlots) {
    // R keeps declaration order because its only non-virtual method, the constructor, is already
    // last.
    EXPECT_EQ(tableNames(r), (std::vector<std::string>{"m", "<init>"}));
    // Only m counts as new. The constructor still has map number 1 through the table, but it gives
    // subclasses no slot.
    EXPECT_EQ(r->methodMap.newMethodCount, 1);
    EXPECT_EQ(r->methodMap.overrideCount, 0);
    // With no superclass there are no slots, so mapSlots stays null and map numbers equal table
    // indices.
    EXPECT_EQ(r->methodMap.slotCount, 0);
    EXPECT_EQ(r->methodMap.mapSlots, nullptr);
    EXPECT_EQ(mapNames(r), (std::vector<std::string>{"R.m", "R.<init>"}));
}

TEST_F(WorkedExample, ConstructorMovesBehindTheVirtualMethods) {
    // A declares <init>, f, g. The constructor at index 0 swaps with g, the last unexamined
    // method, and g and f are then both virtual, giving g, f, <init>.
    EXPECT_EQ(tableNames(a), (std::vector<std::string>{"g", "f", "<init>"}));
    EXPECT_EQ(a->methodMap.newMethodCount, 2);
    EXPECT_EQ(a->methodMap.overrideCount, 0);
    ASSERT_EQ(a->methodMap.slotCount, 1);
    // A slot holds the ancestor index in its low 6 bits and the table position above them. 0 names
    // R at position 0, which is m.
    EXPECT_EQ(a->methodMap.mapSlots[0], 0);  // ancestor 0 (R), position 0
    EXPECT_EQ(mapNames(a), (std::vector<std::string>{"R.m", "A.g", "A.f", "A.<init>"}));
}

TEST_F(WorkedExample, OverridingMethodTakesTheInheritedSlot) {
    // B declares g, h. The override g also ends up behind the new method h, so h takes position 0
    // and g position 1.
    EXPECT_EQ(tableNames(b), (std::vector<std::string>{"h", "g"}));
    EXPECT_EQ(b->methodMap.newMethodCount, 1);
    EXPECT_EQ(b->methodMap.overrideCount, 1);
    // There are three slots: R.m copied from A's slot, then A's two new methods in A's table
    // order, g and f. B's own table adds numbers 3 and 4.
    ASSERT_EQ(b->methodMap.slotCount, 3);
    EXPECT_EQ(b->methodMap.mapSlots[0], 0);           // R, position 0
    // 2 is B's own index in its ancestor list (R 0, A 1, B 2), and 1 << 6 is position 1, where B
    // keeps g, so slot 1 now names B.g.
    EXPECT_EQ(b->methodMap.mapSlots[1], 2 | 1 << 6);  // B itself, position 1
    // Ancestor 1 is A, and position 1 in A's table is f.
    EXPECT_EQ(b->methodMap.mapSlots[2], 1 | 1 << 6);  // A, position 1
    EXPECT_EQ(mapNames(b), (std::vector<std::string>{"R.m", "B.g", "A.f", "B.h", "B.g"}));
    // The slots A copied from R keep naming R through B's longer ancestor list.
    EXPECT_EQ(b->ancestors[0], r);
    EXPECT_EQ(b->ancestors[1], a);
}

TEST_F(WorkedExample, NumberResolvedInTheSuperclassRunsTheOverride) {
    // In A, g is map number 1: slot 0 is R.m, and A's table begins with g.
    int number = getMethodMapNum(a, utf("g"), utf("()V"), SCOPE_ALL);
    ASSERT_EQ(number, 1);
    VmClass *declaring = nullptr;
    // Used on B, the number found in A reaches B's override, not A.g.
    VmClassMethod *m = getMethodByMapNum(b, &declaring, static_cast<uint32_t>(number));
    EXPECT_EQ(declaring, b);
    EXPECT_EQ(m, &b->methodTable[1]);
    // Lookups find an overridden method first through its inherited slot.
    struct Case {
        const char *name;
        int scope, expected;
    };
    // SCOPE_OWN gives g the number 4, its own table index 1 plus the 3 slots. h is new in B, so
    // the inherited scope has no number for it, and m is declared only by R, so the own scope
    // misses it.
    const Case cases[] = {
        {"g", SCOPE_ALL, 1},       {"g", SCOPE_INHERITED, 1},  {"g", SCOPE_OWN, 4},
        {"h", SCOPE_ALL, 3},       {"h", SCOPE_INHERITED, -1}, {"h", SCOPE_OWN, 3},
        {"m", SCOPE_ALL, 0},       {"m", SCOPE_OWN, -1},       {"f", SCOPE_INHERITED, 2},
        {"<init>", SCOPE_ALL, -1},  // B declares none, and A's constructor has no slot
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " scope " + std::to_string(c.scope));
        EXPECT_EQ(getMethodMapNum(b, utf(c.name), utf("()V"), c.scope), c.expected);
    }
}

TEST_F(WorkedExample, NamesAndDescriptorsMatchExactly) {
    struct Case {
        const char *name, *descriptor;
        int expected;
    };
    // Names and descriptors must match in full: prefixes, extensions, case changes and empty
    // strings all miss.
    const Case cases[] = {
        {"g", "()V", 1},  {"gg", "()V", -1}, {"", "()V", -1},   {"g", "()", -1},
        {"g", "()I", -1}, {"G", "()V", -1},  {"g", "()VV", -1}, {"h", "", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + c.descriptor);
        EXPECT_EQ(getMethodMapNum(b, utf(c.name), utf(c.descriptor), SCOPE_ALL), c.expected);
        // Map number 1 is B.g, so the comparison holds only for the exact g()V case.
        EXPECT_EQ(compareMethodNameDesc(b, 1, utf(c.name), utf(c.descriptor)), c.expected == 1);
    }
}

TEST(MethodMap, NonVirtualMethodsMoveToTheEndInSwapOrder) {
    TempDir dir;
    ClassBuilder root("Root", "");
    ClassBuilder c("C", "Root");
    addTrivial(c, ACC_PRIVATE, "p1");
    addTrivial(c, ACC_PUBLIC, "v1");
    addTrivial(c, ACC_STATIC, "s1");
    addTrivial(c, ACC_PUBLIC, "v2");
    addTrivial(c, ACC_PUBLIC, "<init>");
    addTrivial(c, ACC_PUBLIC, "v3");
    // Traced: p1 swaps with v3, and v3 and v1 stay. s1 swaps with <init>, which is examined next
    // and swaps with v2. v2 stays, giving v3, v1, v2, <init>, s1, p1.
    TestVm vm({writeArchive(dir, {file(root), file(c)})}, handMade());
    VmClass *cls = vm.load("C");
    ASSERT_NE(cls, nullptr) << vm.errorMessage();
    // A non-virtual method swaps with the last unexamined one, which is examined next.
    EXPECT_EQ(tableNames(cls), (std::vector<std::string>{"v3", "v1", "v2", "<init>", "s1", "p1"}));
    // Only v1, v2 and v3 count as new virtual methods. Root declares nothing, so C gets no slots.
    EXPECT_EQ(cls->methodMap.newMethodCount, 3);
    EXPECT_EQ(cls->methodMap.overrideCount, 0);
    EXPECT_EQ(cls->methodMap.slotCount, 0);
}

TEST(MethodMap, PrivateOrStaticMethodDoesNotOverride) {
    // Each non-virtual form of Sub's v is tried in turn: private, static, and both.
    for (uint16_t access : {ACC_PRIVATE, ACC_STATIC, uint16_t(ACC_PRIVATE | ACC_STATIC)}) {
        SCOPED_TRACE(access);
        TempDir dir;
        ClassBuilder root("Root", "");
        addTrivial(root, ACC_PUBLIC, "v");
        ClassBuilder sub("Sub", "Root");
        addTrivial(sub, access, "v");
        addTrivial(sub, ACC_PUBLIC, "w");
        ClassBuilder leaf("Leaf", "Sub");
        addTrivial(leaf, ACC_PUBLIC, "v");
        TestVm vm({writeArchive(dir, {file(root), file(sub), file(leaf)})}, handMade());
        VmClass *s = vm.load("Sub");
        ASSERT_NE(s, nullptr) << vm.errorMessage();
        // Sub's v is non-virtual, so it moves behind w, and Root.v keeps slot 0 as the only slot.
        EXPECT_EQ(tableNames(s), (std::vector<std::string>{"w", "v"}));
        EXPECT_EQ(s->methodMap.newMethodCount, 1);
        EXPECT_EQ(s->methodMap.overrideCount, 0);
        ASSERT_EQ(s->methodMap.slotCount, 1);
        EXPECT_EQ(mapNames(s), (std::vector<std::string>{"Root.v", "Sub.w", "Sub.v"}));
        // A subclass overriding v replaces the root's slot, not Sub's non-virtual method.
        VmClass *l = vm.load("Leaf");
        ASSERT_NE(l, nullptr);
        // Leaf's v replaces Root.v in slot 0. Sub's v has no slot, so Leaf's map is slot 0, slot 1
        // for Sub.w, then its own v as number 2.
        EXPECT_EQ(l->methodMap.overrideCount, 1);
        EXPECT_EQ(mapNames(l), (std::vector<std::string>{"Leaf.v", "Sub.w", "Leaf.v"}));
    }
}

TEST(MethodMap, OverrideFoundThroughAKeyCollision) {
    // ab and ba have the same method key, so the key table remembers only the later slot; the
    // override of the earlier one is found by the inherited search.
    ASSERT_EQ(methodKey(utf("ab"), utf("()V")), methodKey(utf("ba"), utf("()V")));
    ASSERT_NE(methodKey(utf("ab"), utf("()V")), methodKey(utf("ab"), utf("()I")));
    TempDir dir;
    ClassBuilder root("Root", "");
    addTrivial(root, ACC_PUBLIC, "ab");
    addTrivial(root, ACC_PUBLIC, "ba");
    ClassBuilder first("First", "Root");
    addTrivial(first, ACC_PUBLIC, "ab");
    ClassBuilder second("Second", "Root");
    addTrivial(second, ACC_PUBLIC, "ba");
    ClassBuilder neither("Neither", "Root");
    neither.addMethod(ACC_PUBLIC, "ab", "()I", 1, 1, {OP_iconst_0, OP_ireturn});
    TestVm vm({writeArchive(dir, {file(root), file(first), file(second), file(neither)})},
              handMade());
    VmClass *f = vm.load("First");
    VmClass *s = vm.load("Second");
    VmClass *n = vm.load("Neither");
    ASSERT_TRUE(f && s && n) << vm.errorMessage();
    // First overrides slot 0 even though the key table keeps only ba's slot 1 for that key.
    EXPECT_EQ(mapNames(f), (std::vector<std::string>{"First.ab", "Root.ba", "First.ab"}));
    EXPECT_EQ(f->methodMap.overrideCount, 1);
    EXPECT_EQ(mapNames(s), (std::vector<std::string>{"Root.ab", "Second.ba", "Second.ba"}));
    EXPECT_EQ(s->methodMap.overrideCount, 1);
    EXPECT_EQ(mapNames(n), (std::vector<std::string>{"Root.ab", "Root.ba", "Neither.ab"}));
    EXPECT_EQ(n->methodMap.newMethodCount, 1);
    EXPECT_EQ(n->methodMap.overrideCount, 0);
}

TEST(MethodMap, AtMost1024MapNumbers) {
    TempDir dir;
    ClassBuilder wide("Wide", "");
    // Wide has no superclass, so its 1000 methods give 1000 numbers and no slots.
    for (int i = 0; i < 1000; i++) addTrivial(wide, ACC_PUBLIC, "m" + std::to_string(i));
    ClassBuilder fits("Fits", "Wide");  // 1000 slots + 24 methods
    for (int i = 0; i < 24; i++) addTrivial(fits, ACC_PUBLIC, "p" + std::to_string(i));
    ClassBuilder over("Over", "Wide");  // 1000 slots + 25 methods
    for (int i = 0; i < 25; i++) addTrivial(over, ACC_STATIC, "s" + std::to_string(i));
    ClassBuilder below("Below", "Over");
    TestVm vm({writeArchive(dir, {file(wide), file(fits), file(over), file(below)})}, handMade());
    VmClass *ok = vm.load("Fits");
    ASSERT_NE(ok, nullptr) << vm.errorMessage();
    EXPECT_EQ(ok->methodMap.slotCount, 1000);
    // Fits's last own method p23 takes number 1000 + 23 = 1023, the highest allowed.
    EXPECT_EQ(getMethodMapNum(ok, utf("p23"), utf("()V"), SCOPE_ALL), 1023);
    EXPECT_EQ(getMethodMapNum(ok, utf("m999"), utf("()V"), SCOPE_ALL), 999);
    // Over's 25 static methods add no slots, yet 1000 + 25 = 1025 map numbers pass the limit, so
    // the load fails.
    EXPECT_EQ(vm.load("Over"), nullptr);
    EXPECT_STREQ(vm.errorMessage(), "class too large");
    // Besides the message, vmStatus.detail names the class that was refused.
    EXPECT_STREQ(vmStatus.detail, "Over");
    // Loading Over again fails again, and Below, whose superclass is Over, fails too.
    EXPECT_EQ(vm.load("Over"), nullptr);
    EXPECT_EQ(vm.load("Below"), nullptr);
}

TEST(MethodLookup, GetMethodScopeDependsOnTheResultPlace) {
    TempDir dir;
    ClassBuilder base("Base", "");
    addTrivial(base, ACC_PUBLIC, "<init>");
    addTrivial(base, ACC_PUBLIC, "onStart");
    ClassBuilder plain("Plain", "Base");
    ClassBuilder own("Own", "Base");
    addTrivial(own, ACC_PUBLIC, "<init>");
    addTrivial(own, ACC_PUBLIC, "onStart");
    TestVm vm({writeArchive(dir, {file(base), file(plain), file(own)})}, handMade());
    VmClass *p = vm.load("Plain");
    VmClass *o = vm.load("Own");
    VmClass *b = vm.load("Base");
    ASSERT_TRUE(p && o && b) << vm.errorMessage();

    // Without a place for the declaring class, getMethod searches only the class's own methods, so
    // Plain, which declares none, gives null for both.
    EXPECT_EQ(getMethod(p, utf("<init>"), utf("()V"), nullptr), nullptr);
    EXPECT_EQ(getMethod(p, utf("onStart"), utf("()V"), nullptr), nullptr);
    VmClass *declaring = nullptr;
    // With a place, inherited methods are searched as well, and the place receives the declaring
    // class, Base.
    VmClassMethod *onStart = getMethod(p, utf("onStart"), utf("()V"), &declaring);
    ASSERT_NE(onStart, nullptr);
    EXPECT_EQ(declaring, b);
    EXPECT_EQ(str(methodName(declaring, onStart)), "onStart");
    // Constructors have no slot, so even with a result place the superclass's is not found.
    declaring = nullptr;
    EXPECT_EQ(getMethod(p, utf("<init>"), utf("()V"), &declaring), nullptr);

    // Own's constructor is found without a place, since Own declares it.
    VmClassMethod *ctor = getMethod(o, utf("<init>"), utf("()V"), nullptr);
    ASSERT_NE(ctor, nullptr);
    EXPECT_TRUE(methodIsConstructor(ctor));
    EXPECT_EQ(str(methodName(o, ctor)), "<init>");
    declaring = nullptr;
    VmClassMethod *ownStart = getMethod(o, utf("onStart"), utf("()V"), &declaring);
    ASSERT_NE(ownStart, nullptr);
    EXPECT_EQ(declaring, o);
    // A descriptor that differs only in the result type finds nothing.
    EXPECT_EQ(getMethod(o, utf("onStart"), utf("()I"), &declaring), nullptr);
}

TEST(MethodRecord, FlagBitsFromTheDescriptorAndName) {
    TempDir dir;
    ClassBuilder c("C", "");
    c.addMethod(ACC_PUBLIC, "<init>", "(I[BLjava/lang/String;)V", 0, 4, {OP_return});
    c.addMethod(ACC_STATIC, "<clinit>", "()V", 0, 0, {OP_return});
    c.addMethod(ACC_PUBLIC, "get", "()I", 1, 1, {OP_iconst_0, OP_ireturn});
    c.addMethod(ACC_PUBLIC, "<i", "()V", 0, 1, {OP_return});
    c.addMethod(ACC_PUBLIC, "wide", "(JI)V", 0, 4, {OP_return});
    c.addMethodWithoutCode(ACC_PUBLIC | ACC_ABSTRACT, "later", "([[F)Ljava/lang/Object;");
    TestVm vm({writeArchive(dir, {file(c)})}, handMade());
    VmClass *cls = vm.load("C");
    ASSERT_NE(cls, nullptr) << vm.errorMessage();
    struct Case {
        const char *name;
        int paramSlots;
        bool hasResult, isConstructor, hasCode;
    };
    // Only the exact name <init> makes a constructor, so <clinit> and <i do not count. wide's (JI)
    // gives 0 slots here, although countMethodParams refuses long parameters. later is abstract:
    // one array parameter, an Object result and no code.
    const Case cases[] = {
        {"<init>", 3, false, true, true}, {"<clinit>", 0, false, false, true},
        {"get", 0, true, false, true},    {"<i", 0, false, false, true},
        {"wide", 0, false, false, true},  {"later", 1, true, false, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        VmClassMethod *m = nullptr;
        // Table order differs from declaration order, so each method is found by name.
        for (uint16_t i = 0; i < cls->methodCount; i++) {
            if (str(methodName(cls, &cls->methodTable[i])) == k.name) m = &cls->methodTable[i];
        }
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(methodParamSlots(m), k.paramSlots);
        EXPECT_EQ(methodHasResult(m), k.hasResult);
        EXPECT_EQ(methodIsConstructor(m), k.isConstructor);
        EXPECT_EQ(m->body.code != nullptr, k.hasCode);
        if (k.hasCode) {
            // body.code points at the method's Code attribute, whose first two bytes are the
            // constant index of its name.
            EXPECT_EQ(str(getUtfString(cls, readU16(m->body.code))), "Code");
        }
    }
}

TEST(MethodDescriptor, ParameterSlots) {
    struct Case {
        const char *descriptor;
        int slots;
    };
    // Each parameter takes one slot, arrays of any depth included. J and D, even as array
    // elements, give -1, as do a void parameter and a descriptor missing either parenthesis or a
    // class name's semicolon.
    const Case cases[] = {
        {"(I[BLjava/lang/String;)V", 3},
        {"([[I)V", 1},
        {"()V", 0},
        {"(BCFISZ)I", 6},
        {"([Ljava/lang/Object;[[Lmivo/fx/Image;I)V", 3},
        {"(Ljava/lang/String;", -1},  // no closing parenthesis
        {"(Ljava/lang", -1},          // no semicolon
        {"(J)V", -1},
        {"([J)V", -1},
        {"(D)I", -1},
        {"(IJ)V", -1},
        {"(V)V", -1},
        {"I)V", -1},
        {")V", -1},
        {"", -1},
        {"(", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(countMethodParams(utf(c.descriptor)), c.slots) << c.descriptor;
    }
}

}  // namespace
