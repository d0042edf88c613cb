#include "Platform/AudioKit/AudioKitDecode.h"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace AudioKit::Decode {

namespace {
constexpr uint32_t kMaxBankSubsounds = 4096;
constexpr size_t kBankHeaderBytes = 16;
constexpr size_t kBankEntryBytes = 24;

class FileSource final : public Source
{
public:
    FileSource(const FileCallbacks& callbacks, void* handle, void* userData, uint64_t base, uint64_t size)
        : m_Callbacks(callbacks), m_Handle(handle), m_UserData(userData), m_Base(base)
    {
        m_Size = size;
    }
    ~FileSource() override
    {
        if (m_Callbacks.close)
            m_Callbacks.close(m_Handle, m_UserData);
    }

    int ReadAt(uint64_t position, void* buffer, unsigned size, unsigned* got) override
    {
        *got = 0;
        if (position >= m_Size)
            return size ? kErrFileEOF : kOK;
        const unsigned wanted = unsigned(std::min<uint64_t>(size, m_Size - position));
        const uint64_t at = m_Base + position;
        if (at != m_Position) {
            if (at > 0xFFFFFFFFull)
                return kErrFileBad;
            const int sought = m_Callbacks.seek(m_Handle, unsigned(at), m_UserData);
            if (sought != kOK)
                return sought;
            m_Position = at;
        }
        unsigned read = 0;
        const int result = m_Callbacks.read(m_Handle, buffer, wanted, &read, m_UserData);
        read = std::min(read, wanted);
        m_Position += read;
        *got = read;
        if (result != kOK && result != kErrFileEOF)
            return result;
        return read < size ? kErrFileEOF : kOK;
    }

private:
    FileCallbacks m_Callbacks;
    void* m_Handle;
    void* m_UserData;
    uint64_t m_Base;
    uint64_t m_Position = std::numeric_limits<uint64_t>::max();
};

class BytesSource final : public Source
{
public:
    explicit BytesSource(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) { m_Size = m_Bytes.size(); }
    int ReadAt(uint64_t position, void* buffer, unsigned size, unsigned* got) override
    {
        const uint64_t n = position >= m_Size ? 0 : std::min<uint64_t>(size, m_Size - position);
        if (n)
            std::memcpy(buffer, m_Bytes.data() + position, size_t(n));
        *got = unsigned(n);
        return n < size ? kErrFileEOF : kOK;
    }

private:
    std::vector<uint8_t> m_Bytes;
};

class SubSource final : public Source
{
public:
    SubSource(std::shared_ptr<Source> parent, uint64_t offset, uint64_t size)
        : m_Parent(std::move(parent)), m_Offset(offset)
    {
        m_Size = size;
    }
    int ReadAt(uint64_t position, void* buffer, unsigned size, unsigned* got) override
    {
        *got = 0;
        if (position >= m_Size)
            return size ? kErrFileEOF : kOK;
        const unsigned wanted = unsigned(std::min<uint64_t>(size, m_Size - position));
        const int result = m_Parent->ReadAt(m_Offset + position, buffer, wanted, got);
        if (result != kOK && result != kErrFileEOF)
            return result;
        return *got < size ? kErrFileEOF : kOK;
    }

private:
    std::shared_ptr<Source> m_Parent;
    uint64_t m_Offset;
};

// A read position over a source, for the libraries' callbacks.
struct Cursor
{
    std::shared_ptr<Source> source;
    uint64_t position = 0;
    // The first failure of the source (not the end of the data).
    int failure = kOK;
    // The last read stopped before the source's size: the bytes have not arrived yet (a download).
    bool starved = false;
    bool everStarved = false;

