// The audio device behind ToneOutput::Audio: SDL2 on a desktop (tone_sdl.cpp), Web Audio in a
// browser (tone_web.cpp).
#pragma once

#include <cstdint>

// Opens the device; false when there is none (tones are then silent).
bool toneAudioOpen();
// Plays a square wave of `hz` from now on; 0 silences it.
void toneAudioSet(int32_t hz);
void toneAudioClose();
