// The Vm, Console, Time and Sound natives called from Java (tests/java/system/SystemTest.java),
// with the environment, standard input, the clock and the sleep function prepared here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "natives/system/clock.h"
#include "platform/system/sleep.h"
#include "platform/system/tone.h"
#include "state/settings.h"
#include "system_wav.h"
#include "vm_fixture.h"

namespace {

// The Java class in system.tsk whose static methods these tests run, and whose static fields s, i,
// z, lines and time they read.
constexpr const char *kClass = "SystemTest";

// ASSERT_* may only return from a void function, so this helper aborts just itself; later steps of
// the calling test still run.
void run(TestVm &vm, const char *method) {
    ASSERT_TRUE(vm.runStatic(kClass, method)) << method;
    ASSERT_STREQ(vm.errorMessage(), "") << method;
}

TEST(VmNatives, PlatformIsANewStringEachTime) {
    TestVm vm({fixturePath("system.tsk")});
    run(vm, "platform");
    EXPECT_EQ(vm.staticString(kClass, "s"), "DOS/GRX");
    EXPECT_EQ(vm.staticVar(kClass, "z", "Z"), 1);
}

// Restores the three user variables when a test ends.
class UserVariables : public testing::Test {
  protected:
    void SetUp() override {
        for (const char *name : kNames) {
            const char *value = std::getenv(name);
            // An unset variable is kept as a marker distinct from any saved value, so TearDown can
            // tell it apart from one that was set but empty.
            saved_.push_back(value ? std::string(value) : std::string("\x01unset"));
        }
    }
    // Puts back each variable exactly as SetUp found it: unset again, or set to its old value.
    void TearDown() override {
        for (size_t i = 0; i < 3; i++)
            set(kNames[i], saved_[i] == "\x01unset" ? nullptr : saved_[i].c_str());
    }
    static void set(const char *name, const char *value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    static constexpr const char *kNames[3] = {"USER", "USERNAME", "USERID"};
    std::vector<std::string> saved_;
};

// The cases take USER, then USERNAME, then USERID, and fall back to "USER" when none is set. An
// empty USER still wins over the other two.
TEST_F(UserVariables, UserNameComesFromTheFirstSetVariable) {
    const struct {
        const char *user, *userName, *userId, *expected;
    } cases[] = {
        {"alice", "bob", "42", "alice"}, {nullptr, "bob", "42", "bob"},
        {nullptr, nullptr, "42", "42"},  {nullptr, nullptr, nullptr, "USER"},
        {"", "bob", "42", ""},  // set but empty still counts
    };
    for (const auto &c : cases) {
        set("USER", c.user);
        set("USERNAME", c.userName);
        set("USERID", c.userId);
        // Each case sets the variables before building its own VM and running userName.
        TestVm vm({fixturePath("system.tsk")});
        run(vm, "userName");
        EXPECT_EQ(vm.staticString(kClass, "s"), c.expected);
    }
}

TEST(VmNatives, IsColorReadsTheStartUpSetting) {
    // nGetVMIsColor is a global setting, so it is saved here and restored once both settings have
    // been tried.
    int saved = nGetVMIsColor;
    for (int setting : {0, 1}) {
        nGetVMIsColor = setting;
        TestVm vm({fixturePath("system.tsk")});
        run(vm, "isColor");
        EXPECT_EQ(vm.staticVar(kClass, "z", "Z"), setting);
    }
    nGetVMIsColor = saved;
}

TEST(VmNatives, ExecStartsNothing) {
    TestVm vm({fixturePath("system.tsk")});
    run(vm, "exec");
    // The Java exec call leaves -3 in i; autoOff only has to run without recording an error.
    EXPECT_EQ(vm.staticVar(kClass, "i"), -3);
    run(vm, "autoOff");
}

// The fake clock source: whatever a test stores here is what the VM reads as the current
// millisecond count.
uint32_t fakeMillis;
uint32_t readFakeMillis() {
    return fakeMillis;
}

TEST(VmNatives, TimeStampIsTheClockModulo2To30) {
    TestVm vm({fixturePath("system.tsk")});
    setTimeSource(readFakeMillis);
    // Values on both sides of 2^30 show that the stamp keeps only the low 30 bits. For example,
    // 0x40000000 gives 0 and 0xC0000007 gives 7.
    for (uint32_t source : {0u, 12345u, 0x3FFFFFFFu, 0x40000000u, 0xC0000007u}) {
        fakeMillis = source;
        run(vm, "timeStamp");
        EXPECT_EQ(vm.staticVar(kClass, "i"), static_cast<Var>(source & 0x3FFFFFFF)) << source;
    }
    setTimeSource(nullptr);
}

uint32_t otherFakeMillis;
uint32_t readOtherFakeMillis() {
    return otherFakeMillis;
}

// continueClockWith swaps the source but keeps counting from the old source's last reading. In the
// second case, the stamp right after the switch is 0x3FFFFFF0; 0x20 ms later it is 0x40000010
// modulo 2^30, so 0x10.
TEST(VmNatives, ClockGoesOnFromItsReadingWhenItsSourceChanges) {
    const struct {
        uint32_t before, newSource, later;
        int32_t stampAfterSwitch, stampLater;
    } cases[] = {
        {5000, 0, 250, 5000, 5250},                      // a virtual clock starting at 0
        {0x3FFFFFF0u, 77, 77 + 0x20, 0x3FFFFFF0, 0x10},  // the stamp wraps after the switch
        {100, 0xFFFFFFF0u, 0x10, 100, 100 + 0x20},       // the new source wraps at 2^32
    };
    TestVm vm({fixturePath("system.tsk")});
    for (const auto &c : cases) {
        // The old source is set again for each case, so every switch starts from a known reading
        // in fakeMillis.
        setTimeSource(readFakeMillis);
        fakeMillis = c.before;
        otherFakeMillis = c.newSource;
        continueClockWith(readOtherFakeMillis);
        run(vm, "timeStamp");
        EXPECT_EQ(vm.staticVar(kClass, "i"), c.stampAfterSwitch) << c.before;
        otherFakeMillis = c.later;
        run(vm, "timeStamp");
        EXPECT_EQ(vm.staticVar(kClass, "i"), c.stampLater) << c.before;
    }
    setTimeSource(nullptr);
}

std::vector<uint32_t> sleeps;
void recordSleep(uint32_t millis) {
    sleeps.push_back(millis);
}

// Of the four Java calls, only two reach the sleep function: the short one with 250 ms, and the
// huge one cut to kMaxSleepMillis. The negative and zero requests record nothing.
TEST(VmNatives, SleepIsBounded) {
    TestVm vm({fixturePath("system.tsk")});
    sleeps.clear();
    setSleepFunction(recordSleep);
    for (const char *method : {"sleepNegative", "sleepZero", "sleepShort", "sleepHuge"})
        run(vm, method);
    setSleepFunction(nullptr);
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{250, kMaxSleepMillis}));
}

