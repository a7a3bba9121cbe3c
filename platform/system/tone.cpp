// The tone device: WAV file, SDL2 audio or silence. SDL2 is loaded when the first tone needs
// it, so the machine runs (silently) where the library is missing.
#include "platform/system/tone.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "platform/system/sleep.h"
#include "platform/system/wav_writer.h"

namespace {

bool chosen = false;
ToneOutput output = ToneOutput::None;
WavWriter wav;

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

bool openAudio() {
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

void choose() {
    if (chosen) return;
    chosen = true;
    output = ToneOutput::None;
    const char *wavPath = std::getenv("MIVO_SOUND_WAV");
    if (wavPath && *wavPath) {
        if (wav.open(wavPath, kToneSampleRate)) {
            output = ToneOutput::WavFile;
        } else {
            std::fprintf(stderr, "mivo: cannot write the sound file %s; tones stay silent\n",
                         wavPath);
        }
        return;
    }
    if (openAudio()) output = ToneOutput::Audio;
}

void setAudioTone(int32_t hz) {
    sdl.lockAudioDevice(audioDevice);
    audioHz = hz;
    audioSample = 0;
    sdl.unlockAudioDevice(audioDevice);
}

void writeTone(int32_t hz, uint32_t millis) {
    uint64_t total = static_cast<uint64_t>(millis) * kToneSampleRate / 1000;
    int16_t chunk[4096];
    for (uint64_t done = 0; done < total;) {
        size_t n = total - done < 4096 ? static_cast<size_t>(total - done) : 4096;
        squareWave(chunk, n, hz, kToneSampleRate, done, kToneAmplitude);
        if (!wav.append(chunk, n)) return;
        done += n;
    }
}

}  // namespace

ToneOutput toneOutput() {
    choose();
    return output;
}

void tonePlay(int32_t hz, int32_t millis) {
    choose();
    uint32_t wait = boundedSleepMillis(millis);
    switch (output) {
        case ToneOutput::WavFile:
            writeTone(hz, wait);
            sleepMillis(static_cast<int32_t>(wait));
            break;
        case ToneOutput::Audio:
            setAudioTone(hz);
            sleepMillis(static_cast<int32_t>(wait));
            setAudioTone(0);
            break;
        case ToneOutput::None:
            sleepMillis(static_cast<int32_t>(wait));
            break;
    }
}

void toneDeviceClose() {
    if (output == ToneOutput::Audio) {
        sdl.closeAudioDevice(audioDevice);
        audioDevice = 0;
        sdl.quitSubSystem(SDL_INIT_AUDIO);
    }
    wav.close();
    output = ToneOutput::None;
    chosen = false;
}
