// A 30 s stereo clip streamed through the audio kit (file callbacks over memory, null output, mixed on this
// thread until the channel ends) against decoding the same bytes directly: Ogg Vorbis against ov_read_float,
// 16-bit WAV against sf_readf_float.
#include "BenchTimings.h"

#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Platform/AudioKit/Writer/AudioKitMemoryFiles.h"
#include "Platform/AudioKit/Writer/AudioKitWriter.h"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int kRate = 48000;
constexpr size_t kFrames = size_t(kRate) * 30;
constexpr unsigned kBlock = 1024;

const std::vector<float>& Clip()
{
    static const std::vector<float> clip = AudioKitWriter::MakeTone(kFrames, 2, kRate);
    return clip;
}

const std::vector<uint8_t>& OggBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        AudioKitWriter::EncodeOggVorbis(Clip().data(), kFrames, 2, kRate, 0.4f, out);
        return out;
    }();
    return bytes;
}

const std::vector<uint8_t>& WavBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        AudioKitWriter::EncodeWav(Clip().data(), kFrames, 2, kRate, false, out);
        return out;
    }();
    return bytes;
}

float Peak(const std::vector<float>& block)
{
    float peak = 0.0f;
    for (float sample : block)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

bool g_Ended = false;
int OnEnd(AudioKit::Channel*, int type, void*, void*)
{
    g_Ended |= type == AudioKit::kChannelCallbackEnd;
    return 0;
}

void StreamThroughKit(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    ResetAudioKitStandIn();
    SetAudioKitManualMixing(true);
    MemoryFiles::Reset();
    MemoryFiles::Files()["clip"] = bytes;
    AudioKit::System* system = nullptr;
    AudioKit::System_Create(&system);
    MemoryFiles::Install(system);
    system->setDSPBufferSize(kBlock, 2);
    system->init(32, 0, nullptr);
    int64_t frames = 0;
    std::vector<float> middle;
    for (auto _ : state) {
        AudioKit::CreateSoundExInfo info;
        info.size = sizeof(info);
        AudioKit::Sound* sound = nullptr;
        AudioKit::Channel* channel = nullptr;
        if (system->createSound("clip", AudioKit::kModeCreateStream, &info, &sound) != AudioKit::kOK) {
            state.SkipWithError("the kit did not open the clip");
            break;
        }
        system->playSound(sound, nullptr, false, &channel);
        channel->setCallback(&OnEnd);
        g_Ended = false;
        for (int block = 0; !g_Ended; ++block) {
            // One block in the middle read back: the stream reached the output.
            MixAudioKitBlocks(1, block == 600 ? &middle : nullptr);
            system->update();
            frames += kBlock;
        }
        sound->release();
        ClearAudioKitJournal();
    }
    // The channel ends once the stream is decoded: every frame, and within a few blocks of its end.
    const int64_t perPass = state.iterations() ? frames / int64_t(state.iterations()) : 0;
    CheckWork(state, perPass >= int64_t(kFrames) && perPass <= int64_t(kFrames) + 64 * int64_t(kBlock),
              "the channel played the clip to its end") &&
        CheckWork(state, Peak(middle) > 0.05f, "the stream reaches the output");
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    system->release();
    ResetAudioKitStandIn();
}

void BM_KitVorbis(benchmark::State& state)
{
    StreamThroughKit(state, OggBytes());
}

void BM_KitWav(benchmark::State& state)
{
    StreamThroughKit(state, WavBytes());
}

// The libraries' own readers over the same bytes in memory.
struct MemoryCursor
{
    const std::vector<uint8_t>* bytes;
    size_t position = 0;
};
size_t CursorRead(void* data, size_t size, size_t count, void* user)
{
    auto* cursor = static_cast<MemoryCursor*>(user);
    const size_t n = std::min(size * count, cursor->bytes->size() - cursor->position);
    std::memcpy(data, cursor->bytes->data() + cursor->position, n);
    cursor->position += n;
    return size ? n / size : 0;
}
int CursorSeek(void* user, ogg_int64_t offset, int whence)
{
    auto* cursor = static_cast<MemoryCursor*>(user);
    const int64_t base = whence == SEEK_CUR   ? int64_t(cursor->position)
                         : whence == SEEK_END ? int64_t(cursor->bytes->size())
                                              : 0;
    cursor->position = size_t(std::clamp<int64_t>(base + offset, 0, int64_t(cursor->bytes->size())));
    return 0;
}
long CursorTell(void* user)
{
    return long(static_cast<MemoryCursor*>(user)->position);
}

void BM_PlainVorbis(benchmark::State& state)
{
    int64_t frames = 0;
    for (auto _ : state) {
        MemoryCursor cursor{&OggBytes()};
        OggVorbis_File file;
        ov_open_callbacks(&cursor, &file, nullptr, 0, ov_callbacks{&CursorRead, &CursorSeek, nullptr, &CursorTell});
        for (;;) {
            float** planes = nullptr;
            int section = 0;
            const long n = ov_read_float(&file, &planes, int(kBlock), &section);
            if (n <= 0)
                break;
            benchmark::DoNotOptimize(planes[0][0]);
            frames += n;
        }
        ov_clear(&file);
    }
    CheckEqual(state, frames, int64_t(kFrames) * state.iterations(), "the frames decoded");
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

sf_count_t SfLength(void* user)
{
    return sf_count_t(static_cast<MemoryCursor*>(user)->bytes->size());
}
sf_count_t SfSeek(sf_count_t offset, int whence, void* user)
{
    CursorSeek(user, offset, whence);
    return sf_count_t(static_cast<MemoryCursor*>(user)->position);
}
sf_count_t SfRead(void* data, sf_count_t count, void* user)
{
    return sf_count_t(CursorRead(data, 1, size_t(count), user));
}
sf_count_t SfWrite(const void*, sf_count_t, void*)
{
    return 0;
}
sf_count_t SfTell(void* user)
{
    return sf_count_t(static_cast<MemoryCursor*>(user)->position);
}

void BM_PlainWav(benchmark::State& state)
{
    std::vector<float> out(size_t(kBlock) * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        MemoryCursor cursor{&WavBytes()};
        SF_VIRTUAL_IO io{&SfLength, &SfSeek, &SfRead, &SfWrite, &SfTell};
        SF_INFO info{};
        SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &cursor);
        for (;;) {
            const sf_count_t n = sf_readf_float(file, out.data(), kBlock);
            if (n <= 0)
                break;
            benchmark::DoNotOptimize(out.data());
            frames += n;
        }
        sf_close(file);
    }
    CheckEqual(state, frames, int64_t(kFrames) * state.iterations(), "the frames decoded");
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_KitVorbis)->Name("Audio/KitStreamVorbis")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainVorbis)->Name("Audio/OvReadFloat")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitWav)->Name("Audio/KitStreamWav")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWav)->Name("Audio/SfReadfFloat")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio kit stream / ov_read_float (Ogg Vorbis) = %.2f (target at most 1.2)\n",
                    reporter.Ratio("Audio/KitStreamVorbis", "Audio/OvReadFloat"));
        std::printf("ratio kit stream / sf_readf_float (WAV) = %.2f (target at most 1.2)\n",
                    reporter.Ratio("Audio/KitStreamWav", "Audio/SfReadfFloat"));
    });
}