// Standard input replaced by a file for one test.
class ConsoleInput : public testing::Test {
  protected:
    // Writes the text to a file named after the process id, keeps a duplicate of fd 0 for
    // TearDown, and reopens stdin on that file.
    void feed(const std::string &text) {
        path_ = "/tmp/mivo_console_" + std::to_string(getpid());
        FILE *f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        savedStdin_ = dup(0);
        ASSERT_NE(std::freopen(path_.c_str(), "rb", stdin), nullptr);
    }
    void TearDown() override {
        // Restores fd 0 from the duplicate only when feed ran, then clears the end-of-file flag
        // that the reads left on stdin.
        if (savedStdin_ >= 0) {
            dup2(savedStdin_, 0);
            close(savedStdin_);
            clearerr(stdin);
        }
        std::remove(path_.c_str());
    }
    std::vector<std::string> lines(TestVm &vm) {
        std::vector<std::string> out;
        // The static String[] field lines; 0 is a null reference, which gives an empty list.
        Var array = vm.staticVar(kClass, "lines", "[Ljava/lang/String;");
        if (array == 0) return out;
        Var *arr = objectPtr(static_cast<ObjectRef>(array));
        const ObjectRef *elements = reinterpret_cast<const ObjectRef *>(arrayElements(arr));
        for (int i = 0; i < arrayLengthOf(arr); i++) out.push_back(TestVm::text(elements[i]));
        return out;
    }
    std::string path_;
    int savedStdin_ = -1;
};

