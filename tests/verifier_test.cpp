// The code check's typed walk: every method that ecj compiled for the VM (the class library, the
// sample applications, the test programs) passes it and holds no subroutine; hand-made methods
// show how types merge along the class hierarchy, what an object before its constructor may do,
// and that a question about a class not yet loaded is left to run time without loading it.
#include "engine/verifier.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "archive_support.h"
#include "class_builder.h"
#include "engine/opcodes.h"
#include "engine/verifier_types.h"
#include "vm_fixture.h"

namespace {

constexpr uint16_t kPublicStatic = 0x0009;

std::string text(UtfString s) {
    return std::string(s.bytes, s.length);
}

// The class names an archive holds, as a VM asks for them: the language core is kept under the
// library's own names (mivo/lang/String holds java/lang/String).
std::vector<std::string> classesIn(const std::string &archive) {
    ProcessResult listing = runTsk({"list", archive});
    EXPECT_EQ(listing.status, 0) << listing.err;
    std::vector<std::string> names;
    std::istringstream lines(listing.out);
    std::string name, size;
    while (lines >> name >> size) {
        const std::string suffix = ".class";
        if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
        name.resize(name.size() - suffix.size());
        if (name.starts_with("mivo/lang/")) name = "java/lang/" + name.substr(10);
        names.push_back(name);
    }
    return names;
}

// Every problem with the methods of the classes of `archive`: a class that does not load, a
// method the check refuses (with its reason) or one that holds a jsr or ret.
std::vector<std::string> problemsIn(const std::string &archive, bool isLibrary, size_t &methods) {
    std::vector<std::string> problems;
    TestVm vm(isLibrary ? std::vector<std::string>{} : std::vector<std::string>{archive});
    std::vector<VmClass *> classes;
    // All loaded first: the more classes the check knows, the more it decides by itself.
    for (const std::string &name : classesIn(archive)) {
        VmClass *c = vm.load(name.c_str());
        if (!c) {
            problems.push_back(name + " does not load: " + vm.errorMessage());
            continue;
        }
        classes.push_back(c);
    }
    for (VmClass *c : classes) {
        for (uint16_t i = 0; i < c->methodCount; i++) {
            VmClassMethod *m = &c->methodTable[i];
            if ((methodAccess(m) & ACC_NATIVE) || !m->body.code) continue;
            methods++;
            const std::string where =
                text(className(c)) + "." + text(methodName(c, m)) + text(methodDescriptor(c, m));
            const char *why = nullptr;
            if (!checkMethodCode(c, m, &why)) problems.push_back(where + ": " + why);
            const uint8_t *code = codeStart(m->body.code);
            const uint32_t length = codeLength(m->body.code);
            for (uint32_t pos = 0; pos < length;) {
                const uint32_t n = instructionLength(code, pos, length);
                if (n == 0) break;
                const uint8_t op = code[pos] == OP_wide ? code[pos + 1] : code[pos];
                if (op == OP_jsr || op == OP_jsr_w || op == OP_ret)
                    problems.push_back(where + " has a subroutine at offset " +
                                       std::to_string(pos));
                pos += n;
            }
        }
    }
    return problems;
}

TEST(CodeCheck, EveryClassCompiledForTheVmPasses) {
    std::vector<std::string> archives = {buildPath("mivo.tsk")};
    for (const char *app : {"calculator", "clock", "notes", "puzzle", "scribble"})
        archives.push_back(buildPath(std::string("apps/") + app + ".tsk"));
    for (const char *fixture : {"conformance", "display", "display_app", "lang", "startup",
                                "storage", "system", "tier", "toolkit", "trace"})
        archives.push_back(fixturePath(std::string(fixture) + ".tsk"));
    for (const std::string &archive : archives) {
        SCOPED_TRACE(archive);
        size_t methods = 0;
        std::vector<std::string> problems = problemsIn(archive, archive == archives[0], methods);
        EXPECT_GT(methods, 0u);
        EXPECT_EQ(problems, std::vector<std::string>{});
    }
}

// The bytecode fuzz target's ill-typed seeds (fuzz/make_seeds.py) are each refused before their
// method runs, by the check rather than by a run-time test or a native's own.
TEST(CodeCheck, IllTypedFuzzSeedsAreRefusedBeforeTheyRun) {
    const std::filesystem::path corpus =
        std::filesystem::path(MIVO_SOURCE_DIR) / "fuzz/corpus/fuzz_bytecode";
    std::vector<std::filesystem::path> seeds;
    for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().filename().string().starts_with("illtyped-"))
            seeds.push_back(entry.path());
    }
    EXPECT_FALSE(seeds.empty());
    for (const auto &seed : seeds) {
        SCOPED_TRACE(seed.filename().string());
        const std::string input = readWholeFile(seed.string());
        ASSERT_GT(input.size(), 2u);
        const size_t nameLength = static_cast<uint8_t>(input[0]);
        const std::string name = input.substr(1, nameLength);
        TempDir dir;
        const std::string archive = dir.file("seed.tsk");
        writeFile(archive, plainArchiveBytes({{name + ".class", input.substr(1 + nameLength)}}));
        TestVm vm({archive});
        vmReportErrors = false;
        EXPECT_TRUE(vm.runStatic(name.c_str(), "run"));
        vmReportErrors = true;
        EXPECT_STREQ(vm.errorMessage(), "bad opcode");
        EXPECT_TRUE(std::string(vmErrorExplanation()).starts_with(name + ".run()V is malformed: "))
            << vmErrorExplanation();
    }
}

