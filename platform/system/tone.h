// The tone device in place of the PC speaker. On first use it picks one of three outputs:
// - a WAV file, when the environment variable MIVO_SOUND_WAV names one: every tone is appended
//   to it as 16-bit mono samples at kToneSampleRate, so what was played can be checked;
// - the host's audio device through SDL2, when one can be opened;
// - otherwise none: a tone is only its duration of silence.
// With every output the call waits the tone's duration, as the speaker's caller did.
#pragma once

#include <cstdint>

constexpr uint32_t kToneSampleRate = 44100;
constexpr int16_t kToneAmplitude = 8000;

enum class ToneOutput { None, WavFile, Audio };

// Sounds a square wave of `hz` for `millis` milliseconds, then silences the device. The wait is
// bounded as for sleepMillis (negative durations do not wait). Frequencies of 0 or less, or above
// half the sample rate, are silent for the duration.
void tonePlay(int32_t hz, int32_t millis);

// The output in use, choosing it now if no tone has been played yet.
ToneOutput toneOutput();

// Closes the output; the next tone chooses one again from the environment (and starts a new
// WAV file). Used at shutdown and by tests.
void toneDeviceClose();