TEST_F(ConsoleInput, ReadsLinesCutToTheBufferUntilTheEnd) {
    // 600 bytes is longer than the 399 bytes a line can keep, so the rest of that line is dropped
    // and the next line is read whole.
    std::string longLine(600, 'w');
    // A zero byte ends the line's text; a line longer than 399 bytes is cut.
    feed("first\n\n" + longLine + "\nafter long\n" + std::string("nul\0byte\n", 9) +
         "last without newline");
    TestVm vm({fixturePath("system.tsk")});
    run(vm, "readLines");
    EXPECT_EQ(lines(vm), (std::vector<std::string>{"first", "", std::string(399, 'w'), "after long",
                                                   "nul", "last without newline"}));
}

// MIVO_CONSOLE unset or empty drops the printed text. "stderr" and "stdout" pick that stream; any
// other value names a file that gets the text.
TEST_F(ConsoleInput, PrintedTextGoesWhereMivoConsoleSays) {
    feed("");
    // printed is what the print and printOut methods write in total, and is compared whole against
    // stdout, stderr or the file.
    const std::string file = ::testing::TempDir() + "mivo_console_out_" + std::to_string(getpid());
    const std::string printed = "hellonullline\ntext 42\nc\n-0.500000\ntrue\nnull\nbuffer\nerr\n\n";
    const struct {
        const char *setting;  // null: unset
        std::string out, err, inFile;
    } cases[] = {
        {nullptr, "", "", ""},           {"", "", "", ""},
        {"stderr", "", printed, ""},     {"stdout", printed, "", ""},
        {file.c_str(), "", "", printed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        std::remove(file.c_str());
        if (c.setting) {
            setenv("MIVO_CONSOLE", c.setting, 1);
        } else {
            unsetenv("MIVO_CONSOLE");
        }
        {
            // The VM and both captures live in this scope, so the file is read only after the VM
            // is gone.
            TestVm vm({fixturePath("system.tsk")});
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            run(vm, "print");
            run(vm, "printOut");
            run(vm, "readLines");
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
            EXPECT_EQ(err, c.err);
            // stdin was fed an empty file, so readLines finds no line whatever the console setting
            // is.
            EXPECT_TRUE(lines(vm).empty());
        }
        // A file is written as the text comes, not only at exit.
        std::ifstream in(file);
        std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(written, c.inFile);
    }
    unsetenv("MIVO_CONSOLE");
    std::remove(file.c_str());
}

// When the file cannot be opened, one message goes to stderr, naming the variable, the path and
// the C library's error text, and nothing from Java is printed.
TEST_F(ConsoleInput, AConsoleFileThatCannotBeWrittenIsSaidOnceAndDropsTheText) {
    feed("");
    setenv("MIVO_CONSOLE", "/nonexistent-folder/console.txt", 1);
    TestVm vm({fixturePath("system.tsk")});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run(vm, "print");
    run(vm, "printOut");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(err,
              "mivo: MIVO_CONSOLE: cannot write /nonexistent-folder/console.txt: No such file or "
              "directory; console output is dropped\n");
    unsetenv("MIVO_CONSOLE");
}

// The fields of the Time object left in SystemTest.time.
std::vector<Var> timeFields(TestVm &vm) {
    // The seven int slots of the Time object in order: year, month from 1, day, hour, minute,
    // second, and milliseconds.
    Var time = vm.staticVar(kClass, "time", "Lmivo/sys/Time;");
    if (time == 0) return {};
    Var *slots = objectSlots(objectPtr(static_cast<ObjectRef>(time)));
    return std::vector<Var>(slots, slots + 7);
}

// localtime_r follows TZ, so it gives the same fields the native should fill for time t; the
// milliseconds are passed in.
std::vector<Var> localFields(std::time_t t, Var millis) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis};
}