// --- Hand-made methods ------------------------------------------------------------------------

VmOptions bare() {
    VmOptions o;
    o.withClassLibrary = false;
    o.loadStringClass = false;
    return o;
}

// Iface; Base (implements Iface, int field x, m()V); Left and Right extend Base; Other stands
// alone. Each class has a constructor that calls its superclass's.
void addFamily(HandMadeProgram &p) {
    ClassBuilder iface("Iface", "Root", 0x0601);
    p.add(iface);
    auto withConstructor = [](ClassBuilder &c, const std::string &super) {
        uint16_t init = c.methodRef(super, "<init>", "()V");
        c.addMethod(0x0001, "<init>", "()V", 1, 1,
                    {OP_aload_0, OP_invokespecial, hi(init), lo(init), OP_return});
    };
    ClassBuilder base("Base", "Root");
    base.addInterface("Iface");
    base.addField(0x0001, "x", "I");
    base.addMethod(0x0001, "m", "()V", 1, 1, {OP_return});
    withConstructor(base, "Root");
    p.add(base);
    for (const char *name : {"Left", "Right"}) {
        ClassBuilder c(name, "Base");
        withConstructor(c, "Base");
        p.add(c);
    }
    ClassBuilder other("Other", "Root");
    withConstructor(other, "Root");
    p.add(other);
}

// Checks the method T.`name``desc` whose code is `code` once the family has loaded (or not, with
// `loadFamily` false); returns the reason of a refusal, "" when the check passes.
std::string checkMethod(const char *name, uint16_t access, const char *desc,
                        const std::function<Code(ClassBuilder &)> &code, bool loadFamily = true) {
    ClassBuilder t("T", "Root");
    t.addMethod(access, name, desc, 6, 4, code(t));
    HandMadeProgram p;
    addFamily(p);
    p.add(t);
    TestVm vm({p.archive()}, bare());
    if (loadFamily) {
        for (const char *name : {"Iface", "Base", "Left", "Right", "Other"})
            EXPECT_NE(vm.load(name), nullptr) << name;
    }
    VmClass *cls = vm.load("T");
    EXPECT_NE(cls, nullptr);
    if (!cls) return "T does not load";
    VmClassMethod *m = getMethod(cls, createUtfString(name), createUtfString(desc), nullptr);
    EXPECT_NE(m, nullptr);
    if (!m) return "no method h";
    const char *why = nullptr;
    return checkMethodCode(cls, m, &why) ? "" : why;
}

std::string checkHelper(const char *desc, const std::function<Code(ClassBuilder &)> &code,
                        bool loadFamily = true) {
    return checkMethod("h", kPublicStatic, desc, code, loadFamily);
}

// Branches on the int argument to two ways of making one value, which meet at `use`.
Code either(const Code &first, const Code &second, const Code &use) {
    Code c{OP_iload_0, OP_ifeq, 0, static_cast<uint8_t>(3 + first.size() + 3)};
    c.insert(c.end(), first.begin(), first.end());
    c.insert(c.end(), {OP_goto, 0, static_cast<uint8_t>(3 + second.size())});
    c.insert(c.end(), second.begin(), second.end());
    c.insert(c.end(), use.begin(), use.end());
    return c;
}

Code field(ClassBuilder &t, uint8_t op, const char *cls, const char *name, const char *desc) {
    uint16_t f = t.fieldRef(cls, name, desc);
    return {op, hi(f), lo(f)};
}

Code newArray(ClassBuilder &t, const char *element) {
    uint16_t c = t.classRef(element);
    return {OP_iconst_1, OP_anewarray, hi(c), lo(c)};
}

