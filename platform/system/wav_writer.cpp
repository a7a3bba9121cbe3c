// WAV writing and square-wave synthesis.
#include "platform/system/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace {

// Little-endian, as WAV stores its numbers, whatever the host's byte order.
void putU16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void putU32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// write may store fewer bytes than asked, so the loop continues from where it stopped; a zero or
// negative result ends it with false.
bool writeAll(int fd, const void *data, size_t size) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header.
constexpr uint32_t kHeaderBytes = 44;

}  // namespace

bool WavWriter::open(const char *path, uint32_t sampleRate) {
    // Closes any file already open, so one writer never holds two descriptors.
    close();
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
    sampleRate_ = sampleRate;
    dataBytes_ = 0;
    // The header goes out before any samples, so even a file with no tones is a valid WAV file.
    if (!writeHeader()) {
        close();
        return false;
    }
    return true;
}

bool WavWriter::writeHeader() {
    uint8_t h[kHeaderBytes];
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after its own first 8 bytes: 36 more header bytes plus the
    // data.
    putU32(h + 4, 36 + dataBytes_);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putU32(h + 16, 16);  // size of the format chunk
    putU16(h + 20, 1);   // PCM
    putU16(h + 22, 1);   // mono
    putU32(h + 24, sampleRate_);
    // e.g. 44100 Hz, mono, 2 bytes a sample gives 88200 bytes per second.
    putU32(h + 28, sampleRate_ * 2);  // bytes per second
    putU16(h + 32, 2);                // bytes per frame
    putU16(h + 34, 16);               // bits per sample
    std::memcpy(h + 36, "data", 4);
    putU32(h + 40, dataBytes_);
    // pwrite at offset 0 rewrites the header in place; append finds its own position from
    // dataBytes_.
    return pwrite(fd_, h, kHeaderBytes, 0) == static_cast<ssize_t>(kHeaderBytes);
}

bool WavWriter::append(const int16_t *samples, size_t count) {
    if (fd_ < 0) return false;
    // Refuses a count whose bytes would push the file size past 32 bits, before anything is
    // written, so dataBytes_ cannot wrap.
    if (count > (0xFFFFFFFFu - kHeaderBytes - dataBytes_) / 2) return false;
    uint8_t chunk[4096];
    size_t done = 0;
    while (done < count) {
        size_t n = count - done;
        if (n > sizeof chunk / 2) n = sizeof chunk / 2;
        for (size_t i = 0; i < n; i++)
            putU16(chunk + 2 * i, static_cast<uint16_t>(samples[done + i]));
        // Each chunk goes right after the data written so far, found from dataBytes_ rather than
        // the current file offset.
        if (lseek(fd_, kHeaderBytes + dataBytes_, SEEK_SET) < 0 || !writeAll(fd_, chunk, 2 * n)) {
            return false;
        }
        // Counted chunk by chunk, so after a failed chunk dataBytes_ still covers only what
        // reached the file.
        dataBytes_ += static_cast<uint32_t>(2 * n);
        done += n;
    }
    // The header is rewritten once per call, not once per chunk.
    return writeHeader();
}

void WavWriter::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void squareWave(int16_t *out, size_t count, int32_t hz, uint32_t sampleRate, uint64_t first,
                int16_t amplitude) {
    // Above half the rate a period would be shorter than two samples.
    if (hz <= 0 || sampleRate == 0 || static_cast<uint32_t>(hz) > sampleRate / 2) {
        std::memset(out, 0, count * sizeof *out);
        return;
    }
    // Half period number of sample n: floor(n * 2 * hz / rate); even halves are high.
    for (size_t i = 0; i < count; i++) {
        // e.g. hz 1000 at rate 44100: sample 22 gives 44000 / 44100 = 0, high; sample 23 gives
        // 46000 / 44100 = 1, low.
        uint64_t half = (first + i) * 2 * static_cast<uint64_t>(hz) / sampleRate;
        out[i] = (half & 1) ? static_cast<int16_t>(-amplitude) : amplitude;
    }
}