    size_t Read(void* buffer, size_t bytes)
    {
        starved = false;
        size_t done = 0;
        while (done < bytes) {
            const unsigned chunk = unsigned(std::min<size_t>(bytes - done, 1u << 30));
            unsigned got = 0;
            const int result = source->ReadAt(position, static_cast<uint8_t*>(buffer) + done, chunk, &got);
            position += got;
            done += got;
            if (result != kOK) {
                // Bytes not arrived yet (a download answers 54, or stops short of its size) are no failure: the
                // next read may find them.
                if (result == kErrNotReady || (result == kErrFileEOF && position < source->Size()))
                    everStarved = starved = true;
                else if (result != kErrFileEOF && failure == kOK)
                    failure = result;
                break;
            }
        }
        return done;
    }
    bool Seek(int64_t offset, int whence)
    {
        const int64_t base = whence == SEEK_CUR ? int64_t(position) : whence == SEEK_END ? int64_t(source->Size()) : 0;
        const int64_t target = base + offset;
        if (target < 0 || uint64_t(target) > source->Size())
            return false;
        position = uint64_t(target);
        return true;
    }
};

int Fail(int result)
{
    return result == kOK ? kErrFileBad : result;
}

// WAV through libsndfile.
sf_count_t SfLength(void* user)
{
    return sf_count_t(static_cast<Cursor*>(user)->source->Size());
}
sf_count_t SfSeek(sf_count_t offset, int whence, void* user)
{
    auto* cursor = static_cast<Cursor*>(user);
    if (!cursor->Seek(offset, whence))
        return -1;
    return sf_count_t(cursor->position);
}
sf_count_t SfRead(void* data, sf_count_t count, void* user)
{
    return count <= 0 ? 0 : sf_count_t(static_cast<Cursor*>(user)->Read(data, size_t(count)));
}
sf_count_t SfWrite(const void*, sf_count_t, void*)
{
    return 0;
}
sf_count_t SfTell(void* user)
{
    return sf_count_t(static_cast<Cursor*>(user)->position);
}

class WavDecoder final : public Decoder
{
public:
    ~WavDecoder() override
    {
        if (m_File)
            sf_close(m_File);
    }
    int Open(std::shared_ptr<Source> source)
    {
        m_Cursor.source = std::move(source);
        SF_VIRTUAL_IO io{&SfLength, &SfSeek, &SfRead, &SfWrite, &SfTell};
        SF_INFO info{};
        m_File = sf_open_virtual(&io, SFM_READ, &info, &m_Cursor);
        if (!m_File)
            return Fail(m_Cursor.failure);
        const int major = info.format & SF_FORMAT_TYPEMASK;
        if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX)
            return kErrFormat;
        if (info.channels < 1 || info.channels > 8 || info.samplerate < 1000 || info.samplerate > 192000 ||
            info.frames < 0)
            return kErrFileBad;
        channels = info.channels;
        rate = info.samplerate;
        frames = uint64_t(info.frames);
        const int sub = info.format & SF_FORMAT_SUBMASK;
        format = sub == SF_FORMAT_PCM_16 ? kSoundFormatPCM16 : kSoundFormatPCMFloat;
        return kOK;
    }
    int Read(float* out, unsigned count, unsigned* got) override
    {
        const sf_count_t n = sf_readf_float(m_File, out, count);
        *got = unsigned(std::max<sf_count_t>(n, 0));
        return Status(*got, count);
    }
    bool ReadPCM16(int16_t* out, unsigned count, unsigned* got, int* result) override
    {
        const sf_count_t n = sf_readf_short(m_File, out, count);
        *got = unsigned(std::max<sf_count_t>(n, 0));
        *result = Status(*got, count);
        return true;
    }
    int Seek(uint64_t frame) override
    {
        return sf_seek(m_File, sf_count_t(frame), SEEK_SET) < 0 ? Fail(m_Cursor.failure) : kOK;
    }

private:
    int Status(unsigned got, unsigned wanted)
    {
        if (m_Cursor.failure != kOK)
            return m_Cursor.failure;
        if (got < wanted && sf_error(m_File) != SF_ERR_NO_ERROR)
            return kErrFileBad;
        return kOK;
    }

    Cursor m_Cursor;
    SNDFILE* m_File = nullptr;
};

// Ogg Vorbis through libvorbisfile.
size_t OvRead(void* data, size_t size, size_t count, void* user)
{
    if (size == 0 || count > std::numeric_limits<size_t>::max() / size)
        return 0;
    return static_cast<Cursor*>(user)->Read(data, size * count) / size;
}
int OvSeek(void* user, ogg_int64_t offset, int whence)
{
    return static_cast<Cursor*>(user)->Seek(offset, whence) ? 0 : -1;
}
long OvTell(void* user)
{
    return long(static_cast<Cursor*>(user)->position);
}

