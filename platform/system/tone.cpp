// The tone device: WAV file, the audio device (tone_audio.h) or silence.
#include "platform/system/tone.h"

#include <cstdio>
#include <cstdlib>

#include "platform/system/sleep.h"
#include "platform/system/tone_audio.h"
#include "platform/system/wav_writer.h"

namespace {

// choose() does its work only while chosen is false, and toneDeviceClose clears it; output and wav
// hold what choose() picked.
bool chosen = false;
ToneOutput output = ToneOutput::None;
WavWriter wav;

void choose() {
    if (chosen) return;
    chosen = true;
    output = ToneOutput::None;
    const char *wavPath = std::getenv("MIVO_SOUND_WAV");
    // A variable that is set but empty counts as unset, so the audio device is tried instead.
    if (wavPath && *wavPath) {
        if (wav.open(wavPath, kToneSampleRate)) {
            output = ToneOutput::WavFile;
        } else {
            std::fprintf(stderr, "mivo: cannot write the sound file %s; tones stay silent\n",
                         wavPath);
        }
        // Once a WAV path is given, the audio device is never tried, even when the file could not
        // be opened.
        return;
    }
    if (toneAudioOpen()) output = ToneOutput::Audio;
}

void writeTone(int32_t hz, uint32_t millis) {
    // Samples for the duration, e.g. 250 ms at 44100 Hz gives 11025; the product is taken in 64
    // bits so it cannot overflow.
    uint64_t total = static_cast<uint64_t>(millis) * kToneSampleRate / 1000;
    int16_t chunk[4096];
    for (uint64_t done = 0; done < total;) {
        size_t n = total - done < 4096 ? static_cast<size_t>(total - done) : 4096;
        // Passing done as the first sample number keeps the wave continuous from one chunk to the
        // next.
        squareWave(chunk, n, hz, kToneSampleRate, done, kToneAmplitude);
        // A failed append drops the rest of the tone, but tonePlay still waits the full duration.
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
    // Bounded once here, so the samples written and the wait agree.
    uint32_t wait = boundedSleepMillis(millis);
    switch (output) {
        case ToneOutput::WavFile:
            writeTone(hz, wait);
            sleepMillis(static_cast<int32_t>(wait));
            break;
        case ToneOutput::Audio:
            toneAudioSet(hz);
            sleepMillis(static_cast<int32_t>(wait));
            toneAudioSet(0);
            break;
        case ToneOutput::None:
            sleepMillis(static_cast<int32_t>(wait));
            break;
    }
}

void toneDeviceClose() {
    // Only the audio device needs its own close; wav.close() does nothing when no file is open.
    if (output == ToneOutput::Audio) {
        toneAudioClose();
    }
    wav.close();
    output = ToneOutput::None;
    chosen = false;
}
