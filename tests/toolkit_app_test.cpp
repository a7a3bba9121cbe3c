// The user-interface toolkit driven as a person would: build/mivo runs
// tests/java/toolkit/ToolkitApp (every kind of control at fixed places) and the welcome
// application on the headless driver with MIVO_EVENTS scripts; ToolkitApp's log shows which
// control got each event, the focus changes and the controls' final state.
#include <png.h>

#include <string>
#include <vector>

#include "archive_support.h"
#include "vm_fixture.h"

namespace {

struct AppRun {
    ProcessResult process;
    std::string log;
    TempDir dir;
};

// Reads an 8-bit PNG into RGB triples; false when there is no such file.
bool readPng(const std::string &path, std::vector<uint8_t> &rgb, int &width) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    width = static_cast<int>(image.width);
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

// Runs ToolkitApp with the script; "@DIR@" in it stands for the run's folder.
void runToolkit(AppRun &run, std::string script) {
    for (size_t at; (at = script.find("@DIR@")) != std::string::npos;) {
        script.replace(at, 5, run.dir.path());
    }
    writeFile(run.dir.file("events.txt"), script);
    run.process = runProcess(buildExecutable("mivo"), {"ToolkitApp", fixturePath("toolkit.tsk")},
                             headlessOptions(run.dir));
    run.log = readWholeFile(run.dir.file("toolkit.log"));
}

// A tap at window coordinates (the window's corner is at screen (240, 160)).
std::string tap(int x, int y) {
    std::string at = std::to_string(x + 240) + " " + std::to_string(y + 160) + "\n";
    return "down " + at + "up " + at;
}

TEST(ToolkitApp, PenGoesToTheControlUnderItAndKeysToTheFocus) {
    AppRun run;
    runToolkit(run, tap(24, 12) +         // Go: pressed
                        "down 264 172\n"  // Go again, but lifted elsewhere: no press
                        "move 300 200\nup 300 200\n" +
                        tap(80, 11) +                 // the check box
                        tap(70, 31) + tap(116, 31) +  // radio B, then C
                        tap(54, 50) +                 // the first text field takes the focus
                        "key 0x09\n"                  // Tab: the second one
                        "text hi\n"
                        "key 0x09\n"  // the list
                        "key 0x150\nkey 0x150\nkey 0x150\n"
                        "key 0x0D\n"    // Enter chooses the item
                        "key 0x09\n"    // back round to the first field
                        "key 0x1B\n" +  // Escape: the field ignores it
                        tap(2, 150));   // empty window: the focus stays
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    EXPECT_EQ(run.log,
              "line 11\n"
              "pressed go\n"
              "pressed check\n"
              "pressed radio1\n"
              "pressed radio2\n"
              "focus-in edit\n"
              "focus-out edit\nfocus-in edit2\n"
              "focus-out edit2\nfocus-in list\n"
              "pressed list\n"
              "focus-out list\nfocus-in edit\n"
              "edit=abc cursor=3\n"
              "edit2=hi cursor=2\n"
              "check=true radio=2\n"
              "list=2 top=0\n"
              "tab=0 bar=0 ticks=0\n");
}

TEST(ToolkitApp, OnlyWhatChangedIsRepainted) {
    AppRun run;
    // The first paint covers the controls added by the constructor; a key nobody takes
    // repaints nothing; a tap on the check box repaints just the box.
    runToolkit(run, "key 0x1B\n" + tap(80, 11));
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    EXPECT_EQ(readWholeFile(run.dir.file("paints.log")), "0 0 160 160\n50 4 60 14\n");
}

TEST(ToolkitApp, TextFieldEditingKeys) {
    AppRun run;
    runToolkit(run, tap(6, 50) +       // a tap at the left edge puts the cursor first
                        "text X\n"     // Xabc, after X
                        "key 0x14D\n"  // right
                        "key 0x153\n"  // delete: Xac
                        "key 0x08\n"   // Xc
                        "key 0x14F\n"  // end
                        "text yz\n"    // Xcyz
                        "key 0x14B\n"  // left
                        "key 0x08\n"   // Xcz, cursor 2
                        "key 0x14B\nkey 0x14B\nkey 0x14B\nkey 0x14B\n"  // stops at 0
                        "key 0x08\n"                                    // nothing before the cursor
                        "key 0x13B\n"                                   // F1 is no character
                        "key 'k' 4\n"   // Ctrl+K is a shortcut, not text
                        "key 0x147\n"   // home
                        "key 0x14D\n"   // right: cursor 1
                        "key 0x0D\n");  // Enter: pressed
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    EXPECT_NE(run.log.find("pressed edit\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("edit=Xcz cursor=1\n"), std::string::npos) << run.log;
}

// Blue cursor pixels (the colour mode's cursor) inside the first text field.
int cursorPixels(const std::string &png) {
    std::vector<uint8_t> rgb;
    int width = 0;
    if (!readPng(png, rgb, width)) return -1;
    int count = 0;
    for (int y = 160 + 42; y < 160 + 58; y++) {
        for (int x = 240 + 4; x < 240 + 104; x++) {
            const size_t at = 3 * (static_cast<size_t>(y) * width + x);
            if (rgb[at] == 0 && rgb[at + 1] == 0 && rgb[at + 2] == 255) count++;
        }
    }
    return count;
}

TEST(ToolkitApp, TextFieldCursorBlinksWhileFocused) {
    AppRun run;
    runToolkit(run, "screenshot @DIR@/before.png\n" + tap(54, 50) +
                        "screenshot @DIR@/on.png\n"
                        "wait 600\n"  // one blink: off
                        "screenshot @DIR@/off.png\n"
                        "wait 500\n"  // on again
                        "screenshot @DIR@/again.png\n" +
                        tap(54, 70) +  // the focus leaves: no cursor
                        "screenshot @DIR@/left.png\n");
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    EXPECT_EQ(cursorPixels(run.dir.file("before.png")), 0);
    EXPECT_EQ(cursorPixels(run.dir.file("on.png")), 11);  // one column, a line high
    EXPECT_EQ(cursorPixels(run.dir.file("off.png")), 0);
    EXPECT_EQ(cursorPixels(run.dir.file("again.png")), 11);
    EXPECT_EQ(cursorPixels(run.dir.file("left.png")), 0);
}

TEST(ToolkitApp, ListsTabsScrollBarsMessageBoxAndTimers) {
    AppRun run;
    runToolkit(run, tap(30, 110) +                     // the third item of the list
                        tap(99, 123) + tap(99, 123) +  // the list's down arrow twice: rows 2-5
                        tap(145, 50) +                 // tab Y
                        tap(152, 112) +   // the scroll bar's track below the thumb: a page
                        tap(152, 137) +   // its down arrow
                        "down 392 262\n"  // its thumb, dragged to the bottom
                        "move 392 287\nup 392 287\n" +
                        tap(133, 70) +  // Msg opens the box
                        tap(24, 12) +   // Go is behind the box: nothing
                        tap(60, 99) +   // Yes
                        tap(24, 12) +   // Go again, the box gone
                        tap(133, 70) +  // the box again; Escape closes it with the last button
                        "key 0x1B\n"
                        "key 't' 4\n"  // Ctrl+T: a 300 ms timer
                        "wait 1000\n");
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    EXPECT_EQ(run.log,
              "line 11\n"
              "focus-in list\n"
              "pressed list\n"
              "pressed other\npressed other\n"  // the list's own scroll bar
              "pressed tabs\n"
              "pressed bar\npressed bar\npressed bar\n"
              "pressed msg\n"
              "focus-out list\nfocus-in list\n"  // the box holds the focus while it shows
              "pressed box\nbox 0\n"
              "pressed go\n"
              "pressed msg\n"
              "focus-out list\nfocus-in list\n"
              "pressed box\nbox 1\n"
              "edit=abc cursor=3\n"
              "edit2= cursor=0\n"
              "check=false radio=-1\n"
              "list=2 top=2\n"
              "tab=1 bar=40 ticks=3\n");
}

TEST(ToolkitApp, AMessageBoxSeesOnlyEventsAfterTheOneThatOpenedIt) {
    const struct {
        std::string opening, closing;
        std::string log;
    } cases[] = {
        // Ctrl+Enter opens it; Escape then takes the last button.
        {"key 0x0D 4\n", "key 0x1B\n", "pressed box\nbox 1\n"},
        // Ctrl+Escape opens it; Enter then takes the first.
        {"key 0x1B 4\n", "key 0x0D\n", "pressed box\nbox 0\n"},
        // After Ctrl+P (which reaches the window) a tap opens it where its Yes button will be:
        // that tap presses nothing.
        {"key 'p' 4\n" + tap(60, 99), "key 0x1B\n", "key 112 to window\npressed box\nbox 1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opening);
        AppRun run;
        runToolkit(run, c.opening + c.closing);
        ASSERT_EQ(run.process.status, 0) << run.process.err;
        EXPECT_EQ(run.log.substr(0, run.log.find("edit=")), "line 11\n" + c.log);
    }
}

TEST(ToolkitApp, TimersAndTheTimerIntervalKeepTheirOwnSchedules) {
    AppRun run;
    // onTimer every 200 ms from time 0; the text field's blinking cursor comes and goes.
    runToolkit(run, "key 'i' 4\n" + tap(54, 50) +       // the text field: its cursor blinks
                        "wait 1000\n" + tap(30, 110) +  // the list: the blinking stops
                        "wait 1000\n");
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    std::string ticks;
    for (size_t at = 0; (at = run.log.find("onTimer", at)) != std::string::npos;) {
        size_t end = run.log.find('\n', at) + 1;
        ticks += run.log.substr(at, end - at);
        at = end;
    }
    std::string expected;
    for (int t = 200; t <= 2000; t += 200) expected += "onTimer @" + std::to_string(t) + "\n";
    EXPECT_EQ(ticks, expected) << run.log;
}

TEST(Welcome, RunsWithTheDefaultSizesAndItsButtonExits) {
    TempDir dir;
    // The button is centred at the bottom; a press shows it inverted, the release exits, so
    // the script's later screenshot is never taken.
    writeFile(dir.file("events.txt"), "down 320 304\nscreenshot " + dir.file("down.png") +
                                          "\nup 320 304\nscreenshot " + dir.file("after.png") +
                                          "\n");
    ProcessResult r =
        runProcess(buildExecutable("mivo"), {"mivo/ui/Welcome"}, headlessOptions(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("classHeapSize 80000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("objectHeapSize 80000"), std::string::npos) << r.out;
    std::vector<uint8_t> rgb;
    int width = 0;
    ASSERT_TRUE(readPng(dir.file("down.png"), rgb, width));
    const size_t inButton = 3 * (static_cast<size_t>(304) * width + 312);
    EXPECT_EQ(rgb[inButton], 0);  // pressed: filled black
    EXPECT_FALSE(readPng(dir.file("after.png"), rgb, width));
}

}  // namespace
