// The host layers behind the system natives: the millisecond clock, the bounded line reader,
// bounded sleeping, the WAV writer and the tone device writing into it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "natives/system/clock.h"
#include "platform/system/line_reader.h"
#include "platform/system/sleep.h"
#include "platform/system/tone.h"
#include "platform/system/wav_writer.h"
#include "system_wav.h"

namespace {

// The result is the milliseconds since lSecondsBase, with the microseconds divided by 1000, kept
// modulo 2^32. One second before the base is -1000 ms, which wraps to 0xFFFFFFFF - 999.
// 4294967.296 s after the base is 2^32 ms, which wraps to 0.
TEST(Clock, MillisSinceBaseWrapsIn32Bits) {
    const struct {
        int64_t seconds, micros;
        uint32_t millis;
    } cases[] = {
        {lSecondsBase, 0, 0},
        {lSecondsBase, 999, 0},  // microseconds are truncated to milliseconds
        {lSecondsBase + 1, 999999, 1999},
        {lSecondsBase - 1, 0, 0xFFFFFFFFu - 999},  // before the base: wraps below zero
        {lSecondsBase + 4294967, 296000, 0},       // 2^32 ms after the base wraps to 0
        {1700000000, 123456, 2740461691u},         // 720000000000 + 123 modulo 2^32
    };
    for (const auto &c : cases) {
        EXPECT_EQ(millisSinceBase(c.seconds, c.micros), c.millis) << c.seconds << " " << c.micros;
    }
}

uint32_t fakeMillis;
uint32_t readFakeMillis() {
    return fakeMillis;
}

// The stamp keeps the low 30 bits of the source. 1073741824 is 2^30 and gives 0, and 2^30 + 5
// gives 5.
TEST(Clock, StampIsTheSourceModulo2To30) {
    setTimeSource(readFakeMillis);
    const struct {
        uint32_t source;
        int32_t stamp;
    } cases[] = {{0, 0},
                 {1073741823, 1073741823},
                 {1073741824, 0},
                 {1073741829, 5},
                 {0xFFFFFFFFu, 0x3FFFFFFF}};
    for (const auto &c : cases) {
        fakeMillis = c.source;
        EXPECT_EQ(currentTimeStamp(), c.stamp) << c.source;
    }
    // With the source reset to nullptr the real clock is read, so only the range can be checked:
    // from 0 up to, but not including, maxStamp.
    setTimeSource(nullptr);
    int32_t stamp = currentTimeStamp();
    EXPECT_GE(stamp, 0);
    EXPECT_LT(static_cast<uint32_t>(stamp), maxStamp);
}

// The lines read from `input` with a buffer of `size` bytes; "<end>" marks a -1 result.
std::vector<std::string> readAll(const std::string &input, size_t size) {
    // fmemopen serves the string as a stream. The buffer has 8 extra bytes filled with '#', so a
    // write past size bytes shows up at buffer[size].
    FILE *in = fmemopen(const_cast<char *>(input.data()), input.size(), "r");
    std::vector<std::string> lines;
    std::vector<char> buffer(size + 8, '#');
    for (;;) {
        int n = readLine(in, buffer.data(), size);
        if (n < 0) {
            lines.push_back("<end>");
            break;
        }
        // A returned line is always terminated by a zero byte at index n.
        EXPECT_EQ(buffer[n], '\0');
        EXPECT_EQ(buffer[size], '#') << "wrote past the buffer";
        lines.push_back(std::string(buffer.data(), n));
    }
    fclose(in);
    return lines;
}

TEST(LineReader, ReadsOneLinePerCallAndCutsLongOnes) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(readAll("one\ntwo\n", 16), (Lines{"one", "two", "<end>"}));
    EXPECT_EQ(readAll("\n\nx", 16), (Lines{"", "", "x", "<end>"}));
    EXPECT_EQ(readAll("", 16), (Lines{"<end>"}));
    // Exactly size - 1 bytes fit; the byte after them and the rest of the line are dropped.
    EXPECT_EQ(readAll("abcd\nabcde\nabcdefgh\nz\n", 5),
              (Lines{"abcd", "abcd", "abcd", "z", "<end>"}));
    EXPECT_EQ(readAll("abcdefgh", 5), (Lines{"abcd", "<end>"}));
    EXPECT_EQ(readAll(std::string(1000, 'q') + "\nnext\n", 400),
              (Lines{std::string(399, 'q'), "next", "<end>"}));
    // Only '\n' ends a line, so the '\r' of a CRLF pair stays in the text.
    EXPECT_EQ(readAll("cr\r\n", 16), (Lines{"cr\r", "<end>"}));
}

