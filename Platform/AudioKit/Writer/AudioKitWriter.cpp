#include "Platform/AudioKit/Writer/AudioKitWriter.h"

#include <sndfile.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace AudioKitWriter {

namespace {
constexpr uint32_t kMaxSubsounds = 4096;
constexpr size_t kHeaderBytes = 16;
constexpr size_t kEntryBytes = 24;

bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

void Append(std::vector<uint8_t>& out, const void* data, size_t bytes)
{
    const auto* begin = static_cast<const uint8_t*>(data);
    out.insert(out.end(), begin, begin + bytes);
}

int16_t ToPCM16(float x)
{
    const float clamped = std::clamp(x, -1.0f, 1.0f);
    return int16_t(std::lround(clamped * 32767.0f));
}

// libsndfile writes through these into a growing buffer.
struct MemoryFile
{
    std::vector<uint8_t>* bytes;
    sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user)
{
    return sf_count_t(static_cast<MemoryFile*>(user)->bytes->size());
}
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? MemoryLength(user) : 0;
    file->position = std::max<sf_count_t>(0, base + offset);
    return file->position;
}
sf_count_t MemoryRead(void* data, sf_count_t count, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t size = MemoryLength(user);
    const sf_count_t n = std::clamp<sf_count_t>(size - file->position, 0, count);
    std::memcpy(data, file->bytes->data() + file->position, size_t(n));
    file->position += n;
    return n;
}
sf_count_t MemoryWrite(const void* data, sf_count_t count, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    const size_t end = size_t(file->position + count);
    if (file->bytes->size() < end)
        file->bytes->resize(end);
    std::memcpy(file->bytes->data() + file->position, data, size_t(count));
    file->position += count;
    return count;
}
sf_count_t MemoryTell(void* user)
{
    return static_cast<MemoryFile*>(user)->position;
}
} // namespace

bool EncodeOggVorbis(const float* samples, size_t frames, int channels, int rate, float quality,
                     std::vector<uint8_t>& out, std::string* error)
{
    out.clear();
    if (channels < 1 || channels > 8 || rate < 8000 || rate > 192000 || (!samples && frames))
        return Fail(error, "bad channels, rate or samples");
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return Fail(error, "the Vorbis encoder refuses these settings");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed serial keeps the output the same from run to run.
    ogg_stream_init(&stream, 0x4f524245);
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) {
        Append(out, page.header, size_t(page.header_len));
        Append(out, page.body, size_t(page.body_len));
    }
    constexpr size_t kChunk = 1024;
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        const size_t run = std::min(kChunk, frames - done);
        if (run == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, int(run));
            for (size_t i = 0; i < run; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(done + i) * size_t(channels) + size_t(c)];
            vorbis_analysis_wrote(&dsp, int(run));
            done += run;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    Append(out, page.header, size_t(page.header_len));
                    Append(out, page.body, size_t(page.body_len));
                    if (ogg_page_eos(&page))
                        ended = true;
                }
            }
        }
        if (run == 0)
            ended = true;
    }
    while (ogg_stream_flush(&stream, &page)) {
        Append(out, page.header, size_t(page.header_len));
        Append(out, page.body, size_t(page.body_len));
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

bool EncodeWav(const float* samples, size_t frames, int channels, int rate, bool float32, std::vector<uint8_t>& out,
               std::string* error)
{
    out.clear();
    if (channels < 1 || channels > 8 || rate < 1 || (!samples && frames))
        return Fail(error, "bad channels, rate or samples");
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    SF_VIRTUAL_IO io{&MemoryLength, &MemorySeek, &MemoryRead, &MemoryWrite, &MemoryTell};
    MemoryFile file{&out};
    SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!sound)
        return Fail(error, sf_strerror(nullptr));
    const bool written = sf_writef_float(sound, samples, sf_count_t(frames)) == sf_count_t(frames);
    sf_close(sound);
    return written || Fail(error, "the WAV writer stopped early");
}

bool WriteSoundBank(const std::vector<BankSubsound>& subsounds, std::vector<uint8_t>& out, std::string* error)
{
    out.clear();
    if (subsounds.empty() || subsounds.size() > kMaxSubsounds)
        return Fail(error, "a bank holds 1 to 4096 subsounds");
    out.resize(kHeaderBytes + kEntryBytes * subsounds.size());
    std::memcpy(out.data(), "OSBK", 4);
    PutU32(out, 4, 1);
    PutU32(out, 8, uint32_t(subsounds.size()));
    PutU32(out, 12, 0);
    for (size_t i = 0; i < subsounds.size(); ++i) {
        const BankSubsound& sub = subsounds[i];
        if (sub.channels < 1 || sub.channels > 8 || sub.rate < 8000 || sub.rate > 192000 ||
            sub.samples.size() % size_t(sub.channels) != 0)
            return Fail(error, "subsound " + std::to_string(i) + ": bad channels, rate or sample count");
        const size_t frames = sub.samples.size() / size_t(sub.channels);
        std::vector<uint8_t> block;
        switch (sub.encoding) {
        case kBankPCM16:
            block.resize(sub.samples.size() * 2);
            for (size_t s = 0; s < sub.samples.size(); ++s) {
                const int16_t v = ToPCM16(sub.samples[s]);
                block[s * 2] = uint8_t(uint16_t(v));
                block[s * 2 + 1] = uint8_t(uint16_t(v) >> 8);
            }
            break;
        case kBankFloat:
            block.resize(sub.samples.size() * 4);
            std::memcpy(block.data(), sub.samples.data(), block.size()); // little-endian host
            break;
        case kBankVorbis:
            if (!EncodeOggVorbis(sub.samples.data(), frames, sub.channels, sub.rate, sub.quality, block, error))
                return false;
            break;
        default:
            return Fail(error, "subsound " + std::to_string(i) + ": unknown encoding");
        }
        if (out.size() + block.size() > 0xFFFFFFFFu)
            return Fail(error, "a bank is at most 4 GB");
        const size_t entry = kHeaderBytes + kEntryBytes * i;
        PutU32(out, entry, sub.encoding);
        PutU32(out, entry + 4, uint32_t(sub.channels));
        PutU32(out, entry + 8, uint32_t(sub.rate));
        PutU32(out, entry + 12, uint32_t(frames));
        PutU32(out, entry + 16, uint32_t(out.size()));
        PutU32(out, entry + 20, uint32_t(block.size()));
        Append(out, block.data(), block.size());
    }
    return true;
}

std::vector<float> MakeTone(size_t frames, int channels, int rate, float frequency)
{
    std::vector<float> samples(frames * size_t(std::max(channels, 0)));
    constexpr double kTwoPi = 6.283185307179586;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * size_t(channels) + size_t(c)] =
                float(0.5 * std::sin(kTwoPi * double(frequency) * (1.0 + 0.25 * c) * double(i) / double(rate)));
    return samples;
}

} // namespace AudioKitWriter
