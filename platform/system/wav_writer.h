// A writer of 16-bit mono PCM WAV files, and the square wave the tone device plays into them.
#pragma once

#include <cstddef>
#include <cstdint>

class WavWriter {
  public:
    WavWriter() = default;
    ~WavWriter() { close(); }
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    // Creates or empties the file (permission bits 0600 when created) and writes a header for
    // no samples. False when the file cannot be opened or written.
    bool open(const char *path, uint32_t sampleRate);
    // Appends samples and brings the header's sizes up to date, so the file is a complete WAV
    // file after every call. False on a failed write or when the data would pass 4 GiB.
    bool append(const int16_t *samples, size_t count);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    uint32_t sampleRate() const { return sampleRate_; }
    uint32_t samplesWritten() const { return dataBytes_ / 2; }

  private:
    bool writeHeader();
    int fd_ = -1;
    uint32_t sampleRate_ = 0;
    uint32_t dataBytes_ = 0;
};

// Fills `out` with `count` samples of a square wave of `hz` at `sampleRate`, starting at sample
// number `first` of the wave (so consecutive calls continue one wave), alternating between
// +amplitude and -amplitude. Frequencies that the rate cannot carry (0 or less, or above half the
// rate) give silence.
void squareWave(int16_t *out, size_t count, int32_t hz, uint32_t sampleRate, uint64_t first,
                int16_t amplitude);
