// The executable's entry: the usage text, the joined command line, start-up and the exit status.
#include <cstdio>
#include <string>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <sys/stat.h>
#endif

#include "debug/jdwp_agent.h"
#include "host/event_loop.h"
#include "host/settings.h"
#include "host/suspend.h"

namespace {

void printUsage() {
    std::printf("Mivo (TM) Virtual Machine Version 1.0 Beta for 80x86\n");
    std::printf("Copyright (C) 2026 The Mivo developers\n");
    std::printf("\n");
    std::printf("Usage: mivo [options] appclass [teskfile]\n");
    std::printf("\n");
    std::printf("Options:\n");
    std::printf("  /l   Assign size of class heap (e.g. /l 10000)\n");
    std::printf("  /m   Assign size of object heap (e.g. /m 20000)\n");
    std::printf("  /s   Assign size of stack (e.g. /s 2000)\n");
    std::printf("  /t   Assign size of native stack (e.g. /t 50)\n");
    std::printf("  /w   Assign window width (e.g. /w 160)\n");
    std::printf("  /h   Assign window height (e.g. /h 160)\n");
    std::printf("  /b   Black and white\n");
    std::printf("\n");
    std::printf("Example:\n");
    std::printf("  mivo /m 20000 MyApp myapp.tsk\n");
    std::printf("\n");
}

int run(int argc, char **argv) {
    if (argc <= 1) {
        printUsage();
        return 1;
    }
    // One space between arguments and no quotes: an argument holding spaces reads as several.
    std::string commandLine = joinArguments(argc, argv);
    ObjectRef app = startApp(argv[0], commandLine.data());
    if (app == 0) return 1;
    if (const int status = runEventLoop(app, resumedFromSnapshot())) {
        dropSnapshot();
        return status;
    }
#ifndef __EMSCRIPTEN__
    // A close request while the application waits keeps it in MIVO_SNAPSHOT's file. A page's
    // close request is its Stop button, which ends the application: the page keeps snapshots
    // when it is hidden instead (keepSnapshot).
    if (closedOnRequest && suspendToSnapshot(app)) return endSuspendedRun();
#endif
    dropSnapshot();
    return stopApplication(app);
}

}  // namespace

int main(int argc, char **argv) {
#ifdef __EMSCRIPTEN__
    // The toolchain's C library starts with a umask of 0777, under which a file given the mode
    // "0666 less the umask" (a catalog's, see data_manager.cpp) could not be read back: a page
    // gets the usual 022.
    umask(022);
#endif
    const int status = run(argc, argv);
    // The debugger, if one is attached, learns that the VM has ended.
    jdwpEnd();
#ifdef __EMSCRIPTEN__
    // In a web page main has long returned to the browser (the first wait unwound it) by the
    // time the application ends here: the end is announced and the exit handlers run now.
    emscripten_force_exit(status);
#endif
    return status;
}
