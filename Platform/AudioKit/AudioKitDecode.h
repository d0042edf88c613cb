#pragma once

#include "Platform/AudioKit/AudioKit.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The kit's readers of sound data: byte sources (a file range through the file callbacks, memory, a range of
// another source) and decoders that turn them into interleaved float frames: WAV through libsndfile, Ogg Vorbis
// through libvorbisfile, plain PCM, and the table of a sample bank. Everything read is outside data: sizes,
// offsets and counts are checked against the source, and decoded sizes are capped.

namespace AudioKit::Decode {

// A decoded sound holds at most 1 hour of 8 channels at 48 kHz in 16-bit samples (2,764,800,000 bytes), which
// also keeps every byte length of a sound within 32 bits.
constexpr uint64_t kMaxDecodedBytes = 3600ull * 48000ull * 8ull * 2ull;

class Source
{
public:
    virtual ~Source() = default;
    // kOK with *got == size, kErrFileEOF with fewer bytes at the end, or the failure.
    virtual int ReadAt(uint64_t position, void* buffer, unsigned size, unsigned* got) = 0;
    uint64_t Size() const { return m_Size; }

protected:
    uint64_t m_Size = 0;
};

struct FileCallbacks
{
    FileOpenCallback open = nullptr;
    FileCloseCallback close = nullptr;
    FileReadCallback read = nullptr;
    FileSeekCallback seek = nullptr;
};

// Opens `name` through the callbacks and views [offset, offset + length) of it (length 0: to the end). A range
// outside the file gives kErrFileBad.
int OpenFileSource(const FileCallbacks& callbacks, const char* name, unsigned offset, unsigned length,
                   std::shared_ptr<Source>& out);
std::shared_ptr<Source> MemorySource(std::vector<uint8_t> bytes);
// [offset, offset + size) of the parent; the caller checks the range.
std::shared_ptr<Source> RangeSource(std::shared_ptr<Source> parent, uint64_t offset, uint64_t size);
// Every byte of a source (sizes above the cap give kErrFileBad).
int ReadAll(Source& source, std::vector<uint8_t>& out);

// The callbacks the kit uses without a file system: the process's own files.
FileCallbacks StdioCallbacks();

class Decoder
{
public:
    virtual ~Decoder() = default;
    // Up to `frames` interleaved frames; *got below frames only at the end. kOK, kErrNotReady while the data
    // have not arrived, or the failure of damaged data.
    virtual int Read(float* out, unsigned frames, unsigned* got) = 0;
    virtual int Seek(uint64_t frame) = 0;
    // Reads as 16-bit samples when the data are 16-bit (no rounding); false when not offered.
    virtual bool ReadPCM16(int16_t*, unsigned, unsigned*, int*) { return false; }

    int channels = 0;
    int rate = 0;
    uint64_t frames = 0;
    // The data's own sample format (kSoundFormatPCM16 or kSoundFormatPCMFloat after decoding).
    int format = kSoundFormatPCMFloat;
};

int OpenWav(std::shared_ptr<Source> source, std::unique_ptr<Decoder>& out);
// A stream (streaming) whose source cannot be sought to its end opens unseekable, of unknown length (frames 0);
// while its bytes have not arrived, Read answers kErrNotReady.
int OpenVorbis(std::shared_ptr<Source> source, std::unique_ptr<Decoder>& out, bool streaming = false);
// Interleaved little-endian PCM of format 8-, 16-, 24-bit or float.
int OpenPCM(std::shared_ptr<Source> source, int format, int channels, int rate, std::unique_ptr<Decoder>& out);
int BytesPerSample(int format);
// Little-endian 8-, 16-, 24-bit or float samples as floats.
void ConvertToFloat(const uint8_t* raw, int format, float* out, size_t samples);

// The sound type from the first bytes: kSoundTypeBank, kSoundTypeWav, kSoundTypeOggVorbis, or 0.
int DetectType(Source& source);

struct BankEntry
{
    uint32_t encoding = 0;
    uint32_t channels = 0;
    uint32_t rate = 0;
    uint32_t frames = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};
enum BankEncoding : uint32_t
{
    kBankPCM16 = 1,
    kBankFloat = 2,
    kBankVorbis = 3,
};
// The subsound table, every entry checked against the source and the format's limits.
int ReadBank(Source& source, std::vector<BankEntry>& entries);

} // namespace AudioKit::Decode