TEST(CodeCheck, PathsMeetAtTheCommonSuperclass) {
    const struct {
        const char *name;
        const char *desc;  // of h: an int first, then references to make values from
        std::function<Code(ClassBuilder &)> code;
        const char *refused;  // the reason, or null when the check passes
    } cases[] = {
        {"two subclasses meet as their superclass", "(ILLeft;LRight;)I",
         [](ClassBuilder &t) {
             return either({OP_aload_1}, {OP_aload_2},
                           cat({field(t, OP_getfield, "Base", "x", "I"), {OP_ireturn}}));
         },
         nullptr},
        {"a subclass and null meet as the subclass", "(ILLeft;)I",
         [](ClassBuilder &t) {
             return either({OP_aload_1}, {OP_aconst_null},
                           cat({field(t, OP_getfield, "Base", "x", "I"), {OP_ireturn}}));
         },
         nullptr},
        {"a class and an unrelated one meet as the root class", "(ILLeft;LOther;)I",
         [](ClassBuilder &t) {
             return either({OP_aload_1}, {OP_aload_2},
                           cat({field(t, OP_getfield, "Base", "x", "I"), {OP_ireturn}}));
         },
         "getfield Base.x on an object of class Root at offset 9"},
        {"any object may be used as an interface", "(ILOther;)V",
         [](ClassBuilder &t) {
             uint16_t m = t.methodRef("T", "take", "(LIface;)V");
             return Code{OP_aload_1, OP_invokestatic, hi(m), lo(m), OP_return};
         },
         nullptr},
        {"arrays of two subclasses meet as an array of their superclass", "(I)I",
         [](ClassBuilder &t) {
             return either(newArray(t, "Left"), newArray(t, "Right"),
                           cat({{OP_iconst_0, OP_aaload},
                                field(t, OP_getfield, "Base", "x", "I"),
                                {OP_ireturn}}));
         },
         nullptr},
        {"an int[] and a float[] meet as an object, not an array", "(I)I",
         [](ClassBuilder &) {
             return either({OP_iconst_1, OP_newarray, 10}, {OP_iconst_1, OP_newarray, 6},
                           {OP_iconst_0, OP_iaload, OP_ireturn});
         },
         "iaload on an object of class java/lang/Object at offset 14"},
        {"an array stored in an Object field comes back as an object", "(I)V",
         [](ClassBuilder &t) {
             return cat({{OP_iconst_1, OP_newarray, 10},
                         field(t, OP_putstatic, "T", "o", "Ljava/lang/Object;"),
                         field(t, OP_getstatic, "T", "o", "Ljava/lang/Object;"),
                         {OP_arraylength, OP_pop, OP_return}});
         },
         "arraylength on an object of class java/lang/Object at offset 9"},
        {"a subclass's array passed as its superclass's", "(I)V",
         [](ClassBuilder &t) {
             uint16_t m = t.methodRef("T", "take", "([LBase;)V");
             return cat({newArray(t, "Left"), {OP_invokestatic, hi(m), lo(m), OP_return}});
         },
         nullptr},
        {"an int[] passed as a float[]", "(I)V",
         [](ClassBuilder &t) {
             uint16_t m = t.methodRef("T", "take", "([F)V");
             return Code{OP_iconst_1, OP_newarray, 10, OP_invokestatic, hi(m), lo(m), OP_return};
         },
         "invokestatic T.take([F)V (argument 1) given an int[] where it takes a float[] at "
         "offset 3"},
        {"a local that holds an int on one path only", "(I)I",
         [](ClassBuilder &) {
             return Code{OP_iload_0,  OP_ifeq,     0,          5,
                         OP_iconst_1, OP_istore_1, OP_iload_1, OP_ireturn};
         },
         "iload of local 1, which holds no usable value at offset 6"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkHelper(c.desc, c.code), c.refused ? c.refused : "");
    }
}

TEST(CodeCheck, ObjectsAreUsedOnlyOnceTheirConstructorHasRun) {
    const struct {
        const char *name;
        std::function<Code(ClassBuilder &)> code;  // of the static T.h()V
        const char *refused;
    } cases[] = {
        {"new, constructor, then use",
         [](ClassBuilder &t) {
             uint16_t c = t.classRef("Left"), init = t.methodRef("Left", "<init>", "()V");
             return cat({{OP_new, hi(c), lo(c), OP_dup, OP_invokespecial, hi(init), lo(init)},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_pop, OP_return}});
         },
         nullptr},
        {"a field read before the constructor",
         [](ClassBuilder &t) {
             uint16_t c = t.classRef("Left");
             return cat({{OP_new, hi(c), lo(c)},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_pop, OP_return}});
         },
         "getfield Base.x on an object of class Left before its constructor has run at offset 3"},
        {"the superclass's constructor on a new object",
         [](ClassBuilder &t) {
             uint16_t c = t.classRef("Left"), init = t.methodRef("Base", "<init>", "()V");
             return Code{OP_new, hi(c), lo(c), OP_invokespecial, hi(init), lo(init), OP_return};
         },
         "invokespecial Base.<init>()V on an object of class Left before its constructor has "
         "run at offset 3"},
        {"a constructor run twice",
         [](ClassBuilder &t) {
             uint16_t c = t.classRef("Left"), init = t.methodRef("Left", "<init>", "()V");
             return Code{OP_new,           hi(c),    lo(c),    OP_dup,           OP_dup,
                         OP_invokespecial, hi(init), lo(init), OP_invokespecial, hi(init),
                         lo(init),         OP_return};
         },
         "invokespecial Left.<init>()V on an object of class Left, which is no new object at "
         "offset 8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkHelper("()V", c.code), c.refused ? c.refused : "");
    }
}

