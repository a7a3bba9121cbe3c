// Reading back the WAV files the tone device writes, and measuring what they hold.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A WAV file read back: its format fields and samples.
struct Wav {
    // False when the file cannot be opened or its header fails any check in readWav; rate and
    // samples then stay empty.
    bool valid = false;
    uint32_t rate = 0;
    std::vector<int16_t> samples;
};

// Each byte is cast to uint8_t before shifting so a negative char cannot sign-extend, and the top
// byte is widened to uint32_t so shifting it by 24 cannot overflow int.
inline uint32_t le32(const std::string &b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
inline uint16_t le16(const std::string &b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}

inline Wav readWav(const std::string &path) {
    Wav wav;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return wav;
    std::string bytes;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    std::fclose(f);
    // Only the plain 44-byte header passes: format 1, one channel, 16 bits, a byte rate of twice
    // the sample rate, and RIFF and data sizes matching the file's length.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 ||
        bytes.compare(8, 8, "WAVEfmt ") != 0 || bytes.compare(36, 4, "data") != 0 ||
        le32(bytes, 4) != bytes.size() - 8 || le32(bytes, 40) != bytes.size() - 44 ||
        le16(bytes, 20) != 1 || le16(bytes, 22) != 1 || le16(bytes, 34) != 16 ||
        le32(bytes, 28) != 2 * le32(bytes, 24)) {
        return wav;
    }
    wav.valid = true;
    wav.rate = le32(bytes, 24);
    for (size_t at = 44; at + 1 < bytes.size(); at += 2) {
        wav.samples.push_back(static_cast<int16_t>(le16(bytes, at)));
    }
    return wav;
}

// Frequency of samples[from, to) measured by counting sign changes: two per period.
inline double measuredHz(const std::vector<int16_t> &s, size_t from, size_t to, uint32_t rate) {
    int crossings = 0;
    for (size_t i = from + 1; i < to; i++) crossings += (s[i - 1] < 0) != (s[i] < 0);
    // For example, 100 sign changes over 4410 samples at 44100 Hz give 50 / 0.1 = 500 Hz; to must
    // exceed from.
    return crossings / 2.0 / ((to - from) / static_cast<double>(rate));
}

// An empty range counts as silent.
inline bool silent(const std::vector<int16_t> &s, size_t from, size_t to) {
    for (size_t i = from; i < to; i++) {
        if (s[i] != 0) return false;
    }
    return true;
}