class VorbisDecoder final : public Decoder
{
public:
    ~VorbisDecoder() override
    {
        if (m_Open)
            ov_clear(&m_File);
    }
    int Open(std::shared_ptr<Source> source, bool streaming)
    {
        m_Cursor.source = std::move(source);
        ov_callbacks callbacks{&OvRead, &OvSeek, nullptr, &OvTell};
        int opened = ov_open_callbacks(&m_Cursor, &m_File, nullptr, 0, callbacks);
        // A stream whose end has not arrived (a download) cannot be sought to its end: it opens unseekable, of
        // unknown length.
        if (opened != 0 && streaming && (m_Cursor.failure != kOK || m_Cursor.everStarved)) {
            m_Cursor.failure = kOK;
            m_Cursor.position = 0;
            callbacks.seek_func = nullptr;
            callbacks.tell_func = nullptr;
            opened = ov_open_callbacks(&m_Cursor, &m_File, nullptr, 0, callbacks);
            m_Seekable = false;
        }
        if (opened != 0 && m_Cursor.failure == kOK && m_Cursor.everStarved)
            return kErrNotReady; // not even the headers have arrived
        if (opened != 0)
            return m_Cursor.failure != kOK ? m_Cursor.failure : opened == OV_ENOTVORBIS ? kErrFormat : kErrFileBad;
        m_Open = true;
        // One logical stream: chained streams could change format under the mixer.
        if (ov_streams(&m_File) != 1)
            return kErrFileBad;
        const vorbis_info* info = ov_info(&m_File, -1);
        const ogg_int64_t total = m_Seekable ? ov_pcm_total(&m_File, -1) : 0;
        if (!info || info->channels < 1 || info->channels > 8 || info->rate < 1000 || info->rate > 192000 || total < 0)
            return kErrFileBad;
        channels = info->channels;
        rate = int(info->rate);
        frames = uint64_t(total);
        format = kSoundFormatPCMFloat;
        return kOK;
    }
    int Read(float* out, unsigned count, unsigned* got) override
    {
        *got = 0;
        while (*got < count) {
            float** planes = nullptr;
            int section = 0;
            const long n = ov_read_float(&m_File, &planes, int(std::min<unsigned>(count - *got, 4096)), &section);
            if (n == OV_HOLE)
                continue;
            if (n < 0)
                return Fail(m_Cursor.failure);
            if (n == 0)
                return m_Cursor.failure != kOK ? m_Cursor.failure : m_Cursor.starved ? kErrNotReady : kOK;
            float* target = out + size_t(*got) * size_t(channels);
            if (channels == 2) {
                const float* left = planes[0];
                const float* right = planes[1];
                for (long i = 0; i < n; ++i) {
                    target[2 * i] = left[i];
                    target[2 * i + 1] = right[i];
                }
            } else {
                for (long i = 0; i < n; ++i)
                    for (int c = 0; c < channels; ++c)
                        target[size_t(i) * size_t(channels) + size_t(c)] = planes[c][i];
            }
            *got += unsigned(n);
        }
        return kOK;
    }
    int Seek(uint64_t frame) override
    {
        if (!m_Seekable)
            return kErrNotReady;
        return ov_pcm_seek(&m_File, ogg_int64_t(frame)) != 0 ? Fail(m_Cursor.failure) : kOK;
    }

private:
    Cursor m_Cursor;
    OggVorbis_File m_File{};
    bool m_Open = false;
    bool m_Seekable = true;
};

class PCMDecoder final : public Decoder
{
public:
    PCMDecoder(std::shared_ptr<Source> source, int sourceFormat) : m_Source(std::move(source)), m_Format(sourceFormat)
    {
    }
    int Read(float* out, unsigned count, unsigned* got) override
    {
        *got = 0;
        const unsigned bytesPerFrame = unsigned(BytesPerSample(m_Format) * channels);
        constexpr unsigned kChunk = 4096;
        uint8_t raw[kChunk * 4 * 8];
        while (*got < count && m_Frame < frames) {
            const unsigned run = unsigned(std::min<uint64_t>({kChunk, count - *got, frames - m_Frame}));
            unsigned bytes = 0;
            const int result = m_Source->ReadAt(m_Frame * bytesPerFrame, raw, run * bytesPerFrame, &bytes);
            const unsigned whole = bytes / bytesPerFrame;
            ConvertToFloat(raw, m_Format, out + size_t(*got) * size_t(channels), size_t(whole) * size_t(channels));
            *got += whole;
            m_Frame += whole;
            if (result != kOK)
                return result == kErrFileEOF ? kErrFileBad : result;
        }
        return kOK;
    }
    bool ReadPCM16(int16_t* out, unsigned count, unsigned* got, int* result) override
    {
        if (m_Format != kSoundFormatPCM16)
            return false;
        const unsigned bytesPerFrame = unsigned(2 * channels);
        const unsigned run = unsigned(std::min<uint64_t>(count, frames - m_Frame));
        unsigned bytes = 0;
        *result = m_Source->ReadAt(m_Frame * bytesPerFrame, out, run * bytesPerFrame, &bytes);
        *got = bytes / bytesPerFrame;
        m_Frame += *got;
        if (*result == kErrFileEOF)
            *result = kErrFileBad;
        return true;
    }
    int Seek(uint64_t frame) override
    {
        if (frame > frames)
            return kErrFileCouldNotSeek;
        m_Frame = frame;
        return kOK;
    }

private:
    std::shared_ptr<Source> m_Source;
    int m_Format;
    uint64_t m_Frame = 0;
};