// In a constructor, `this` may have its own class's fields set before the superclass's
// constructor runs (as inner classes do with their outer object), but nothing else.
TEST(CodeCheck, AConstructorsThisBeforeTheSuperclassConstructor) {
    const struct {
        const char *name;
        std::function<Code(ClassBuilder &)> code;  // of T.<init>()V; T extends Root
        const char *refused;
    } cases[] = {
        {"own field set first",
         [](ClassBuilder &t) {
             uint16_t init = t.methodRef("Root", "<init>", "()V");
             return cat({{OP_aload_0, OP_iconst_1},
                         field(t, OP_putfield, "T", "own", "I"),
                         {OP_aload_0, OP_invokespecial, hi(init), lo(init), OP_return}});
         },
         nullptr},
        {"a method called first",
         [](ClassBuilder &t) {
             uint16_t m = t.methodRef("T", "other", "()V");
             return Code{OP_aload_0, OP_invokevirtual, hi(m), lo(m), OP_return};
         },
         "invokevirtual T.other()V on this before the superclass constructor has run at "
         "offset 1"},
        {"another class's constructor",
         [](ClassBuilder &t) {
             uint16_t init = t.methodRef("Other", "<init>", "()V");
             return Code{OP_aload_0, OP_invokespecial, hi(init), lo(init), OP_return};
         },
         "invokespecial Other.<init>()V on this before the superclass constructor has run at "
         "offset 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkMethod("<init>", 0x0001, "()V", c.code), c.refused ? c.refused : "");
    }
}

// A question about a class that has not loaded is left to the run-time tests, and the check
// loads nothing to answer it: the same method is refused once the classes it names have loaded.
TEST(CodeCheck, ClassesNotYetLoadedAreLeftToRunTime) {
    auto code = [](ClassBuilder &t) {
        return cat({{OP_aload_1}, field(t, OP_getfield, "Base", "x", "I"), {OP_ireturn}});
    };
    EXPECT_EQ(checkHelper("(ILOther;)I", code, false), "");
    {
        ClassBuilder t("T", "Root");
        t.addMethod(kPublicStatic, "h", "(ILOther;)I", 6, 4, code(t));
        HandMadeProgram p;
        addFamily(p);
        p.add(t);
        TestVm vm({p.archive()}, bare());
        VmClass *cls = vm.load("T");
        ASSERT_NE(cls, nullptr);
        VmClassMethod *m =
            getMethod(cls, createUtfString("h"), createUtfString("(ILOther;)I"), nullptr);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(checkMethodCode(cls, m));
        for (const char *name : {"Base", "Other"}) {
            bool loaded = false;
            UtfString u = createUtfString(name);
            for (VmClass *c = classHashList[classBucket(u)]; c; c = c->hashNext)
                loaded = loaded || utfEquals(className(c), u);
            EXPECT_FALSE(loaded) << name << " was loaded by the check";
        }
    }
    EXPECT_EQ(checkHelper("(ILOther;)I", code, true),
              "getfield Base.x on an object of class Other at offset 1");
}

// The receiver's uses, which the second tier runs without tests: an object reached from local 0
// while nothing else was stored there, on every path, through the operand stack only. Each case
// lists the offsets of its field instructions and invokes that are such uses; every other such
// instruction must be marked as not one.
TEST(CodeCheck, UsesOfTheReceiverAreThoseOfLocalZeroAsCalled) {
    const struct {
        const char *name;
        const char *desc;  // of the instance method B.m (B extends Base)
        bool constructor;
        std::function<Code(ClassBuilder &)> code;
        std::vector<uint32_t> receiverUses;
    } cases[] = {
        {"getfield and putfield through aload_0 and dup",
         "()I",
         false,
         [](ClassBuilder &t) {
             return cat({{OP_aload_0, OP_dup},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_iconst_1, OP_iadd},
                         field(t, OP_putfield, "Base", "x", "I"),
                         {OP_aload_0},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn}});
         },
         {2, 7, 11}},
        {"local 0 set to another object of the class",
         "(LB;)I",
         false,
         [](ClassBuilder &t) {
             return cat({{OP_aload_1, OP_astore_0, OP_aload_0},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn}});
         },
         {}},
        {"the receiver stored back into local 0",
         "()I",
         false,
         [](ClassBuilder &t) {
             return cat({{OP_aload_0, OP_astore_0, OP_aload_0},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn}});
         },
         {3}},
        {"a copy in another local",
         "()I",
         false,
         [](ClassBuilder &t) {
             return cat({{OP_aload_0, OP_astore_1, OP_aload_1},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn}});
         },
         {}},
        {"the receiver on one path and null on the other",
         "(I)I",
         false,
         [](ClassBuilder &t) {
             return cat({{OP_iload_1, OP_ifeq, 0, 7, OP_aload_0, OP_goto, 0, 4, OP_aconst_null},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn}});
         },
         {}},
        {"the receiver on both paths of a branch",
         "(I)I",
         false,
         [](ClassBuilder &t) {
             return cat({{OP_iload_1, OP_ifeq, 0, 7, OP_aload_0, OP_goto, 0, 4, OP_aload_0},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn}});
         },
         {9}},
        {"invokes on the receiver and on another object",
         "(LB;)V",
         false,
         [](ClassBuilder &t) {
             uint16_t m = t.methodRef("Base", "m", "()V");
             return Code{OP_aload_0, OP_invokevirtual, hi(m), lo(m),
                         OP_aload_1, OP_invokevirtual, hi(m), lo(m),
                         OP_return};
         },
         {1}},
        {"a constructor's this, before and after its superclass's constructor",
         "()V",
         true,
         [](ClassBuilder &t) {
             uint16_t init = t.methodRef("Base", "<init>", "()V");
             return cat(
                 {{OP_aload_0, OP_iconst_1},
                  field(t, OP_putfield, "B", "y", "I"),
                  {OP_aload_0, OP_invokespecial, hi(init), lo(init), OP_aload_0, OP_iconst_2},
                  field(t, OP_putfield, "B", "y", "I"),
                  {OP_return}});
         },
         {11}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClassBuilder b("B", "Base");
        b.addField(0x0001, "y", "I");
        const char *name = c.constructor ? "<init>" : "m";
        b.addMethod(0x0001, name, c.desc, 6, 4, c.code(b));
        if (!c.constructor) {
            uint16_t init = b.methodRef("Base", "<init>", "()V");
            b.addMethod(0x0001, "<init>", "()V", 1, 1,
                        {OP_aload_0, OP_invokespecial, hi(init), lo(init), OP_return});
        }
        HandMadeProgram p;
        addFamily(p);
        p.add(b);
        TestVm vm({p.archive()}, bare());
        VmClass *cls = vm.load("B");
        ASSERT_NE(cls, nullptr);
        VmClassMethod *m = getMethod(cls, createUtfString(name), createUtfString(c.desc), nullptr);
        ASSERT_NE(m, nullptr);
        const char *why = nullptr;
        ASSERT_TRUE(checkMethodCode(cls, m, &why)) << why;
        std::vector<uint8_t> uses;
        ASSERT_TRUE(proveObjectUses(cls, m, uses));
        const uint8_t *code = codeStart(m->body.code);
        std::vector<uint32_t> found;
        size_t objectUses = 0;
        for (uint32_t pos = 0; pos < uses.size(); pos++) {
            if (uses[pos] == kReceiverUse) found.push_back(pos);
            const uint8_t op = code[pos];
            const bool takesObject = op == OP_getfield || op == OP_putfield ||
                                     op == OP_invokevirtual || op == OP_invokespecial;
            if (uses[pos] != 0) {
                EXPECT_TRUE(takesObject) << "offset " << pos;
                objectUses++;
            }
        }
        EXPECT_EQ(found, c.receiverUses);
        EXPECT_GT(objectUses, 0u);
    }
}

