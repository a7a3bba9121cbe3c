// The audio device of the tone output in a browser: a square-wave oscillator of Web Audio
// (mivo_web.js holds the page's side). A browser lets a page sound only after the user has
// touched it; tones asked for before then are silent.
#include <emscripten.h>

#include "platform/system/tone_audio.h"

namespace {

EM_JS(int, webToneOpen, (), { return Mivo.audio.open() ? 1 : 0; });
EM_JS(void, webToneSet, (int hz), { Mivo.audio.set(hz); });
EM_JS(void, webToneClose, (), { Mivo.audio.close(); });

}  // namespace

bool toneAudioOpen() {
    return webToneOpen() != 0;
}

void toneAudioSet(int32_t hz) {
    webToneSet(hz);
}

void toneAudioClose() {
    webToneClose();
}