std::vector<uint32_t> sleeps;
void recordSleep(uint32_t millis) {
    sleeps.push_back(millis);
}

// Negative requests wait 0. Requests up to 4294967 ms are kept. 4294968 ms and more are replaced
// by kMaxSleepMillis.
TEST(Sleep, WaitsAreBounded) {
    const struct {
        int32_t requested;
        uint32_t waited;
    } cases[] = {{0, 0},
                 {1, 1},
                 {250, 250},
                 {-1, 0},
                 {INT32_MIN, 0},
                 {4294967, 4294967},
                 {4294968, kMaxSleepMillis},
                 {INT32_MAX, kMaxSleepMillis}};
    for (const auto &c : cases) EXPECT_EQ(boundedSleepMillis(c.requested), c.waited) << c.requested;

    sleeps.clear();
    setSleepFunction(recordSleep);
    // sleepMillis calls the sleep function only for requests that are still above zero after
    // bounding, so -5 and 0 record nothing.
    for (int32_t ms : {-5, 0, 7, INT32_MAX}) sleepMillis(ms);
    setSleepFunction(nullptr);
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{7, kMaxSleepMillis}));
}

TEST(SquareWave, AlternatesAtTheFrequencyAndIsSilentOutsideTheRange) {
    int16_t samples[8];
    // The arguments are samples, count, frequency, sample rate, index of the first sample, and
    // amplitude. A period of 8 / 2 = 4 samples gives halves of 2 samples, starting high.
    squareWave(samples, 8, 2, 8, 0, 100);  // 2 Hz at 8 samples a second: halves of 2 samples
    EXPECT_EQ(std::vector<int16_t>(samples, samples + 8),
              (std::vector<int16_t>{100, 100, -100, -100, 100, 100, -100, -100}));
    // Starting at sample 2 continues the same phase as the first call, so the run begins in the
    // low half.
    squareWave(samples, 4, 2, 8, 2, 100);  // continues the wave from sample 2
    EXPECT_EQ(std::vector<int16_t>(samples, samples + 4),
              (std::vector<int16_t>{-100, -100, 100, 100}));
    // Zero, negative and 5 Hz, which is above half of the 8 samples a second, all give silence.
    for (int32_t hz : {0, -440, 5}) {
        squareWave(samples, 8, hz, 8, 0, 100);
        EXPECT_EQ(std::vector<int16_t>(samples, samples + 8), std::vector<int16_t>(8, 0)) << hz;
    }
}

std::string tempPath(const char *name) {
    const char *dir = std::getenv("TMPDIR");
    // Uses TMPDIR unless it is unset or empty, and adds the process id so parallel runs do not
    // share a file.
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name + "_" + std::to_string(getpid());
}

TEST(WavWriter, IsACompleteFileAfterEveryAppend) {
    std::string path = tempPath("mivo_wav_writer.wav");
    WavWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), 8000));
    // The header is written at open, so even a file with no samples reads back as valid.
    EXPECT_TRUE(readWav(path).valid);
    int16_t first[3] = {1, -2, 32767};
    int16_t second[2] = {-32768, 0};
    ASSERT_TRUE(writer.append(first, 3));
    Wav wav = readWav(path);
    EXPECT_TRUE(wav.valid);
    EXPECT_EQ(wav.rate, 8000u);
    EXPECT_EQ(wav.samples, (std::vector<int16_t>{1, -2, 32767}));
    ASSERT_TRUE(writer.append(second, 2));
    writer.close();
    EXPECT_EQ(readWav(path).samples, (std::vector<int16_t>{1, -2, 32767, -32768, 0}));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The writer creates the file readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::remove(path.c_str());
}