int StdioOpen(const char* name, int, unsigned* fileSize, void** handle, void**)
{
    if (!name)
        return kErrInvalidParam;
    FILE* file = std::fopen(name, "rb");
    if (!file)
        return kErrFileNotFound;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (size < 0 || uint64_t(size) > 0xFFFFFFFFull) {
        std::fclose(file);
        return kErrFileBad;
    }
    *fileSize = unsigned(size);
    *handle = file;
    return kOK;
}
int StdioClose(void* handle, void*)
{
    std::fclose(static_cast<FILE*>(handle));
    return kOK;
}
int StdioRead(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void*)
{
    *bytesRead = unsigned(std::fread(buffer, 1, size, static_cast<FILE*>(handle)));
    return *bytesRead < size ? kErrFileEOF : kOK;
}
int StdioSeek(void* handle, unsigned position, void*)
{
    return std::fseek(static_cast<FILE*>(handle), long(position), SEEK_SET) == 0 ? kOK : kErrFileCouldNotSeek;
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

int OpenFileSource(const FileCallbacks& callbacks, const char* name, unsigned offset, unsigned length,
                   std::shared_ptr<Source>& out)
{
    if (!callbacks.open || !callbacks.read || !callbacks.seek)
        return kErrInvalidParam;
    unsigned fileSize = 0;
    void* handle = nullptr;
    void* userData = nullptr;
    const int opened = callbacks.open(name, 0, &fileSize, &handle, &userData);
    if (opened != kOK)
        return opened;
    const uint64_t end = length ? uint64_t(offset) + length : fileSize;
    // The source closes the file on every path from here.
    auto source = std::make_shared<FileSource>(callbacks, handle, userData, offset, end >= offset ? end - offset : 0);
    if (offset > fileSize || end > fileSize)
        return kErrFileBad;
    out = std::move(source);
    return kOK;
}

std::shared_ptr<Source> MemorySource(std::vector<uint8_t> bytes)
{
    return std::make_shared<BytesSource>(std::move(bytes));
}

std::shared_ptr<Source> RangeSource(std::shared_ptr<Source> parent, uint64_t offset, uint64_t size)
{
    return std::make_shared<SubSource>(std::move(parent), offset, size);
}

int ReadAll(Source& source, std::vector<uint8_t>& out)
{
    if (source.Size() > kMaxDecodedBytes)
        return kErrFileBad;
    out.resize(size_t(source.Size()));
    size_t done = 0;
    while (done < out.size()) {
        unsigned got = 0;
        const unsigned chunk = unsigned(std::min<size_t>(out.size() - done, 1u << 30));
        const int result = source.ReadAt(done, out.data() + done, chunk, &got);
        done += got;
        if (result != kOK)
            return result == kErrFileEOF ? kErrFileBad : result;
    }
    return kOK;
}

FileCallbacks StdioCallbacks()
{
    return FileCallbacks{&StdioOpen, &StdioClose, &StdioRead, &StdioSeek};
}

int OpenWav(std::shared_ptr<Source> source, std::unique_ptr<Decoder>& out)
{
    auto decoder = std::make_unique<WavDecoder>();
    const int result = decoder->Open(std::move(source));
    if (result == kOK)
        out = std::move(decoder);
    return result;
}

int OpenVorbis(std::shared_ptr<Source> source, std::unique_ptr<Decoder>& out, bool streaming)
{
    auto decoder = std::make_unique<VorbisDecoder>();
    const int result = decoder->Open(std::move(source), streaming);
    if (result == kOK)
        out = std::move(decoder);
    return result;
}

void ConvertToFloat(const uint8_t* raw, int format, float* out, size_t samples)
{
    switch (format) {
    case kSoundFormatPCM8:
        for (size_t i = 0; i < samples; ++i)
            out[i] = float(int8_t(raw[i])) * (1.0f / 128.0f);
        break;
    case kSoundFormatPCM16:
        for (size_t i = 0; i < samples; ++i)
            out[i] = float(int16_t(uint16_t(raw[2 * i] | (raw[2 * i + 1] << 8)))) * (1.0f / 32768.0f);
        break;
    case kSoundFormatPCM24:
        for (size_t i = 0; i < samples; ++i) {
            const int32_t v =
                int32_t(uint32_t(raw[3 * i]) << 8 | uint32_t(raw[3 * i + 1]) << 16 | uint32_t(raw[3 * i + 2]) << 24) >>
                8;
            out[i] = float(v) * (1.0f / 8388608.0f);
        }
        break;
    default:
        std::memcpy(out, raw, samples * sizeof(float));
        break;
    }
}

int BytesPerSample(int format)
{
    switch (format) {
    case kSoundFormatPCM8:
        return 1;
    case kSoundFormatPCM16:
        return 2;
    case kSoundFormatPCM24:
        return 3;
    case kSoundFormatPCMFloat:
        return 4;
    default:
        return 0;
    }
}

int OpenPCM(std::shared_ptr<Source> source, int format, int channels, int rate, std::unique_ptr<Decoder>& out)
{
    if (BytesPerSample(format) == 0 || channels < 1 || channels > 8 || rate < 1000 || rate > 192000)
        return kErrFormat;
    auto decoder = std::make_unique<PCMDecoder>(source, format);
    decoder->channels = channels;
    decoder->rate = rate;
    decoder->frames = source->Size() / uint64_t(BytesPerSample(format) * channels);
    decoder->format = format == kSoundFormatPCM16 ? kSoundFormatPCM16 : kSoundFormatPCMFloat;
    out = std::move(decoder);
    return kOK;
}

int DetectType(Source& source)
{
    uint8_t head[12] = {};
    unsigned got = 0;
    source.ReadAt(0, head, sizeof(head), &got);
    if (got >= 4 && std::memcmp(head, "OSBK", 4) == 0)
        return kSoundTypeBank;
    if (got >= 4 && std::memcmp(head, "OggS", 4) == 0)
        return kSoundTypeOggVorbis;
    if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        return kSoundTypeWav;
    return kSoundTypeUnknown;
}

int ReadBank(Source& source, std::vector<BankEntry>& entries)
{
    entries.clear();
    uint8_t header[kBankHeaderBytes];
    unsigned got = 0;
    if (source.ReadAt(0, header, sizeof(header), &got) != kOK)
        return kErrFileBad;
    if (std::memcmp(header, "OSBK", 4) != 0)
        return kErrFormat;
    const uint32_t count = U32(header + 8);
    if (U32(header + 4) != 1 || count < 1 || count > kMaxBankSubsounds)
        return kErrFileBad;
    std::vector<uint8_t> table(size_t(count) * kBankEntryBytes);
    const int read = source.ReadAt(kBankHeaderBytes, table.data(), unsigned(table.size()), &got);
    if (read != kOK)
        return read == kErrFileEOF ? kErrFileBad : read;
    entries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = table.data() + size_t(i) * kBankEntryBytes;
        BankEntry& e = entries[i];
        e = BankEntry{U32(p), U32(p + 4), U32(p + 8), U32(p + 12), U32(p + 16), U32(p + 20)};
        if (e.channels < 1 || e.channels > 8 || e.rate < 8000 || e.rate > 192000)
            return kErrFileBad;
        if (uint64_t(e.offset) + e.size > source.Size())
            return kErrFileBad;
        const uint64_t samples = uint64_t(e.frames) * e.channels;
        switch (e.encoding) {
        case kBankPCM16:
            if (samples * 2 != e.size)
                return kErrFileBad;
            break;
        case kBankFloat:
            if (samples * 4 != e.size)
                return kErrFileBad;
            break;
        case kBankVorbis:
            if (samples * 4 > kMaxDecodedBytes)
                return kErrFileBad;
            break;
        default:
            return kErrFileBad;
        }
    }
    return kOK;
}

} // namespace AudioKit::Decode
