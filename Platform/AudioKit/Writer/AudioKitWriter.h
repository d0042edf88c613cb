#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writes the sound data the audio kit reads: sample banks (a table of subsounds in 16-bit PCM, float PCM or Ogg
// Vorbis), Ogg Vorbis streams and WAV files. For tests, tools and benchmarks; the player never writes sound.
//
// Bank layout, little-endian: "OSBK", u32 version 1, u32 subsound count (1..4096), u32 reserved 0; then per
// subsound 24 bytes: u32 encoding, channels (1..8), rate (8000..192000), frames, offset (from the bank's first
// byte), size (bytes); then the data blocks.

namespace AudioKitWriter {

enum BankEncoding : uint32_t
{
    kBankPCM16 = 1,
    kBankFloat = 2,
    kBankVorbis = 3,
};

struct BankSubsound
{
    BankEncoding encoding = kBankPCM16;
    int channels = 1;
    int rate = 44100;
    // Interleaved frames, -1..1.
    std::vector<float> samples;
    // Vorbis quality, -0.1..1.
    float quality = 0.4f;
};

// The bank's bytes; false (with the reason) for a subsound outside the format's limits.
bool WriteSoundBank(const std::vector<BankSubsound>& subsounds, std::vector<uint8_t>& out,
                    std::string* error = nullptr);

// A complete Ogg Vorbis stream of the interleaved frames.
bool EncodeOggVorbis(const float* samples, size_t frames, int channels, int rate, float quality,
                     std::vector<uint8_t>& out, std::string* error = nullptr);

// A WAV file of the interleaved frames: 16-bit PCM, or 32-bit float when float32 is set.
bool EncodeWav(const float* samples, size_t frames, int channels, int rate, bool float32, std::vector<uint8_t>& out,
               std::string* error = nullptr);

// A test tone: `frames` interleaved frames of a sine per channel (frequency rising by channel), amplitude 0.5.
std::vector<float> MakeTone(size_t frames, int channels, int rate, float frequency = 440.0f);

} // namespace AudioKitWriter