// Objects the method made itself, whose fields the second tier reads and writes with only a
// null test: each case is the static method B.m and lists the offsets of its field instructions
// proved to take such an object; every other field instruction must be marked as not one.
// new cls; dup; invokespecial cls.<init>()V; then `store` (an astore).
Code makeInto(ClassBuilder &t, const char *cls, uint8_t store) {
    uint16_t c = t.classRef(cls);
    uint16_t init = t.methodRef(cls, "<init>", "()V");
    return Code{OP_new, hi(c), lo(c), OP_dup, OP_invokespecial, hi(init), lo(init), store};
}

// (I)I: local 1 is null, or on one path a Base made at offset 6; its field x is read at 15.
Code nullOrMadeBase(ClassBuilder &t) {
    return cat({{OP_aconst_null, OP_astore_1, OP_iload_0, OP_ifeq, 0, 11},
                makeInto(t, "Base", OP_astore_1),
                {OP_aload_1},
                field(t, OP_getfield, "Base", "x", "I"),
                {OP_ireturn}});
}

// (I)I: local 1 is null, or on one path an int array made at offset 7; its element 0 is read by
// the iaload at 12.
Code nullOrMadeInts() {
    return Code{OP_aconst_null, OP_astore_1, OP_iload_0, OP_ifeq,     0,          7,
                OP_iconst_4,    OP_newarray, 10,         OP_astore_1, OP_aload_1, OP_iconst_0,
                OP_iaload,      OP_ireturn};
}

