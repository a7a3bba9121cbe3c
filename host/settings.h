// The command line's settings and the start-up entry. The settings the natives read live in
// state/settings.h.
#pragma once

#include <string>
#include <vector>

#include "state/settings.h"
#include "state/types.h"

// What a command line asks for: the options' values (defaults where it names none), the class
// and the archives after it. The names point into the command line the settings were read from.
struct StartSettings {
    int vmStackSize = kDefaultVmStackBytes;
    int nmStackSize = kDefaultNativeStackBytes;
    int classHeapSize = kDefaultClassHeapBytes;
    int objectHeapSize = kDefaultObjectHeapBytes;
    int windowWidth = 160;
    int windowHeight = 160;
    bool blackAndWhite = false;
    const char *className = nullptr;
    bool dashOption = false;  // the class name is an option written with '-' instead of '/'
    std::vector<const char *> archives;
    // Lines for standard error on options the reading took otherwise than the user may have
    // meant: a value that is not a number, a letter that is no option, a '-' for a '/'.
    std::vector<std::string> notes;
};

// The arguments after the program name joined with one space each, without quotes.
std::string joinArguments(int argc, char **argv);
// Reads the options, the class name and the archive names of `commandLine`, cutting it into
// zero-terminated pieces in place. Touches nothing else.
StartSettings readCommandLine(char *commandLine);

// Reads the options of `commandLine` (changed in place), maps the archives, prints the settings,
// initialises the VM and starts the application. Returns its main window object or 0.
ObjectRef startApp(const char *exePath, char *commandLine);
