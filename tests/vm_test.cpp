// VM lifecycle tests: the areas VmInit allocates and VmFree releases, the error record (first
// error wins, names cut to 39 characters, the running frame), the error report on standard error
// (repeated frames collapsed, the option that raises a limit), and starting and stopping an
// application on a hand-made main window class.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "archive_support.h"
#include "class_builder.h"
#include "engine/frames.h"
#include "engine/opcodes.h"
#include "vm_fixture.h"

namespace {

// The comma expression runs during static initialisation, so error reports are off before any test
// starts; the report tests switch them on only around a captured run and switch them off again.
const bool quietErrors = (vmReportErrors = false, true);

using ClassFiles = std::vector<std::pair<std::string, std::string>>;

// Builds a VM from hand-made classes only: no class library, and no String class at start. Passing
// 0 for the native stack lets a case force a native stack overflow.
VmOptions handMade(uint32_t nativeStackBytes = 8192) {
    VmOptions o;
    o.withClassLibrary = false;
    o.loadStringClass = false;
    o.nativeStackBytes = nativeStackBytes;
    return o;
}

// Pairs the built class's name with its bytes, the form writeArchive takes.
std::pair<std::string, std::string> file(const ClassBuilder &b) {
    return {b.name(), b.bytes()};
}

// Each class becomes an entry named after it plus ".class". The entries are sorted by name, so the
// archive does not depend on the order the caller gave. The file is always "classes.tsk", so a
// second call in the same directory overwrites the first archive.
std::string writeArchive(const TempDir &dir, const ClassFiles &classes) {
    ArchiveEntries entries;
    for (const auto &[cls, bytes] : classes) entries.emplace_back(cls + ".class", bytes);
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::string path = dir.file("classes.tsk");
    writeFile(path, plainArchiveBytes(entries));
    return path;
}

// Makes a UtfString from a C string, for the detail arguments of VmError.
UtfString utf(const char *text) {
    return createUtfString(text);
}

// Code that sets the static int `field` (a Fieldref of the same class) to `value`.
std::vector<uint8_t> setStatic(uint16_t field, uint8_t value) {
    // The Fieldref index goes into two operand bytes, high then low. bipush pushes a signed byte,
    // so values up to 127 are stored as given; 7 stores 7. The code needs a stack depth of 1,
    // which matches the max stack every caller passes.
    return {OP_bipush, value, OP_putstatic, hi(field), lo(field), OP_return};
}

// Pushes 1 and 0, and idiv faults before pop runs. The code needs a stack depth of 2, so every
// method using it declares a max stack of 2.
const std::vector<uint8_t> kDivideByZero = {OP_iconst_1, OP_iconst_0, OP_idiv, OP_pop, OP_return};

// Forty characters is one more than the record keeps, so the stored class name drops the final
// '9'.
const std::string kLongClassName = "app/Abcdefghijklmnopqrstuvwxyz0123456789";  // 40 characters
// Thirty characters leave room for only 9 of the descriptor's characters in a 39-character frame
// method: "(IIIIIIII".
const std::string kLongMethodName(30, 'm');
const std::string kLongDescriptor = "(IIIIIIIIIIIIIIIII)V";  // 20 characters, 17 parameters

// The root, String and main window classes a start needs, and a few applications.
std::string appArchive(const TempDir &dir, bool withMainWindow = true, bool withOnExit = true) {
    // The root class has an empty superclass name and a "()V" constructor that only returns. Its
    // archive entry is named "mivo/lang/Object" while the class inside is built as
    // "java/lang/Object".
    ClassBuilder root("java/lang/Object", "");
    root.addMethod(ACC_PUBLIC, "<init>", "()V", 0, 1, {OP_return});
    ClassBuilder string("java/lang/String");
    string.addField(0, "value", "[C");
    ClassFiles files{{"mivo/lang/Object", root.bytes()}, {"mivo/lang/String", string.bytes()}};

    // Padding constants shift the main window's Fieldref indexes away from the applications',
    // so a method run against the wrong class's constants fails visibly.
    ClassBuilder window("mivo/ui/MainWindow");
    for (int i = 0; i < 8; i++) window.integer(1000 + i);
    // Each of these static ints stays 0 until the matching method runs; the tests read them
    // through staticVar.
    window.addField(ACC_STATIC, "ctorRan", "I");
    window.addField(ACC_STATIC, "started", "I");
    window.addField(ACC_STATIC, "exited", "I");
    // This constructor only sets ctorRan. It calls no superclass constructor, so ctorRan shows
    // exactly when MainWindow's own constructor runs.
    window.addMethod(ACC_PUBLIC, "<init>", "()V", 1, 1,
                     setStatic(window.fieldRef("mivo/ui/MainWindow", "ctorRan", "I"), 1));
    window.addMethod(ACC_PUBLIC, "onStart", "()V", 1, 1,
                     setStatic(window.fieldRef("mivo/ui/MainWindow", "started", "I"), 1));
    // Without onExit, stopping an application can only pop its object (StopWithoutOnExitOnlyPops).
    if (withOnExit) {
        window.addMethod(ACC_PUBLIC, "onExit", "()V", 1, 1,
                         setStatic(window.fieldRef("mivo/ui/MainWindow", "exited", "I"), 1));
    }
    // Leaving out the main window makes every start fail while looking that class up, with
    // "mivo/ui/MainWindow" as the detail.
    if (withMainWindow) files.push_back(file(window));

    // Not a subclass of the main window, so a start refuses it without recording an error.
    files.push_back(file(ClassBuilder("app/Plain")));
    // A class file without any constructor, which no compiler writes.
    files.push_back(file(ClassBuilder("app/NoCtor", "mivo/ui/MainWindow")));
    // A constructor of its own that sets ctor (and does not call its superclass's); onStart and
    // onExit are inherited.
    ClassBuilder child("app/Child", "mivo/ui/MainWindow");
    child.addField(ACC_STATIC, "ctor", "I");
    child.addMethod(ACC_PUBLIC, "<init>", "()V", 1, 1,
                    setStatic(child.fieldRef("app/Child", "ctor", "I"), 1));
    files.push_back(file(child));
    files.push_back(
        file(ClassBuilder("app/Abstract", "mivo/ui/MainWindow", ACC_PUBLIC | ACC_ABSTRACT)));

    // The constructor divides by zero. Its onStart writes Failing's own started field, not
    // MainWindow's, so a 0 there shows that onStart never ran.
    ClassBuilder failing("app/Failing", "mivo/ui/MainWindow");
    failing.addField(ACC_STATIC, "started", "I");
    failing.addMethod(ACC_PUBLIC, "<init>", "()V", 2, 1, kDivideByZero);
    failing.addMethod(ACC_PUBLIC, "onStart", "()V", 1, 1,
                      setStatic(failing.fieldRef("app/Failing", "started", "I"), 1));
    files.push_back(file(failing));

    // Full.<init> sets ctor; onStart copies ctor into seenCtor; onExit sets exited.
    ClassBuilder full("app/Full", "mivo/ui/MainWindow");
    full.addField(ACC_STATIC, "ctor", "I");
    full.addField(ACC_STATIC, "seenCtor", "I");
    full.addField(ACC_STATIC, "exited", "I");
    // ctor is set to 7 by the constructor, and onStart copies it into seenCtor. seenCtor is
    // therefore 7 only if the constructor ran before onStart; otherwise it is 0. Because Full
    // overrides both onStart and onExit, MainWindow's counters stay 0.
    uint16_t ctor = full.fieldRef("app/Full", "ctor", "I");
    uint16_t seen = full.fieldRef("app/Full", "seenCtor", "I");
    full.addMethod(ACC_PUBLIC, "<init>", "()V", 1, 1, setStatic(ctor, 7));
    full.addMethod(ACC_PUBLIC, "onStart", "()V", 1, 1,
                   {OP_getstatic, hi(ctor), lo(ctor), OP_putstatic, hi(seen), lo(seen), OP_return});
    full.addMethod(ACC_PUBLIC, "onExit", "()V", 1, 1,
                   setStatic(full.fieldRef("app/Full", "exited", "I"), 1));
    files.push_back(file(full));

    // A constructor with parameters is not the "()V" one.
    ClassBuilder withArgs("app/WithArgs", "mivo/ui/MainWindow");
    withArgs.addField(ACC_STATIC, "ctor", "I");
    // Max locals is 2: the receiver plus the int parameter.
    withArgs.addMethod(ACC_PUBLIC, "<init>", "(I)V", 1, 2,
                       setStatic(withArgs.fieldRef("app/WithArgs", "ctor", "I"), 1));
    files.push_back(file(withArgs));

    // A static method takes no receiver, so its 17 int parameters fill exactly the 17 locals. Its
    // max stack is 2, as kDivideByZero needs.
    ClassBuilder longName(kLongClassName);
    longName.addMethod(ACC_STATIC, kLongMethodName, kLongDescriptor, 2, 17, kDivideByZero);
    files.push_back(file(longName));

    // Outer.run calls Inner.fail, so the fault happens one frame below run. Outer.ok returns
    // normally, leaving no frame behind.
    ClassBuilder inner("Inner");
    inner.addMethod(ACC_STATIC, "fail", "()V", 2, 0, kDivideByZero);
    ClassBuilder outer("Outer");
    uint16_t fail = outer.methodRef("Inner", "fail", "()V");
    outer.addMethod(ACC_STATIC, "run", "()V", 0, 0,
                    {OP_invokestatic, hi(fail), lo(fail), OP_return});
    outer.addMethod(ACC_STATIC, "ok", "()V", 0, 0, {OP_return});
    files.push_back(file(inner));
    files.push_back(file(outer));
    return writeArchive(dir, files);
}

// ---- Areas ----------------------------------------------------------------------------------

TEST(VmAreas, InitSetsSizesInCellsAndEmptyState) {
    // Every test that calls VmInit must end with VmFree, because the next test starts by checking
    // that the VM is not initialised.
    ASSERT_EQ(vmInitialized, 0);
    // Stack sizes are given in bytes and kept in cells of four bytes, rounded down: 1001 and 1003
    // both give 250. The class heap stays in bytes, 5001. The fourth argument is not checked here.
    VmInit(1001, 1003, 5001, 20000);
    ASSERT_EQ(vmInitialized, 1);
    EXPECT_EQ(vmStackSize, 250);
    EXPECT_EQ(nmStackSize, 250);
    EXPECT_EQ(classHeapSize, 5001u);
    EXPECT_EQ(vmStackPtr, 0);
    EXPECT_EQ(nmStackPtr, 0);
    // The first word is reserved so that class-heap offset 0 never names a record.
    EXPECT_EQ(classHeapUsed, 4u);
    EXPECT_NE(vmStack, nullptr);
    EXPECT_NE(nmStack, nullptr);
    ASSERT_NE(classHeap, nullptr);
    // The whole class heap starts zeroed, including the reserved first word.
    EXPECT_TRUE(std::all_of(classHeap, classHeap + classHeapSize, [](uint8_t b) { return !b; }));
    EXPECT_TRUE(std::all_of(std::begin(classHashList), std::end(classHashList),
                            [](VmClass *c) { return c == nullptr; }));
    EXPECT_EQ(vmStatus.errorCode, 0);
    EXPECT_EQ(stringClass, nullptr);
    VmFree();
    EXPECT_EQ(vmInitialized, 0);
}

// A second VmInit while the VM is initialised changes nothing. The stacks keep 1000 cells (4000 /
// 4) instead of 2000, and the error recorded before the call survives.
TEST(VmAreas, SecondInitKeepsTheFirstAreasAndTheError) {
    ASSERT_EQ(vmInitialized, 0);
    VmInit(4000, 4000, 8000, 20000);
    ASSERT_EQ(vmInitialized, 1);
    Var *stack = vmStack;
    ObjectRef *natives = nmStack;
    uint8_t *classes = classHeap;
    VmQuickError(ERR_BadOpcode);
    VmInit(8000, 8000, 16000, 40000);
    EXPECT_EQ(vmStack, stack);
    EXPECT_EQ(nmStack, natives);
    EXPECT_EQ(classHeap, classes);
    EXPECT_EQ(vmStackSize, 1000);
    EXPECT_EQ(nmStackSize, 1000);
    EXPECT_EQ(classHeapSize, 8000u);
    EXPECT_EQ(vmStatus.errorCode, ERR_BadOpcode);
    VmFree();
}

TEST(VmAreas, FreeTwiceOrWithoutInitDoesNothing) {
    ASSERT_EQ(vmInitialized, 0);
    VmFree();  // never initialised: nothing to release
    EXPECT_EQ(vmInitialized, 0);
    VmInit(4000, 4000, 8000, 20000);
    ASSERT_EQ(vmInitialized, 1);
    VmFree();
    EXPECT_EQ(vmInitialized, 0);
    // Free sets the area pointers back to null, and the second VmFree below relies on that state.
    EXPECT_EQ(vmStack, nullptr);
    EXPECT_EQ(nmStack, nullptr);
    EXPECT_EQ(classHeap, nullptr);
    VmFree();  // a double release would be caught by the address sanitizer
    EXPECT_EQ(vmInitialized, 0);
}

// A fresh VmInit after VmFree clears the error code and detail left by the failed load. It also
// resets the class heap to its 4 reserved bytes and empties the hash table, and app/Plain then
// loads again without error.
TEST(VmAreas, InitAfterFreeStartsFromScratch) {
    TempDir dir;
    TestVm vm({appArchive(dir)}, handMade());
    ASSERT_NE(vm.load("app/Plain"), nullptr);
    EXPECT_EQ(vm.load("app/Missing"), nullptr);
    ASSERT_NE(vmStatus.errorCode, 0);
    VmFree();
    VmInit(8192, 8192, 200000, 200000);
    ASSERT_EQ(vmInitialized, 1);
    EXPECT_EQ(vmStatus.errorCode, 0);
    EXPECT_STREQ(vmStatus.detail, "");
    EXPECT_EQ(classHeapUsed, 4u);
    EXPECT_TRUE(std::all_of(std::begin(classHashList), std::end(classHashList),
                            [](VmClass *c) { return c == nullptr; }));
    VmClass *plain = vm.load("app/Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(vmStatus.errorCode, 0);
}

// ---- The error record -----------------------------------------------------------------------

TEST(VmErrorRecord, FirstErrorWins) {
    TempDir dir;
    TestVm vm({appArchive(dir)}, handMade());
    VmClass *plain = vm.load("app/Plain");
    VmClass *full = vm.load("app/Full");
    ASSERT_TRUE(plain && full);
    UtfString first = utf("first"), second = utf("second");
    VmError(ERR_CantFindField, plain, &first, nullptr);
    VmError(ERR_BadClass, full, &second, &second);
    VmQuickError(ERR_StackOverflow);
    EXPECT_EQ(vmStatus.errorCode, ERR_CantFindField);
    EXPECT_STREQ(vmStatus.subjectClass, "app/Plain");
    EXPECT_STREQ(vmStatus.detail, "first");
    EXPECT_STREQ(vmStatus.frameClass, "");
    EXPECT_STREQ(vmStatus.frameMethod, "");
    EXPECT_STREQ(vm.errorMessage(), "can't find field");
}

// The detail is the first text followed by the second, cut to 39 characters. For example, 30 'a'
// plus 20 'b' keeps all 30 'a' and 9 'b'; with 39 characters already used, "xyz" is dropped. A
// missing or empty part adds nothing.
TEST(VmErrorRecord, TextsAreCutTo39Characters) {
    const std::string a30(30, 'a'), a39(39, 'a'), a45(45, 'a'), b20(20, 'b');
    struct Case {
        const char *what;
        const std::string *detail1, *detail2;
        std::string expected;
    };
    const std::string empty, q = "q", xyz = "xyz";
    const Case cases[] = {
        {"30 + 20", &a30, &b20, a30 + std::string(9, 'b')},
        {"45 alone", &a45, nullptr, a39},
        {"39 + more", &a39, &xyz, a39},
        {"second alone", nullptr, &xyz, "xyz"},
        {"empty + q", &empty, &q, "q"},
        {"none", nullptr, nullptr, ""},
    };
    TempDir dir;
    std::string archive = appArchive(dir);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own VM, because the first error recorded would otherwise block the
        // next case's error.
        TestVm vm({archive}, handMade());
        VmClass *named = vm.load(kLongClassName.c_str());
        ASSERT_NE(named, nullptr) << vm.errorMessage();
        UtfString d1{}, d2{};
        // The UtfString takes the text with an explicit length, so the bytes need no terminator.
        if (c.detail1) d1 = UtfString{c.detail1->data(), static_cast<uint32_t>(c.detail1->size())};
        if (c.detail2) d2 = UtfString{c.detail2->data(), static_cast<uint32_t>(c.detail2->size())};
        VmError(ERR_CantFindMethod, named, c.detail1 ? &d1 : nullptr, c.detail2 ? &d2 : nullptr);
        EXPECT_EQ(std::string(vmStatus.detail), c.expected);
        EXPECT_EQ(std::string(vmStatus.subjectClass), kLongClassName.substr(0, 39));
    }
}

// The frame method is the method name followed by its descriptor, cut to 39 characters: 30 'm'
// plus "(IIIIIIII". After the fault the VM stack pointer is back to 0.
TEST(VmErrorRecord, RunningMethodIsRecordedCut) {
    TempDir dir;
    TestVm vm({appArchive(dir)}, handMade());
    std::vector<Var> args(17, 3);
    ASSERT_TRUE(vm.runStatic(kLongClassName.c_str(), kLongMethodName.c_str(),
                             kLongDescriptor.c_str(), args));
    EXPECT_STREQ(vm.errorMessage(), "divide by zero");
    EXPECT_EQ(std::string(vmStatus.frameClass), kLongClassName.substr(0, 39));
    EXPECT_EQ(std::string(vmStatus.frameMethod), kLongMethodName + kLongDescriptor.substr(0, 9));
    EXPECT_EQ(vmStackPtr, 0);
}

// The error records the frame where the fault happened (Inner.fail), not the frame that made the
// call (Outer.run).
TEST(VmErrorRecord, InnermostFrameIsRecorded) {
    TempDir dir;
    TestVm vm({appArchive(dir)}, handMade());
    ASSERT_TRUE(vm.runStatic("Outer", "run"));
    EXPECT_STREQ(vm.errorMessage(), "divide by zero");
    EXPECT_STREQ(vmStatus.frameClass, "Inner");
    EXPECT_STREQ(vmStatus.frameMethod, "fail()V");
}

// Once every method has returned, a later load error records no frame. The subject class is empty
// because no loaded class is involved, and the detail holds the missing class's name.
TEST(VmErrorRecord, NoFrameOnceMethodsHaveReturned) {
    TempDir dir;
    TestVm vm({appArchive(dir)}, handMade());
    ASSERT_TRUE(vm.runStatic("Outer", "ok"));
    ASSERT_EQ(vmStatus.errorCode, 0);
    EXPECT_EQ(vm.load("app/Missing"), nullptr);
    EXPECT_STREQ(vm.errorMessage(), "can't find class");
    EXPECT_STREQ(vmStatus.frameClass, "");
    EXPECT_STREQ(vmStatus.frameMethod, "");
    EXPECT_STREQ(vmStatus.subjectClass, "");
    EXPECT_STREQ(vmStatus.detail, "app/Missing");
}

// ---- The error report -----------------------------------------------------------------------

std::vector<std::string> lines(const std::string &text) {
    // getline splits on newlines and yields no empty last line after a final newline; empty text
    // gives no lines.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A repeat collapses only if the collapsed form saves lines. For example, "f" four times becomes
// one "at f" line plus a count of 3 more, 2 lines instead of 4. Two "a" frames would give 2 lines
// either way, so they are written out. For x x y repeated three times, the three-frame group takes
// 4 lines, while collapsing each "x x" pair would save nothing.
TEST(VmErrorReport, RepeatedFramesAreWrittenOnceWithACount) {
    using Names = std::vector<std::string>;
    struct Case {
        Names names;
        Names expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{"a"}, {"  at a"}},
        // Two of one frame take no more lines than the collapsed form.
        {{"a", "a", "b"}, {"  at a", "  at a", "  at b"}},
        {{"g", "f", "f", "f", "f", "m"},
         {"  at g", "  at f", "  ... the same frame 3 more times", "  at m"}},
        // Mutual recursion: the group is written once, a partial group after it in full.
        {{"a", "b", "a", "b", "a", "b", "a", "c"},
         {"  at a", "  at b", "  ... the same 2 frames 2 more times", "  at a", "  at c"}},
        {{"a", "b", "a", "b"}, {"  at a", "  at b", "  ... the same 2 frames 1 more time"}},
        // The group that saves the most lines wins over a shorter one inside it.
        {{"x", "x", "y", "x", "x", "y", "x", "x", "y"},
         {"  at x", "  at x", "  at y", "  ... the same 3 frames 2 more times"}},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const std::string &n : c.names) joined += n + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(collapseRepeatedFrames(c.names), c.expected);
    }
}