// A method B.m of descriptor `desc` and the offsets at which the made-use walk proves an object
// or array the method made (B has the statics keep, a Base, and ints, an int[]; Later extends
// Base and is never loaded).
struct MadeUsesCase {
    const char *name;
    const char *desc;
    std::function<Code(ClassBuilder &)> code;
    std::vector<uint32_t> madeUses;
};

void checkMadeUses(const MadeUsesCase &c) {
    ClassBuilder b("B", "Root");
    b.addField(0x0009, "keep", "LBase;");
    b.addField(0x0009, "ints", "[I");
    b.addMethod(0x0009, "m", c.desc, 6, 4, c.code(b));
    HandMadeProgram p;
    addFamily(p);
    ClassBuilder later("Later", "Base");
    p.add(later);
    p.add(b);
    TestVm vm({p.archive()}, bare());
    VmClass *cls = vm.load("B");
    ASSERT_NE(cls, nullptr);
    for (const char *name : {"Base", "Left", "Right"}) ASSERT_NE(vm.load(name), nullptr);
    VmClassMethod *m = getMethod(cls, createUtfString("m"), createUtfString(c.desc), nullptr);
    ASSERT_NE(m, nullptr);
    const char *why = nullptr;
    ASSERT_TRUE(checkMethodCode(cls, m, &why)) << why;
    std::vector<uint8_t> uses;
    ASSERT_TRUE(proveObjectUses(cls, m, uses));
    const uint8_t *code = codeStart(m->body.code);
    std::vector<uint32_t> found;
    for (uint32_t pos = 0; pos < uses.size(); pos++) {
        const uint8_t op = code[pos];
        if (op == OP_getfield || op == OP_putfield) {
            EXPECT_NE(uses[pos], 0) << "offset " << pos;
        }
        if (uses[pos] == kMadeUse) found.push_back(pos);
    }
    EXPECT_EQ(found, c.madeUses);
}

TEST(CodeCheck, ObjectsTheMethodMadeAreProvedForTheFieldsTheirClassHolds) {
    const MadeUsesCase cases[] = {
        {"a field of its own class, read and written from a local",
         "()I",
         [&](ClassBuilder &t) {
             return cat({makeInto(t, "Base", OP_astore_0),
                         {OP_aload_0, OP_iconst_2},
                         field(t, OP_putfield, "Base", "x", "I"),
                         {OP_aload_0},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn}});
         },
         {10, 14}},
        {"a field its superclass declares",
         "()I",
         [&](ClassBuilder &t) {
             return cat({makeInto(t, "Left", OP_astore_0),
                         {OP_aload_0},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn}});
         },
         {9}},
        {"the object on the stack, straight from its constructor",
         "()I",
         [&](ClassBuilder &t) {
             uint16_t c = t.classRef("Base");
             uint16_t init = t.methodRef("Base", "<init>", "()V");
             return cat({{OP_new, hi(c), lo(c), OP_dup, OP_invokespecial, hi(init), lo(init)},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn}});
         },
         {7}},
        {"made on one path, null on the other", "(I)I", nullOrMadeBase, {15}},
        {"made on one path, an argument on the other",
         "(LBase;)I",
         [&](ClassBuilder &t) {
             return cat({{OP_aload_0, OP_ifnull, 0, 6, OP_goto, 0, 11},
                         makeInto(t, "Base", OP_astore_0),
                         {OP_aload_0},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn}});
         },
         {}},
        {"objects of two classes made on two paths",
         "(I)I",
         [&](ClassBuilder &t) {
             return cat({{OP_iload_0, OP_ifeq, 0, 14},
                         makeInto(t, "Left", OP_astore_1),
                         {OP_goto, 0, 11},
                         makeInto(t, "Right", OP_astore_1),
                         {OP_aload_1},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn}});
         },
         {}},
        {"an object read back from a field",
         "()I",
         [&](ClassBuilder &t) {
             return cat({makeInto(t, "Base", OP_astore_0),
                         {OP_aload_0},
                         field(t, OP_putstatic, "B", "keep", "LBase;"),
                         field(t, OP_getstatic, "B", "keep", "LBase;"),
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn}});
         },
         {}},
        {"a cast of an object it made",
         "()I",
         [&](ClassBuilder &t) {
             uint16_t base = t.classRef("Base");
             return cat({makeInto(t, "Left", OP_astore_0),
                         {OP_aload_0, OP_checkcast, hi(base), lo(base)},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn}});
         },
         {}},
        // A class not loaded yet: its name is all the walk knows, so only its own fields.
        {"an object of a class not yet loaded, its own field and a field by its superclass's name",
         "()I",
         [&](ClassBuilder &t) {
             return cat({makeInto(t, "Later", OP_astore_0),
                         {OP_aload_0},
                         field(t, OP_getfield, "Later", "x", "I"),
                         {OP_aload_0},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_iadd, OP_ireturn}});
         },
         {9}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        checkMadeUses(c);
    }
}

