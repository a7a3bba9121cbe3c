// The sample applications as the tests run them.
#include "sample_apps.h"

const std::vector<SampleApp> &sampleApps() {
    static const std::vector<SampleApp> apps = {
        {"scribble", "Scribble", {}},
        // A start time in clock.txt keeps the clock away from the real time of day.
        {"clock", "Clock", {{"clock.txt", "10:08:30"}}},
        {"puzzle", "Puzzle", {}, {}, true},
        {"calculator", "Calculator", {}},
        {"notes",
         "Notes",
         {{"notes/shopping.txt", "Milk, bread, apples and tea"},
          {"notes/todo.txt", "Call the garage about the brakes"}},
         {{"notes/ideas.txt", "A clock that runs backwards for tea time"},
          {"notes/shopping.txt", "Milk, bread, apples and tea"},
          {"notes/todo.txt", std::nullopt}}},
    };
    return apps;
}

void PrintTo(const SampleApp &app, std::ostream *out) {
    *out << app.name;
}

std::string sampleScriptPath(const SampleApp &app) {
    return std::string(MIVO_SOURCE_DIR) + "/tests/apps/" + app.name + ".events";
}

std::string sampleArchive(const SampleApp &app) {
    return buildExecutable("apps/") + app.name + ".tsk";
}

ProcessOptions sampleRunOptions(const SampleApp &app, const TempDir &dir,
                                const std::string &script) {
    for (const auto &[name, content] : app.files) writeFile(dir.file(name), content);
    ProcessOptions options;
    options.workingDir = dir.path();
    // The screen is the window: 160 x 160, the default window size, in the default colours.
    options.env["GRX20DRV"] = "memory gw 160 gh 160";
    options.env["GRXFONT"] = std::nullopt;
    options.env["MIVO_EVENTS"] = script;
    options.env["MIVO_SCREENSHOT"] = std::nullopt;
    options.env["MIVO_RECORD"] = std::nullopt;
    options.env["MIVO_SOUND_WAV"] = dir.file("sound.wav");
    options.env["MIVO_SNAPSHOT"] = std::nullopt;
    options.env["CLASSPATH"] = std::nullopt;
    options.env["DISPLAY"] = std::nullopt;
    options.env["WAYLAND_DISPLAY"] = std::nullopt;
    return options;
}