// Runs T.run()V, whose code `makeCode` writes into T, with the classes `more` beside it in a VM
// without the class library, and returns the lines of the error report on standard error.
std::vector<std::string> reportOf(
    const std::function<std::vector<uint8_t>(ClassBuilder &)> &makeCode, VmOptions options,
    const std::vector<ClassBuilder> &more = {}) {
    // T's run method is static, with a max stack of 4 and one local; its code comes from makeCode
    // so that constants it adds land in T's own pool. Reports are switched on only while standard
    // error is captured, so other tests stay quiet.
    HandMadeProgram p;
    ClassBuilder t("T", "Root");
    t.addMethod(ACC_PUBLIC | ACC_STATIC, "run", "()V", 4, 1, makeCode(t));
    p.add(t);
    for (const ClassBuilder &c : more) p.add(c);
    TestVm vm({p.archive()}, options);
    vmReportErrors = true;
    testing::internal::CaptureStderr();
    vm.runStatic("T", "run");
    std::string report = testing::internal::GetCapturedStderr();
    vmReportErrors = false;
    return lines(report);
}

// Deep.down calls itself with no end, so the run ends in a stack overflow. The report has 5 lines:
// the error, the innermost frame once, a count of its repeats, the caller T.run, and the hint,
// which names /s and suggests 16384 for the 8192-byte stack.
TEST(VmErrorReport, DeepRecursionIsOneFrameWithACount) {
    ClassBuilder deep("Deep", "Root");
    const uint16_t self = deep.methodRef("Deep", "down", "()V");
    deep.addMethod(ACC_PUBLIC | ACC_STATIC, "down", "()V", 0, 0,
                   {OP_invokestatic, hi(self), lo(self), OP_return});
    std::vector<std::string> report = reportOf(
        [](ClassBuilder &t) {
            const uint16_t down = t.methodRef("Deep", "down", "()V");
            return std::vector<uint8_t>{OP_invokestatic, hi(down), lo(down), OP_return};
        },
        handMade(), {deep});
    ASSERT_EQ(report.size(), 5u) << testing::PrintToString(report);
    EXPECT_EQ(report[0], "mivo: error: stack overflow");
    EXPECT_EQ(report[1], "  at Deep.down()V");
    std::smatch count;
    ASSERT_TRUE(std::regex_match(report[2], count,
                                 std::regex(R"(  \.\.\. the same frame (\d+) more times)")))
        << report[2];
    // An 8192-byte stack holds a few hundred of these frames.
    EXPECT_GT(std::stoi(count[1]), 300);
    EXPECT_EQ(report[3], "  at T.run()V");
    EXPECT_EQ(report[4],
              "  the VM stack holds 8192 bytes; raise it with /s (for example /s 16384)");
}