// The array instructions whose array the method made (or null): their check has held the
// array to the element kind they take, so no run-time type test is left.
TEST(CodeCheck, ArraysTheMethodMadeAreProvedForTheirInstructions) {
    const MadeUsesCase cases[] = {
        {"an int array stored, read and measured from a local (its length needs no proof)",
         "()I",
         [](ClassBuilder &) {
             return Code{OP_bipush,   8,
                         OP_newarray, 10,
                         OP_astore_0, OP_aload_0,
                         OP_iconst_0, OP_iconst_5,
                         OP_iastore,  OP_aload_0,
                         OP_iconst_0, OP_iaload,
                         OP_aload_0,  OP_arraylength,
                         OP_iadd,     OP_ireturn};
         },
         {8, 11}},
        {"an array of objects",
         "()LRoot;",
         [](ClassBuilder &t) {
             uint16_t root = t.classRef("Root");
             return Code{OP_iconst_2, OP_anewarray, hi(root),  lo(root),  OP_astore_0,
                         OP_aload_0,  OP_iconst_0,  OP_aaload, OP_areturn};
         },
         {7}},
        // The outer array was made here; the inner one is an element, which proves nothing.
        {"an element of a two-dimensional array",
         "()I",
         [](ClassBuilder &t) {
             uint16_t grid = t.classRef("[[I");
             return Code{OP_iconst_2, OP_iconst_3, OP_multianewarray, hi(grid),    lo(grid),
                         2,           OP_astore_0, OP_aload_0,        OP_iconst_1, OP_aaload,
                         OP_iconst_2, OP_iaload,   OP_ireturn};
         },
         {9}},
        {"made on one path, null on the other",
         "(I)I",
         [](ClassBuilder &) { return nullOrMadeInts(); },
         {12}},
        {"made on one path, an argument on the other",
         "([I)I",
         [](ClassBuilder &) {
             return Code{OP_aload_0,  OP_ifnonnull, 0,         7,
                         OP_iconst_4, OP_newarray,  10,        OP_astore_0,
                         OP_aload_0,  OP_iconst_0,  OP_iaload, OP_ireturn};
         },
         {}},
        {"an array read back from a field",
         "()I",
         [](ClassBuilder &t) {
             uint16_t ints = t.fieldRef("B", "ints", "[I");
             return Code{OP_iconst_4,  OP_newarray, 10,       OP_putstatic, hi(ints),  lo(ints),
                         OP_getstatic, hi(ints),    lo(ints), OP_iconst_0,  OP_iaload, OP_ireturn};
         },
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        checkMadeUses(c);
    }
}

// What a debugger's change of a local must keep, at the offset where the frame stands: the
// made object or array a local holds there, or null that later meets one the method made.
TEST(CodeCheck, ADebuggerChangeOfALocalKeepsWhatTheProofsRestOn) {
    auto ints = [](ClassBuilder &) { return nullOrMadeInts(); };
    const struct {
        const char *name;
        std::function<Code(ClassBuilder &)> code;
        uint32_t offset;
        uint32_t slot;
        const char *valueType;
        LocalProof proof;
        const char *madeClass;  // kMadeObjectLocal
        char element;           // kMadeArrayLocal
    } cases[] = {
        {"an object it made",
         [&](ClassBuilder &t) {
             return cat({makeInto(t, "Left", OP_astore_1),
                         {OP_aload_1},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn}});
         },
         8, 1, "", kMadeObjectLocal, "Left", 0},
        {"a byte array it made",
         [](ClassBuilder &) {
             return Code{OP_iconst_2, OP_newarray, 8,         OP_astore_1,
                         OP_aload_1,  OP_iconst_0, OP_baload, OP_ireturn};
         },
         4, 1, "", kMadeArrayLocal, nullptr, 'B'},
        // Null at offset 2, made on one path further on: only an object of the made class
        // keeps the field's proof.
        {"null that meets an object it made, given a Base", nullOrMadeBase, 2, 1, "Base",
         kNoLocalProof, nullptr, 0},
        {"null that meets an object it made, given a Left", nullOrMadeBase, 2, 1, "Left",
         kOnlyNullLocal, nullptr, 0},
        {"null that meets an array it made, given an array of unknown type", ints, 2, 1, "",
         kOnlyNullLocal, nullptr, 0},
        {"null that meets an array it made, given an int array", ints, 2, 1, "[I", kNoLocalProof,
         nullptr, 0},
        // The local is overwritten on every path before anything rests on it.
        {"null that is replaced on every path",
         [](ClassBuilder &) {
             return Code{OP_aconst_null, OP_astore_1, OP_iconst_4, OP_newarray, 10,
                         OP_astore_1,    OP_aload_1,  OP_iconst_0, OP_iaload,   OP_ireturn};
         },
         2, 1, "", kNoLocalProof, nullptr, 0},
        // Once its constructor has run, the object in local 1 is one the method made.
        {"an object whose constructor has not run yet",
         [&](ClassBuilder &t) {
             uint16_t c = t.classRef("Base");
             uint16_t init = t.methodRef("Base", "<init>", "()V");
             return cat({{OP_new, hi(c), lo(c), OP_astore_1, OP_aload_1, OP_invokespecial, hi(init),
                          lo(init), OP_aload_1},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn}});
         },
         4, 1, "Base", kOnlyNullLocal, nullptr, 0},
        {"an array read back from a field",
         [](ClassBuilder &t) {
             uint16_t ints = t.fieldRef("B", "ints", "[I");
             return Code{OP_getstatic, hi(ints),       lo(ints),  OP_astore_1,
                         OP_aload_1,   OP_arraylength, OP_ireturn};
         },
         4, 1, "", kNoLocalProof, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClassBuilder b("B", "Root");
        b.addField(0x0009, "ints", "[I");
        b.addMethod(0x0009, "m", "(I)I", 6, 4, c.code(b));
        HandMadeProgram p;
        addFamily(p);
        p.add(b);
        TestVm vm({p.archive()}, bare());
        VmClass *cls = vm.load("B");
        ASSERT_NE(cls, nullptr);
        for (const char *name : {"Base", "Left", "Right"}) ASSERT_NE(vm.load(name), nullptr);
        VmClassMethod *m = getMethod(cls, createUtfString("m"), createUtfString("(I)I"), nullptr);
        ASSERT_NE(m, nullptr);
        const char *why = nullptr;
        ASSERT_TRUE(checkMethodCode(cls, m, &why)) << why;
        VmClass *made = nullptr;
        char element = 0;
        EXPECT_EQ(localProofAt(cls, m, c.offset, c.slot, c.valueType, made, element), c.proof);
        if (c.madeClass) {
            ASSERT_NE(made, nullptr);
            const UtfString name = className(made);
            EXPECT_EQ(std::string(name.bytes, name.length), c.madeClass);
        }
        EXPECT_EQ(element, c.element);
    }
}

