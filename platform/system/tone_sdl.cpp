// The audio device of the tone output on a desktop: SDL2, loaded when the first tone needs it,
// so the machine runs (silently) where the library is missing.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include "platform/system/tone.h"
#include "platform/system/tone_audio.h"
#include "platform/system/wav_writer.h"

namespace {

// The SDL2 functions the audio output calls, found in the library at run time.
struct SdlAudioApi {
    decltype(&SDL_InitSubSystem) initSubSystem;
    decltype(&SDL_QuitSubSystem) quitSubSystem;
    decltype(&SDL_OpenAudioDevice) openAudioDevice;
    decltype(&SDL_CloseAudioDevice) closeAudioDevice;
    decltype(&SDL_PauseAudioDevice) pauseAudioDevice;
    decltype(&SDL_LockAudioDevice) lockAudioDevice;
    decltype(&SDL_UnlockAudioDevice) unlockAudioDevice;
};
SdlAudioApi sdl{};

template <typename F>
bool findSymbol(void *library, const char *name, F &function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

bool loadSdl() {
    if (sdl.initSubSystem) return true;
    void *library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!library) return false;
    SdlAudioApi api{};
    if (!findSymbol(library, "SDL_InitSubSystem", api.initSubSystem) ||
        !findSymbol(library, "SDL_QuitSubSystem", api.quitSubSystem) ||
        !findSymbol(library, "SDL_OpenAudioDevice", api.openAudioDevice) ||
        !findSymbol(library, "SDL_CloseAudioDevice", api.closeAudioDevice) ||
        !findSymbol(library, "SDL_PauseAudioDevice", api.pauseAudioDevice) ||
        !findSymbol(library, "SDL_LockAudioDevice", api.lockAudioDevice) ||
        !findSymbol(library, "SDL_UnlockAudioDevice", api.unlockAudioDevice)) {
        dlclose(library);
        return false;
    }
    sdl = api;  // the library stays loaded for the rest of the process
    return true;
}

// Audio output: the callback plays the current tone; the main thread switches it on and off.
SDL_AudioDeviceID audioDevice = 0;
uint32_t audioRate = 0;
int32_t audioHz = 0;  // 0: silence
uint64_t audioSample = 0;

void SDLCALL fillAudio(void *, Uint8 *stream, int length) {
    int16_t *samples = reinterpret_cast<int16_t *>(stream);
    size_t count = static_cast<size_t>(length) / 2;
    squareWave(samples, count, audioHz, audioRate, audioSample, kToneAmplitude);
    audioSample += count;
}

}  // namespace

bool toneAudioOpen() {
    if (!loadSdl() || sdl.initSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kToneSampleRate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = fillAudio;
    SDL_AudioSpec have{};
    audioDevice = sdl.openAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audioDevice == 0) {
        sdl.quitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    audioRate = static_cast<uint32_t>(have.freq);
    sdl.pauseAudioDevice(audioDevice, 0);
    return true;
}

void toneAudioSet(int32_t hz) {
    sdl.lockAudioDevice(audioDevice);
    audioHz = hz;
    audioSample = 0;
    sdl.unlockAudioDevice(audioDevice);
}

void toneAudioClose() {
    sdl.closeAudioDevice(audioDevice);
    audioDevice = 0;
    sdl.quitSubSystem(SDL_INIT_AUDIO);
}