TEST(VmErrorReport, LimitsNameTheOptionThatRaisesThem) {
    auto options = [](uint32_t nativeStack, uint32_t classHeap, uint32_t objectHeap) {
        VmOptions o = handMade(nativeStack);
        o.classHeapBytes = classHeap;
        o.objectHeapBytes = objectHeap;
        return o;
    };
    struct Case {
        const char *error;
        std::function<std::vector<uint8_t>(ClassBuilder &)> code;
        VmOptions options;
        const char *limit;
    };
    const Case cases[] = {
        {"out of object memory",
         [](ClassBuilder &t) {
             // newarray type 10 makes an int array, so 100000 elements need about 400000 bytes
             // against a 50000-byte object heap. The hint suggests 160000, not double the size in
             // force.
             const uint16_t n = t.integer(100000);
             return std::vector<uint8_t>{OP_ldc_w, hi(n),  lo(n),    OP_newarray,
                                         10,       OP_pop, OP_return};
         },
         options(8192, 200000, 50000),
         "  the object heap holds 50000 bytes; raise it with /m (for example /m 160000)"},
        // Above the default the example doubles the size in force.
        {"out of object memory",
         [](ClassBuilder &t) {
             // 150000 ints need about 600000 bytes against 120000, and the example doubles 120000
             // to 240000.
             const uint16_t n = t.integer(150000);
             return std::vector<uint8_t>{OP_ldc_w, hi(n),  lo(n),    OP_newarray,
                                         10,       OP_pop, OP_return};
         },
         options(8192, 200000, 120000),
         "  the object heap holds 120000 bytes; raise it with /m (for example /m 240000)"},
        // Nested arrays keep the outer one on the native stack while they make the inner ones.
        {"native stack overflow",
         [](ClassBuilder &t) {
             const uint16_t ii = t.classRef("[[I");
             return std::vector<uint8_t>{
                 OP_iconst_2, OP_iconst_2, OP_multianewarray, hi(ii), lo(ii), 2, OP_pop, OP_return};
         },
         options(0, 200000, 200000),
         "  the native stack holds 0 bytes; raise it with /t (for example /t 16384)"},
        {"out of class memory", [](ClassBuilder &) { return std::vector<uint8_t>{OP_return}; },
         options(8192, 100, 200000),
         "  the class heap holds 100 bytes; raise it with /l (for example /l 160000)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> report = reportOf(c.code, c.options);
        // Only the first line (the error) and the last line (the hint) are fixed; the frame lines
        // between them vary.
        ASSERT_GE(report.size(), 2u) << testing::PrintToString(report);
        EXPECT_EQ(report.front(), std::string("mivo: error: ") + c.error);
        EXPECT_EQ(report.back(), c.limit);
    }
}

// A fault of an instruction explains itself on the detail line, in full; an error without such
// a sentence keeps the record's class and detail lines. A method the code check refuses is named
// with the reason and the instruction's offset.
TEST(VmErrorReport, TheDetailLineSaysWhatTheInstructionFound) {
    ClassBuilder holder("Holder", "Root");
    // z is an instance field, so getfield needs an object; in the first case it is given an Other.
    holder.addField(ACC_PUBLIC, "z", "I");
    ClassBuilder other("Other", "Root");
    const struct {
        const char *name;
        std::function<std::vector<uint8_t>(ClassBuilder &)> code;
        std::vector<std::string> report;
        // The optional holds a WithoutTypeCheck only for that case's iteration, letting ill-typed
        // code get past the code check to the run-time test.
        bool untyped = false;  // ill-typed code that reaches the run-time test behind the check
    } cases[] = {
        {"a field of an object of another class",
         [](ClassBuilder &t) {
             const uint16_t o = t.classRef("Other");
             const uint16_t z = t.fieldRef("Holder", "z", "I");
             return std::vector<uint8_t>{OP_new, hi(o), lo(o),    OP_getfield,
                                         hi(z),  lo(z), OP_return};
         },
         {"mivo: error: bad opcode", "  at T.run()V",
          "  detail: getfield Holder.z on an object of class Other"},
         true},
        {"an instruction the code check refuses",
         [](ClassBuilder &) {
             // Offsets are iconst_2 at 0, newarray with its type byte at 1 and 2, iconst_0 at 3,
             // iconst_1 at 4, and iastore at 5. Type 8 makes a byte array, so iastore fails the
             // check. Because the method is refused before it runs, no "at" line appears.
             return std::vector<uint8_t>{OP_iconst_2, OP_newarray, 8,        OP_iconst_0,
                                         OP_iconst_1, OP_iastore,  OP_return};
         },
         {"mivo: error: bad opcode",
          "  detail: T.run()V is malformed: iastore on a byte[] at offset 5"}},
        {"a method whose name and descriptor exceed the record's 39 characters",
         [](ClassBuilder &t) {
             // The two null references are the arguments. The detail names the whole method,
             // longer than the record's 39 characters.
             const uint16_t m = t.methodRef("Holder", "aMethodWithALongName",
                                            "(Ljava/lang/String;Ljava/lang/String;)V");
             return std::vector<uint8_t>{OP_aconst_null, OP_aconst_null, OP_invokestatic,
                                         hi(m),          lo(m),          OP_return};
         },
         {"mivo: error: can't find method", "  at T.run()V",
          "  detail: class Holder declares no method "
          "aMethodWithALongName(Ljava/lang/String;Ljava/lang/String;)V"}},
        {"a field the loader does not find",
         [](ClassBuilder &t) {
             // Here the report falls back to the record: a class line, and a detail that joins the
             // field name and descriptor as "missingI".
             const uint16_t f = t.fieldRef("Holder", "missing", "I");
             return std::vector<uint8_t>{OP_getstatic, hi(f), lo(f), OP_return};
         },
         {"mivo: error: can't find field", "  at T.run()V", "  class: Holder",
          "  detail: missingI"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<WithoutTypeCheck> untyped;
        if (c.untyped) untyped.emplace();
        EXPECT_EQ(reportOf(c.code, handMade(), {holder, other}), c.report);
    }
}

TEST(VmErrorReport, FramesNameTheirSourceFileAndLine) {
    // tests/java/trace/Trace.java: the lines there are the ones expected here.
    const struct {
        const char *method;
        std::vector<std::string> report;
    } cases[] = {
        {"run",
         {"mivo: error: divide by zero", "  at app.debug.Trace.divide(Trace.java:9)",
          "  at app.debug.Trace.run(Trace.java:14)"}},
        // A class initialiser runs in an invocation of its own: its frames and the caller's.
        {"viaInitialiser",
         {"mivo: error: null array access", "  at app.debug.Late.compute(Trace.java:34)",
          "  at app.debug.Late.<clinit>(Trace.java:30)",
          "  at app.debug.Trace.viaInitialiser(Trace.java:19)"}},
        // A native has no lines: it keeps its descriptor; its caller gives the line of the call.
        {"viaNative",
         {"mivo: error: null array access",
          "  at mivo/sys/Vm.copyArray(Ljava/lang/Object;ILjava/lang/Object;II)Z",
          "  at app.debug.Trace.viaNative(Trace.java:25)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        // This VM uses the default options and a prebuilt archive, so the frames carry source
        // files and line numbers. Class names are printed with dots; the native frame keeps
        // slashes and its descriptor.
        TestVm vm({fixturePath("trace.tsk")});
        vmReportErrors = true;
        testing::internal::CaptureStderr();
        vm.runStatic("app/debug/Trace", c.method);
        std::string report = testing::internal::GetCapturedStderr();
        vmReportErrors = false;
        EXPECT_EQ(lines(report), c.report) << report;
    }
}

// ---- Starting and stopping an application ---------------------------------------------------

struct AppStart : ::testing::Test {
    // Each start test gets its own temporary directory for the archive it builds.
    TempDir dir;
};

// app/Child's own constructor runs, but MainWindow's does not, because Child's never calls it. The
// inherited onStart sets MainWindow.started. Starting also loads the String class, which the
// hand-made options skip at init. The application object stays as the only native-stack entry
// until VmStopApp runs onExit and pops it.
TEST_F(AppStart, OwnConstructorThenInheritedOnStart) {
    TestVm vm({appArchive(dir)}, handMade());
    ObjectRef app = VmStartApp("app/Child");
    ASSERT_NE(app, 0u) << vm.errorMessage();
    EXPECT_EQ(vmStatus.errorCode, 0);
    EXPECT_NE(stringClass, nullptr);
    EXPECT_EQ(objectClass(objectPtr(app)), vm.load("app/Child"));
    // Only the class's own constructor runs (the superclass's runs when that one calls it); the
    // inherited onStart runs in its own class.
    EXPECT_EQ(vm.staticVar("app/Child", "ctor"), 1);
    EXPECT_EQ(vm.staticVar("mivo/ui/MainWindow", "ctorRan"), 0);
    EXPECT_EQ(vm.staticVar("mivo/ui/MainWindow", "started"), 1);
    ASSERT_EQ(nmStackPtr, 1);
    EXPECT_EQ(nmStack[0], app);

    VmStopApp(app);
    EXPECT_EQ(vm.staticVar("mivo/ui/MainWindow", "exited"), 1);
    EXPECT_EQ(nmStackPtr, 0);
    EXPECT_EQ(vmStatus.errorCode, 0);
}

// seenCtor equals 7 only because the constructor ran before onStart. Full's overrides leave
// MainWindow's started and exited at 0.
TEST_F(AppStart, ConstructorRunsBeforeOnStart) {
    TestVm vm({appArchive(dir)}, handMade());
    ObjectRef app = VmStartApp("app/Full");
    ASSERT_NE(app, 0u) << vm.errorMessage();
    EXPECT_EQ(vm.staticVar("app/Full", "seenCtor"), 7);
    EXPECT_EQ(vm.staticVar("mivo/ui/MainWindow", "started"), 0);
    VmStopApp(app);
    EXPECT_EQ(vm.staticVar("app/Full", "exited"), 1);
    EXPECT_EQ(vm.staticVar("mivo/ui/MainWindow", "exited"), 0);
    EXPECT_EQ(nmStackPtr, 0);
    EXPECT_EQ(vmStatus.errorCode, 0);
}

TEST_F(AppStart, MainWindowItselfIsAnApplication) {
    TestVm vm({appArchive(dir)}, handMade());
    ObjectRef app = VmStartApp("mivo/ui/MainWindow");
    ASSERT_NE(app, 0u) << vm.errorMessage();
    EXPECT_EQ(vm.staticVar("mivo/ui/MainWindow", "ctorRan"), 1);
    EXPECT_EQ(vm.staticVar("mivo/ui/MainWindow", "started"), 1);
}

// The refusal records no error code, and neither the (I)V constructor nor onStart runs.
TEST_F(AppStart, ClassWhoseConstructorsAllTakeArgumentsIsRefused) {
    TestVm vm({appArchive(dir)}, handMade());
    // Only a "()V" constructor can make the application object: without one nothing is made
    // and nothing runs.
    EXPECT_EQ(VmStartApp("app/WithArgs"), 0u);
    EXPECT_EQ(vmStatus.errorCode, 0);
    EXPECT_EQ(vm.staticVar("app/WithArgs", "ctor"), 0);
    EXPECT_EQ(vm.staticVar("mivo/ui/MainWindow", "started"), 0);
    EXPECT_EQ(nmStackPtr, 0);
}

// A class file without any constructor would start without its superclass's constructor and
// fail later inside the library: it is refused at once, with a line that says why.
TEST_F(AppStart, ClassWithoutAnyConstructorIsRefused) {
    TestVm vm({appArchive(dir)}, handMade());
    vmReportErrors = true;
    testing::internal::CaptureStderr();
    // The refusal is written to standard error, yet the error code stays 0 and nothing is pushed.
    EXPECT_EQ(VmStartApp("app/NoCtor"), 0u);
    std::string err = testing::internal::GetCapturedStderr();
    vmReportErrors = false;
    EXPECT_EQ(err,
              "mivo: class app/NoCtor has no constructor at all (its class file declares no "
              "<init>), so no object of it can be made\n");
    EXPECT_EQ(vmStatus.errorCode, 0);
    EXPECT_EQ(vm.staticVar("mivo/ui/MainWindow", "ctorRan"), 0);
    EXPECT_EQ(vm.staticVar("mivo/ui/MainWindow", "started"), 0);
    EXPECT_EQ(nmStackPtr, 0);
}

// The application is over from the constructor's error on: onStart does not run after it.
TEST_F(AppStart, OnStartDoesNotRunAfterAFailedConstructor) {
    TestVm vm({appArchive(dir)}, handMade());
    ObjectRef app = VmStartApp("app/Failing");
    EXPECT_NE(app, 0u);
    EXPECT_STREQ(vm.errorMessage(), "divide by zero");
    EXPECT_STREQ(vmStatus.frameClass, "app/Failing");
    EXPECT_STREQ(vmStatus.frameMethod, "<init>()V");
    EXPECT_EQ(vm.staticVar("app/Failing", "started"), 0);
    EXPECT_EQ(nmStackPtr, 1);
}

// A non-main-window or abstract class is refused with nothing recorded. Missing classes record
// "can't find class" with the missing name. A native stack of 0 fails with an empty detail. No
// frame is recorded in any case, and each case builds its archive in a fresh directory.
TEST_F(AppStart, RefusedStarts) {
    struct Case {
        const char *app;
        bool withMainWindow;
        uint32_t nativeStackBytes;
        const char *error, *detail;
    };
    const Case cases[] = {
        {"app/Plain", true, 8192, "", ""},  // not a main window: nothing recorded
        {"app/Abstract", true, 8192, "", ""},
        {"app/Missing", true, 8192, "can't find class", "app/Missing"},
        {"app/Plain", false, 8192, "can't find class", "mivo/ui/MainWindow"},
        {"app/Full", true, 0, "native stack overflow", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.app);
        TempDir here;
        TestVm vm({appArchive(here, c.withMainWindow)}, handMade(c.nativeStackBytes));
        EXPECT_EQ(VmStartApp(c.app), 0u);
        EXPECT_STREQ(vm.errorMessage(), c.error);
        EXPECT_STREQ(vmStatus.detail, c.detail);
        EXPECT_STREQ(vmStatus.frameClass, "");
        EXPECT_EQ(nmStackPtr, 0);
        if (c.withMainWindow) {
            EXPECT_EQ(vm.staticVar("mivo/ui/MainWindow", "started"), 0);
        }
    }
}

// The archive holds only the root class. The error names String, not the absent app/NoCtor, so the
// start looks up String before the application class.
TEST_F(AppStart, MissingStringClassStopsTheStart) {
    TempDir here;
    ClassBuilder root("java/lang/Object", "");
    TestVm vm({writeArchive(here, {{"mivo/lang/Object", root.bytes()}})}, handMade());
    EXPECT_EQ(VmStartApp("app/NoCtor"), 0u);
    EXPECT_STREQ(vm.errorMessage(), "can't find class");
    EXPECT_STREQ(vmStatus.detail, "mivo/lang/String");
}

// VmStopApp(0) leaves the native stack alone. Without onExit, stopping only pops the object and
// records no error.
TEST_F(AppStart, StopWithoutOnExitOnlyPops) {
    TestVm vm({appArchive(dir, true, false)}, handMade());
    ObjectRef app = VmStartApp("app/Child");
    ASSERT_NE(app, 0u) << vm.errorMessage();
    ASSERT_EQ(nmStackPtr, 1);
    VmStopApp(0);  // no object: nothing happens
    EXPECT_EQ(nmStackPtr, 1);
    VmStopApp(app);
    EXPECT_EQ(nmStackPtr, 0);
    EXPECT_EQ(vmStatus.errorCode, 0);
}

// Without init, a start returns 0 and a stop leaves the VM uninitialised.
TEST_F(AppStart, NothingRunsWithoutInit) {
    ASSERT_EQ(vmInitialized, 0);
    EXPECT_EQ(VmStartApp("app/NoCtor"), 0u);
    VmStopApp(kFirstHandle);  // must not touch the released areas
    EXPECT_EQ(vmInitialized, 0);
}

}  // namespace
