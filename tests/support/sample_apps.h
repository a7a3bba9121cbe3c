// The sample applications of apps/ as the tests run them headless: each one's class, the files
// its script expects in the working folder, what it leaves there, and the options of its run.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "archive_support.h"

struct SampleApp {
    const char *name;       // folder in apps/, archive in build/apps, script in tests/apps
    const char *mainClass;  // the main window class
    std::map<std::string, std::string> files;  // put in the working folder first
    // Files of the working folder afterwards, with their contents (nullopt: gone).
    std::map<std::string, std::optional<std::string>> results = {};
    bool sounds = false;  // whether it plays tones
};

// Every sample application.
const std::vector<SampleApp> &sampleApps();
void PrintTo(const SampleApp &app, std::ostream *out);

// tests/apps/<name>.events.
std::string sampleScriptPath(const SampleApp &app);
// build/apps/<name>.tsk.
std::string sampleArchive(const SampleApp &app);

// Puts the application's files into `dir` and returns the options of a headless run there with
// the script `script`: the window as the whole 160 x 160 screen, tones into dir/sound.wav,
// nothing from the caller's display, fonts, class path, screenshot or recording settings.
ProcessOptions sampleRunOptions(const SampleApp &app, const TempDir &dir,
                                const std::string &script);