TEST(ToneDevice, WritesEachToneForItsDurationIntoTheWavFile) {
    std::string path = tempPath("mivo_tones.wav");
    setenv("MIVO_SOUND_WAV", path.c_str(), 1);
    toneDeviceClose();
    sleeps.clear();
    setSleepFunction(recordSleep);
    // With MIVO_SOUND_WAV set and the device just closed, the next open picks the WAV file as
    // output.
    ASSERT_EQ(toneOutput(), ToneOutput::WavFile);
    tonePlay(1000, 300);
    tonePlay(0, 100);
    tonePlay(440, 200);
    tonePlay(300, -5);
    setSleepFunction(nullptr);
    toneDeviceClose();
    unsetenv("MIVO_SOUND_WAV");

    Wav wav = readWav(path);
    ASSERT_TRUE(wav.valid);
    ASSERT_EQ(wav.rate, kToneSampleRate);
    // 300 + 100 + 200 ms of samples; the negative duration adds none and does not wait.
    ASSERT_EQ(wav.samples.size(), kToneSampleRate * 6 / 10);
    size_t a = kToneSampleRate * 3 / 10, b = kToneSampleRate * 4 / 10;
    EXPECT_NEAR(measuredHz(wav.samples, 0, a, wav.rate), 1000, 5);
    EXPECT_TRUE(silent(wav.samples, a, b));
    EXPECT_NEAR(measuredHz(wav.samples, b, wav.samples.size(), wav.rate), 440, 5);
    // The first sample of a tone is the positive amplitude, so the wave starts in its high half.
    EXPECT_EQ(wav.samples[0], kToneAmplitude);
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{300, 100, 200}));
    std::remove(path.c_str());
}

TEST(ToneDevice, AnUnwritableWavPathLeavesTonesSilent) {
    setenv("MIVO_SOUND_WAV", "/nonexistent-dir/tones.wav", 1);
    toneDeviceClose();
    EXPECT_EQ(toneOutput(), ToneOutput::None);
    sleeps.clear();
    setSleepFunction(recordSleep);
    tonePlay(440, 20);
    setSleepFunction(nullptr);
    // Even with no output, a tone still waits for its duration.
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{20}));
    toneDeviceClose();
    unsetenv("MIVO_SOUND_WAV");
}

// SDL's disk driver stands in for a sound card: it writes what the device plays to a file of raw
// 16-bit samples, in real time. Only the frequency is checked, since how many buffers the driver
// writes depends on scheduling.
TEST(ToneDevice, PlaysThroughSdlAudioWhenADeviceOpens) {
    std::string path = tempPath("mivo_sdl_audio.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    unsetenv("MIVO_SOUND_WAV");
    // Clearing MIVO_SOUND_WAV and closing the device makes the next open try SDL audio, which here
    // is the disk driver.
    toneDeviceClose();
    ASSERT_EQ(toneOutput(), ToneOutput::Audio);
    tonePlay(1000, 300);
    toneDeviceClose();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    std::vector<int16_t> samples;
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    for (int16_t sample; std::fread(&sample, sizeof sample, 1, f) == 1;) samples.push_back(sample);
    std::fclose(f);
    std::remove(path.c_str());
    // Trims the zero samples the driver writes before and after the tone, so the frequency is
    // measured over the played part only.
    size_t first = 0, last = samples.size();
    while (first < last && samples[first] == 0) first++;
    while (last > first && samples[last - 1] == 0) last--;
    ASSERT_GE(last - first, 2048u) << "the device played less than two buffers";
    EXPECT_NEAR(measuredHz(samples, first, last, kToneSampleRate), 1000, 5);
}

}  // namespace
