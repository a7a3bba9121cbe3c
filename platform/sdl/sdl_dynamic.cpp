// Loads SDL2 with dlopen and fills the table of the functions this project calls.
#define MIVO_SDL_NO_REDIRECT
#include "platform/sdl/sdl_dynamic.h"

#include <dlfcn.h>

#include <cstdio>

// Shared through the header; each pointer stays null until sdlLoad resolves it.
SdlApi sdlApi;

bool sdlLoad() {
    static int state = 0;  // 0 not tried, 1 loaded, -1 failed
    if (state != 0) return state > 0;
    // Failure is recorded before trying, so any early return below leaves -1 and later calls
    // return false at once without retrying or printing again.
    state = -1;
    void *lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = dlopen("libSDL2.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "mivo: SDL2 is not available: %s\n", dlerror());
        return false;
    }
#define MIVO_SDL_RESOLVE(name)                                                \
    sdlApi.name = reinterpret_cast<decltype(sdlApi.name)>(dlsym(lib, #name)); \
    if (!sdlApi.name) {                                                       \
        std::fprintf(stderr, "mivo: SDL2 lacks %s\n", #name);                 \
        return false;                                                         \
    }
    // Resolves each function listed in the header in turn; the first one missing ends the load.
    MIVO_SDL_FUNCTIONS(MIVO_SDL_RESOLVE)
#undef MIVO_SDL_RESOLVE
    state = 1;
    return true;
}
