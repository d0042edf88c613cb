#include "Tools/DataWriter/ClipDescription.h"

#include "Platform/AudioKit/Writer/AudioKitWriter.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {
using JsonValue = rapidjson::Value;

// What a description may ask for: ten minutes, and no more samples than a few minutes of stereo.
constexpr double kMaxLengthSeconds = 600;
constexpr uint64_t kMaxSamples = 16u << 20;
constexpr std::streamoff kMaxEmbeddedBytes = 256 << 20;
constexpr double kFadeSeconds = 0.01;
constexpr double kPi = 3.14159265358979323846;

enum class Encoding
{
    PCM16,
    Float,
    Vorbis,
};

struct ClipSound
{
    int loadType = 0;
    int channels = 1;
    int rate = 44100;
    double length = 1;
    Encoding encoding = Encoding::Vorbis;
    double toneFrequency = 440;
    double toneVolume = 0.25;
    std::string file;
};

bool ReadInteger(const JsonValue& parent, const char* name, int low, int high, int& out, const std::string& path,
                 std::string& error)
{
    auto member = parent.FindMember(name);
    if (member == parent.MemberEnd())
        return true;
    if (!member->value.IsInt() || member->value.GetInt() < low || member->value.GetInt() > high)
        return DescriptionError(error, path,
                                std::string(name) + ": expected an integer from " + std::to_string(low) + " to " +
                                    std::to_string(high));
    out = member->value.GetInt();
    return true;
}

// A number above low (or at it when lowIncluded) and at most high.
bool ReadNumber(const JsonValue& parent, const char* name, double low, bool lowIncluded, double high, double& out,
                const std::string& path, std::string& error)
{
    auto member = parent.FindMember(name);
    if (member == parent.MemberEnd())
        return true;
    const bool fits = member->value.IsNumber() &&
                      (lowIncluded ? member->value.GetDouble() >= low : member->value.GetDouble() > low) &&
                      member->value.GetDouble() <= high;
    if (!fits) {
        char range[64];
        std::snprintf(range, sizeof(range), "%s%g to %g", lowIncluded ? "from " : "above ", low, high);
        return DescriptionError(error, path, std::string(name) + ": expected a number " + range);
    }
    out = member->value.GetDouble();
    return true;
}

bool ReadClipSound(const JsonValue& audio, ClipSound& sound, const std::string& path, std::string& error)
{
    if (!CheckDescriptionMembers(audio, kAudioDescriptionKeys, path, error) ||
        !ReadInteger(audio, "loadType", 0, 2, sound.loadType, path, error) ||
        !ReadInteger(audio, "channels", 1, 8, sound.channels, path, error) ||
        !ReadInteger(audio, "rate", 8000, 192000, sound.rate, path, error) ||
        !ReadNumber(audio, "length", 0, false, kMaxLengthSeconds, sound.length, path, error))
        return false;
    auto encoding = audio.FindMember("encoding");
    if (encoding != audio.MemberEnd()) {
        const std::string name = encoding->value.IsString() ? encoding->value.GetString() : "";
        if (name == "pcm16")
            sound.encoding = Encoding::PCM16;
        else if (name == "float")
            sound.encoding = Encoding::Float;
        else if (name == "vorbis")
            sound.encoding = Encoding::Vorbis;
        else
            return DescriptionError(error, path, "encoding: expected \"pcm16\", \"float\" or \"vorbis\"");
    }
    auto tone = audio.FindMember("tone");
    auto file = audio.FindMember("file");
    if ((tone == audio.MemberEnd()) == (file == audio.MemberEnd()))
        return DescriptionError(error, path, "give either \"tone\" or \"file\"");
    if (tone != audio.MemberEnd()) {
        const std::string tonePath = path + "tone.";
        return CheckDescriptionMembers(tone->value, kToneDescriptionKeys, tonePath, error) &&
               ReadNumber(tone->value, "frequency", 0, false, 20000, sound.toneFrequency, tonePath, error) &&
               ReadNumber(tone->value, "volume", 0, true, 1, sound.toneVolume, tonePath, error);
    }
    if (!file->value.IsString() || file->value.GetStringLength() == 0)
        return DescriptionError(error, path, "file: expected a file name");
    sound.file = file->value.GetString();
    for (const char* needed : {"channels", "rate", "length"})
        if (!audio.HasMember(needed))
            return DescriptionError(error, path, std::string("file: give the file's \"") + needed + "\" too");
    if (encoding != audio.MemberEnd())
        return DescriptionError(error, path, "encoding: an embedded file keeps its own");
    return true;
}

// The tone's frames, interleaved, every channel alike.
std::vector<float> MakeTone(const ClipSound& sound, uint32_t frames)
{
    std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(sound.channels));
    const double fade = kFadeSeconds * sound.rate;
    for (uint32_t frame = 0; frame < frames; ++frame) {
        const double edge = std::min<double>(frame, frames - 1 - frame);
        const double envelope = edge < fade ? edge / fade : 1.0;
        const float value = static_cast<float>(sound.toneVolume * envelope *
                                               std::sin(2 * kPi * sound.toneFrequency * frame / sound.rate));
        for (int channel = 0; channel < sound.channels; ++channel)
            samples[static_cast<size_t>(frame) * static_cast<size_t>(sound.channels) + static_cast<size_t>(channel)] =
                value;
    }
    return samples;
}