TEST(TimeNative, FillsTheLocalTimeAndTheStampModulo1000) {
    const char *savedTz = std::getenv("TZ");
    std::string tz = savedTz ? savedTz : "";
    // Two POSIX TZ strings: UTC, and a zone 5 h 30 min east of UTC, to catch a native that ignores
    // the zone.
    for (const char *zone : {"UTC0", "XST-5:30"}) {
        setenv("TZ", zone, 1);
        tzset();
        TestVm vm({fixturePath("system.tsk")});
        setTimeSource(readFakeMillis);
        // The stamp is the source modulo 2^30, here 123456789, and the millisecond field is that
        // modulo 1000, so 789.
        fakeMillis = 0x40000000u + 123456789u;
        std::time_t before = std::time(nullptr);
        run(vm, "now");
        std::time_t after = std::time(nullptr);
        std::vector<Var> fields = timeFields(vm);
        // Fields 0 to 5 come from one reading of the clock, taken between before and after.
        EXPECT_TRUE(fields == localFields(before, 789) || fields == localFields(after, 789))
            << zone << " year " << (fields.empty() ? 0 : fields[0]);
        // refresh reads the clock again: 1999 modulo 1000 gives 999 in slot 6.
        fakeMillis = 1999;
        run(vm, "refresh");
        EXPECT_EQ(timeFields(vm).at(6), 999);
        setTimeSource(nullptr);
    }
    if (savedTz) {
        setenv("TZ", tz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// MIVO_SOUND_WAV sends tones to a WAV file, and the recording sleep function lets the test check
// each tone's wait without waiting.
TEST(SoundNatives, TonesAndBeepReachTheToneDevice) {
    std::string path = "/tmp/mivo_sound_" + std::to_string(getpid()) + ".wav";
    setenv("MIVO_SOUND_WAV", path.c_str(), 1);
    // Closing first makes the next tone open the device again and read the MIVO_SOUND_WAV just
    // set.
    toneDeviceClose();
    sleeps.clear();
    setSleepFunction(recordSleep);
    {
        TestVm vm({fixturePath("system.tsk")});
        run(vm, "tones");
    }
    setSleepFunction(nullptr);
    toneDeviceClose();
    unsetenv("MIVO_SOUND_WAV");
    // tone(1000, 300), beep, tone(0, 100), tone(500, 0), tone(30000, 50), tone(700, -20)
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{300, 200, 100, 50}));
    Wav wav = readWav(path);
    std::remove(path.c_str());
    ASSERT_TRUE(wav.valid);
    // Converts milliseconds to a sample index at kToneSampleRate. For example, at(300) is three
    // tenths of the rate.
    auto at = [](size_t ms) { return ms * kToneSampleRate / 1000; };  // sample index of a time
    // 650 ms is 300 + 200 + 100 + 50, which are the same durations the sleeps recorded.
    ASSERT_EQ(wav.samples.size(), at(650));
    EXPECT_NEAR(measuredHz(wav.samples, 0, at(300), wav.rate), 1000, 5);
    // The beep is the 200 ms from 300 to 500 ms, measured at 440 Hz.
    EXPECT_NEAR(measuredHz(wav.samples, at(300), at(500), wav.rate), 440, 5);
    // Frequency 0, and one too high for the device, are silence for their duration.
    EXPECT_TRUE(silent(wav.samples, at(500), at(650)));
}

}  // namespace