// Ill-typed code and code with subroutines prove nothing, whatever the check's switch says.
TEST(CodeCheck, CodeTheWalkRefusesProvesNoReceiverUse) {
    WithoutTypeCheck untyped;
    const struct {
        const char *name;
        std::function<Code(ClassBuilder &)> code;
    } cases[] = {
        {"an int stored in local 0",
         [](ClassBuilder &t) {
             return cat({{OP_iconst_1, OP_istore_0, OP_aload_0},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn}});
         }},
        {"a subroutine",
         [](ClassBuilder &t) {
             return cat({{OP_jsr, 0, 8, OP_aload_0},
                         field(t, OP_getfield, "Base", "x", "I"),
                         {OP_ireturn, OP_astore_1, OP_ret, 1}});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClassBuilder b("B", "Base");
        b.addMethod(0x0001, "m", "()I", 6, 4, c.code(b));
        HandMadeProgram p;
        addFamily(p);
        p.add(b);
        TestVm vm({p.archive()}, bare());
        VmClass *cls = vm.load("B");
        ASSERT_NE(cls, nullptr);
        VmClassMethod *m = getMethod(cls, createUtfString("m"), createUtfString("()I"), nullptr);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(checkMethodCode(cls, m));  // the structure is sound
        std::vector<uint8_t> uses{1};
        EXPECT_FALSE(proveObjectUses(cls, m, uses));
        EXPECT_TRUE(uses.empty());
    }
}

}  // namespace