bool ReadEmbeddedFile(const std::string& folder, const std::string& name, std::vector<uint8_t>& bytes,
                      const std::string& path, std::string& error)
{
    const std::filesystem::path file = std::filesystem::path(folder) / name;
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return DescriptionError(error, path, "file: cannot read \"" + file.string() + "\"");
    stream.seekg(0, std::ios::end);
    const std::streamoff size = stream.tellg();
    if (size < 12 || size > kMaxEmbeddedBytes)
        return DescriptionError(error, path, "file: \"" + file.string() + "\" is not a sound file of at most 256 MB");
    stream.seekg(0);
    bytes.resize(static_cast<size_t>(size));
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), size))
        return DescriptionError(error, path, "file: cannot read \"" + file.string() + "\"");
    return true;
}

void AddMissing(JsonValue& fields, const char* name, JsonValue value, rapidjson::Document::AllocatorType& allocator)
{
    if (!fields.HasMember(name))
        fields.AddMember(JsonValue(name, allocator), value, allocator);
}
} // namespace

std::string ResourceFileNameFor(const std::string& serializedFilePath)
{
    return std::filesystem::path(serializedFilePath).filename().replace_extension(".resource").string();
}

bool DescribeClipSound(const JsonValue& audio, JsonValue& fields, rapidjson::Document::AllocatorType& allocator,
                       DescribedResources& resources, const std::string& path, std::string& error)
{
    ClipSound sound;
    if (!ReadClipSound(audio, sound, path, error))
        return false;
    const double frameCount = std::round(sound.length * sound.rate);
    if (frameCount < 1 || frameCount * sound.channels > static_cast<double>(kMaxSamples))
        return DescriptionError(error, path, "length: from one frame to " + std::to_string(kMaxSamples) + " samples");
    const auto frames = static_cast<uint32_t>(frameCount);

    std::vector<uint8_t> data;
    int compressionFormat = 0;
    int bitsPerSample = 16;
    if (!sound.file.empty()) {
        if (!ReadEmbeddedFile(resources.folder, sound.file, data, path, error))
            return false;
        if (std::memcmp(data.data(), "OggS", 4) == 0)
            compressionFormat = 1;
        else if (std::memcmp(data.data(), "RIFF", 4) != 0 || std::memcmp(data.data() + 8, "WAVE", 4) != 0)
            return DescriptionError(error, path, "file: \"" + sound.file + "\" is neither a WAV nor an Ogg file");
    } else {
        compressionFormat = sound.encoding == Encoding::Vorbis ? 1 : 0;
        bitsPerSample = sound.encoding == Encoding::Float ? 32 : 16;
        AudioKitWriter::BankSubsound subsound;
        subsound.encoding = sound.encoding == Encoding::Vorbis  ? AudioKitWriter::kBankVorbis
                            : sound.encoding == Encoding::Float ? AudioKitWriter::kBankFloat
                                                                : AudioKitWriter::kBankPCM16;
        subsound.channels = sound.channels;
        subsound.rate = sound.rate;
        subsound.samples = MakeTone(sound, frames);
        std::string reason;
        if (!AudioKitWriter::WriteSoundBank({subsound}, data, &reason))
            return DescriptionError(error, path, "the sound bank could not be written: " + reason);
    }
    if (resources.bytes.size() + data.size() > UINT32_MAX)
        return DescriptionError(error, path, "the resource file would pass 4 GB");
    const uint64_t offset = resources.bytes.size();
    resources.bytes.insert(resources.bytes.end(), data.begin(), data.end());

    JsonValue resource(rapidjson::kObjectType);
    resource.AddMember("m_Source", JsonValue(resources.sourceName.c_str(), allocator), allocator);
    resource.AddMember("m_Offset", JsonValue(offset), allocator);
    resource.AddMember("m_Size", JsonValue(static_cast<uint64_t>(data.size())), allocator);
    AddMissing(fields, "m_LoadType", JsonValue(sound.loadType), allocator);
    AddMissing(fields, "m_Channels", JsonValue(sound.channels), allocator);
    AddMissing(fields, "m_Frequency", JsonValue(sound.rate), allocator);
    AddMissing(fields, "m_BitsPerSample", JsonValue(bitsPerSample), allocator);
    AddMissing(fields, "m_Length", JsonValue(sound.length), allocator);
    AddMissing(fields, "m_SubsoundIndex", JsonValue(0), allocator);
    AddMissing(fields, "m_Resource", std::move(resource), allocator);
    AddMissing(fields, "m_CompressionFormat", JsonValue(compressionFormat), allocator);
    return true;
}
