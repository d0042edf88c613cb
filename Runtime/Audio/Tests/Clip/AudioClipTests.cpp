// Audio clips over the kit stand-in: the kit mode of each load type, the stored form, when the sound is made
// (early load and awake, first play), unloading by script, the queries, and the movie-audio queue.
#include "Runtime/Audio/Tests/Support/SoundFixture.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include "Runtime/Network/WWWMemory.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

using namespace AudioKit;

namespace {
SoundManager* GetSoundManagerOf(AudioManager& manager)
{
    return manager.GetSoundManager();
}
} // namespace

TEST_F(AudioManagerTest, ClipModeFollowsLoadTypeChannelsAndLength)
{
    struct Case
    {
        int loadType, channels, compression;
        float length;
        bool tracker, background;
        unsigned mode;
    } cases[] = {
        // Many compressed channels are streamed rather than kept compressed.
        {1, 6, 2, 10.0f, false, false, 0x80 | 0x40 | 0x10 | 0x2},
        // A short stereo stream is kept as a compressed sample.
        {2, 2, 2, 0.3f, false, false, 0x200 | 0x40 | 0x10 | 0x2},
        {2, 2, 2, 0.6f, false, false, 0x80 | 0x40 | 0x10 | 0x2},
        {1, 2, 2, 10.0f, false, false, 0x200 | 0x40 | 0x10 | 0x2},
        {0, 1, 0, 1.0f, false, false, 0x100 | 0x40 | 0x10 | 0x2},
        // Uncompressed data with many channels stays a compressed sample.
        {1, 6, 0, 10.0f, false, false, 0x200 | 0x40 | 0x10 | 0x2},
        {0, 2, 4, 1.0f, false, false, 0x100 | 0x20 | 0x10 | 0x2},
        {0, 2, 8, 1.0f, false, true, 0x10000 | 0x100 | 0x20 | 0x10 | 0x2},
        {1, 2, 0, 1.0f, true, false, 0x4000 | 0x200 | 0x40 | 0x10 | 0x2},
    };
    for (const Case& test : cases) {
        AudioClip* clip = Produce<AudioClip>();
        clip->SetLoadType(test.loadType);
        clip->SetFormat(test.channels, 44100, 16, test.length);
        clip->SetCompressionFormat(test.compression);
        clip->SetTrackerFormat(test.tracker);
        clip->SetLoadInBackground(test.background);
        EXPECT_EQ(clip->GetMode(), test.mode) << test.loadType << " " << test.channels << " " << test.length;
        // Streams and tracker clips kept compressed clone on a second simultaneous play; clips never share.
        const bool clones = (test.mode & 0x80) || (test.tracker && test.loadType == 1);
        EXPECT_EQ(clip->GetSoundFlags(), clones ? 2u : 0u);
    }

    // A tracker clip cannot load in the background: it says so and blocks.
    AudioClip* tracker = Produce<AudioClip>();
    tracker->SetTrackerFormat(true);
    tracker->SetLoadInBackground(true);
    ReportCapture capture;
    EXPECT_EQ(tracker->GetMode() & 0x10000, 0u);
    EXPECT_TRUE(capture.Contains("At present background loading of tracked music files is not supported"));
}

TEST_F(AudioManagerTest, ClipQueriesWithoutASoundAnswerTheStoredValues)
{
    AudioClip* clip = Produce<AudioClip>();
    clip->SetFormat(2, 44100, 16, 2.5f);
    EXPECT_EQ(clip->GetSampleCount(), 110250u);
    EXPECT_EQ(clip->GetChannelCount(), 2);
    EXPECT_EQ(clip->GetFrequency(), 44100);
    EXPECT_FLOAT_EQ(clip->GetLengthSeconds(), 2.5f);
    EXPECT_EQ(clip->GetLoadState(), SoundHandleShared::kNone);

    const struct
    {
        const char* extension;
        int type;
    } types[] = {{"ogg", 14}, {"wav", 20}, {"mp3", 13}, {"mp2", 13}, {"it", 10}, {"xm", 21},
                 {"s3m", 17}, {"mod", 12}, {"MP3", 0},  {"OGG", 0},  {"", 0},    {"oggx", 0}};
    for (const auto& test : types)
        EXPECT_EQ(GetAudioTypeFromExtension(test.extension), test.type) << test.extension;
    EXPECT_EQ(GetAudioTypeFromExtension(nullptr), 0);
}

TEST_F(AudioManagerTest, ClipStoredFormKeepsItsFieldsInEveryTransferMode)
{
    AudioClip* source = Produce<AudioClip>();
    source->SetName("Step");
    source->SetLoadType(2);
    source->SetFormat(2, 22050, 16, 1.25f);
    source->SetTrackerFormat(true);
    source->SetSubsoundIndex(3);
    source->SetPreloadAudioData(false);
    source->SetLoadInBackground(true);
    source->SetCompressionFormat(7);
    StreamedResource resource;
    resource.m_Source = "sharedassets0.resource";
    resource.m_Offset = 0x100000000ull + 12;
    resource.m_Size = 4096;
    source->SetResource(resource);

    for (CopyMode mode : kCopyModes) {
        AudioClip* target = Produce<AudioClip>();
        ASSERT_TRUE(CopyThrough(mode, *source, *target)) << ModeName(mode);
        EXPECT_STREQ(target->GetName(), "Step");
        EXPECT_EQ(target->GetLoadType(), 2);
        EXPECT_EQ(target->GetChannelsStored(), 2);
        EXPECT_EQ(target->GetFrequencyStored(), 22050);
        EXPECT_FLOAT_EQ(target->GetLengthStored(), 1.25f);
        EXPECT_EQ(target->GetCompressionFormat(), 7);
        EXPECT_TRUE(target->GetResource() == resource) << ModeName(mode);
        EXPECT_EQ(target->GetMode(), source->GetMode()) << ModeName(mode);
    }

    TypeTree tree;
    GenerateTypeTree(*source, tree);
    EXPECT_EQ(ChildNames(tree, ""),
              (std::vector<std::string>{"m_Name", "m_LoadType", "m_Channels", "m_Frequency", "m_BitsPerSample",
                                        "m_Length", "m_IsTrackerFormat", "m_SubsoundIndex", "m_PreloadAudioData",
                                        "m_LoadInBackground", "m_Legacy3D", "m_Resource", "m_CompressionFormat"}));
    EXPECT_EQ(ChildNames(tree, "m_Resource"), (std::vector<std::string>{"m_Source", "m_Offset", "m_Size"}));
}

TEST_F(AudioManagerTest, MovieQueueNeedsALegacyClipAndHoldsLessThan64KiB)
{
    AudioClip* file = Produce<AudioClip>();
    {
        ReportCapture capture;
        uint8_t byte = 0;
        void* out = &byte;
        EXPECT_FALSE(file->QueueAudioData(&byte, 1));
        EXPECT_FALSE(file->GetQueuedAudioData(&out, 1));
        file->ClearQueue();
        EXPECT_EQ(file->GetMoviePlayback(), nullptr);
        const std::string& text = capture.Finish();
        for (const char* signature :
             {"bool AudioClip::QueueAudioData(void*, unsigned int)",
              "bool AudioClip::GetQueuedAudioData(void**, unsigned int)", "void AudioClip::ClearQueue()",
              "MoviePlayback* AudioClip::GetMoviePlayback() const"})
            EXPECT_NE(text.find(std::string("Trying to call ") + signature + " on non-legacy AudioClip!"),
                      std::string::npos)
                << signature;
    }

    AudioClip* movie = Produce<AudioClip>();
    movie->InitForMovieAudio(2, 48000);
    std::vector<uint8_t> block(65535);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 7);
    EXPECT_TRUE(movie->QueueAudioData(block.data(), 65535));
    EXPECT_FALSE(movie->QueueAudioData(block.data(), 1));

    // Reads come from the front; a request for more than is queued takes nothing.
    std::vector<uint8_t> out(70000, 0);
    void* at = out.data();
    EXPECT_TRUE(movie->GetQueuedAudioData(&at, 1000));
    EXPECT_EQ(std::memcmp(out.data(), block.data(), 1000), 0);
    EXPECT_FALSE(movie->GetQueuedAudioData(&at, 65535));
    EXPECT_TRUE(movie->GetQueuedAudioData(&at, 64535));
    EXPECT_EQ(std::memcmp(out.data(), block.data() + 1000, 64535), 0);

    EXPECT_TRUE(movie->QueueAudioData(block.data(), 100));
    movie->ClearQueue();
    EXPECT_FALSE(movie->GetQueuedAudioData(&at, 1));
}

TEST_F(AudioManagerTest, UnloadAudioDataOnlyUnloadsWhatAScriptLoaded)
{
    UseStereoDriver();
    LoadManager();
    AudioClip* preloaded = Produce<AudioClip>();
    preloaded->SetLoadType(AudioClip::kDecompressOnLoad);
    {
        ReportCapture capture;
        EXPECT_FALSE(preloaded->UnloadAudioData());
        EXPECT_TRUE(capture.Contains("Currently only clips that are not pre-loaded can be unloaded via "
                                     "UnloadAudioData()."));
    }
    EXPECT_FALSE(preloaded->LoadAudioData());

    AudioClip* streaming = Produce<AudioClip>();
    streaming->SetLoadType(AudioClip::kStreaming);
    streaming->SetPreloadAudioData(false);
    EXPECT_FALSE(streaming->UnloadAudioData());
    EXPECT_TRUE(streaming->LoadAudioData());
    EXPECT_TRUE(streaming->IsLoadedByScript());
    EXPECT_TRUE(GetSoundManagerOf(*m_Manager)->IsModified(streaming));
    EXPECT_FALSE(streaming->LoadAudioData());
    EXPECT_TRUE(streaming->UnloadAudioData());
    EXPECT_FALSE(streaming->IsLoadedByScript());
    EXPECT_FALSE(GetSoundManagerOf(*m_Manager)->IsModified(streaming));

    // With audio off every clip answers as if it had done it.
    m_Manager->SetDisableAudio(true);
    EXPECT_TRUE(preloaded->UnloadAudioData());
    EXPECT_TRUE(preloaded->LoadAudioData());
    EXPECT_FALSE(preloaded->CreateChannel(false).IsValid());
    EXPECT_FALSE(preloaded->Reload());
    m_Manager->SetDisableAudio(false);
}

TEST_F(AudioManagerTest, DownloadClipNeedsAPlayableTypeFromItsURLOrTheCaller)
{
    UseStereoDriver();
    LoadManager();
    WWWMemory* download = new WWWMemory("http://example.invalid/music/a.MP3");
    const struct
    {
        int type;
        bool stream;
        const char* message;
    } cases[] = {
        {0, true,
         "Unable to determine the audio type from the URL (http://example.invalid/music/a.MP3) . Please "
         "specify the type."},
        {21, true,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before "
         "they can play."},
        {13, false, "Streaming of 'MP3' on this platform is not supported"},
    };
    for (const auto& test : cases) {
        AudioClip* clip = Produce<AudioClip>();
        ReportCapture capture;
        EXPECT_FALSE(clip->InitStream(download, nullptr, test.stream, false, test.type)) << test.type;
        EXPECT_TRUE(capture.Contains(test.message)) << test.type;
        EXPECT_EQ(clip->GetDownload(), nullptr);
    }
    EXPECT_EQ(download->GetRefCount(), 1);

    // A type the caller names is taken; the clip keeps the download until it goes. Nothing has arrived yet, so a
    // clip that waits for the whole download has no sound.
    AudioClip* clip = Produce<AudioClip>();
    EXPECT_TRUE(clip->InitStream(download, nullptr, false, false, 14));
    EXPECT_EQ(clip->GetAudioType(), 14);
    EXPECT_EQ(clip->GetDownload(), download);
    EXPECT_EQ(download->GetAudioClip(), clip);
    EXPECT_EQ(download->GetRefCount(), 2);
    EXPECT_FALSE(clip->GetSoundHandle().IsValid());
    EXPECT_FALSE(clip->IsReadyToPlay());
    DeleteObject(clip);
    EXPECT_EQ(download->GetRefCount(), 1);
    EXPECT_EQ(download->GetAudioClip(), nullptr);
    download->Release();
}

TEST_F(SoundTest, PreloadedClipMakesItsSoundAtEarlyLoadAndStreamingClipsAtFirstPlay)
{
    AddBank("/game/Data/a.resS", {{2, 22050}});
    AudioClip& preloaded = MakeClip("/game/Data/a.resS", AudioClip::kDecompressOnLoad, 2, 44100, 0.5f);
    ClearAudioKitJournal();
    preloaded.AwakeAfterLoadInBackground();
    EXPECT_TRUE(preloaded.HasPendingSound());
    EXPECT_FALSE(preloaded.GetSoundHandle().IsValid());
    EXPECT_EQ(FindAudioKitCalls("System::createSound").size(), 1u);
    preloaded.AwakeAfterLoad(3);
    EXPECT_FALSE(preloaded.HasPendingSound());
    EXPECT_EQ(preloaded.GetLoadState(), SoundHandleShared::kLoaded);
    EXPECT_EQ(FindAudioKitCalls("System::createSound").size(), 1u);
    EXPECT_EQ(preloaded.GetSampleCount(), 22050u);
    EXPECT_TRUE(preloaded.IsReadyToPlay());

    // An object made in code (awake without the loaded bit) creates its sound at awake.
    AudioClip& fresh = MakeClip("/game/Data/a.resS", AudioClip::kCompressedInMemory, 2, 44100, 0.5f);
    fresh.AwakeAfterLoad(0);
    EXPECT_EQ(fresh.GetLoadState(), SoundHandleShared::kLoaded);

    AudioClip& streaming = MakeClip("/game/Data/a.resS", AudioClip::kStreaming, 2, 44100, 0.6f);
    streaming.AwakeAfterLoadInBackground();
    streaming.AwakeAfterLoad(3);
    EXPECT_FALSE(streaming.HasPendingSound());
    EXPECT_FALSE(streaming.GetSoundHandle().IsValid());
    SoundChannel channel = streaming.CreateChannel(false, (uint64_t(3) << 32) | 7);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_EQ(streaming.GetLoadState(), SoundHandleShared::kLoaded);
    unsigned high = 0, low = 0;
    channel->getDelay(kDelayDSPClockStart, &high, &low);
    EXPECT_EQ(high, 3u);
    EXPECT_EQ(low, 7u);

    // A clip deleted before its awake releases the sound it made ahead.
    AudioClip& abandoned = MakeClip("/game/Data/a.resS", AudioClip::kDecompressOnLoad, 2, 44100, 0.5f);
    abandoned.AwakeAfterLoadInBackground();
    ASSERT_TRUE(abandoned.HasPendingSound());
    DeleteObject(&abandoned);
}

TEST_F(SoundTest, MovieClipPlaysWhatIsQueuedAndWaitsWhenTheQueueRunsShort)
{
    AudioClip* clip = Produce<AudioClip>();
    clip->InitForMovieAudio(2, 48000);
    ASSERT_TRUE(clip->Reload());
    SoundHandle::Instance* instance = clip->GetSoundHandle().GetInstance();
    ASSERT_NE(instance, nullptr);
    AudioKit::Sound* sound = instance->GetSound();
    ASSERT_NE(sound, nullptr);
    EXPECT_NE(instance->GetMode() & kModeCreateStream, 0u);

    std::vector<int16_t> pcm(64);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(i * 100);
    std::vector<int16_t> out(64, 0);
    EXPECT_EQ(AudioClip::moviepcmread(sound, out.data(), 128), kErrNotReady);
    ASSERT_TRUE(clip->QueueAudioData(pcm.data(), 128));
    EXPECT_EQ(AudioClip::moviepcmread(sound, out.data(), 256), kErrNotReady);
    EXPECT_EQ(AudioClip::moviepcmread(sound, out.data(), 128), kOK);
    EXPECT_EQ(out, pcm);

    // User data of another kind does not lead to a clip.
    void* saved = nullptr;
    sound->getUserData(&saved);
    SoundUserDataGeneric foreign;
    foreign.Set(kSoundChannelTypeText, GetSoundChannelTypeTag(), clip);
    sound->setUserData(&foreign);
    EXPECT_EQ(AudioClip::moviepcmread(sound, out.data(), 2), kErrFileNotFound);
    sound->setUserData(saved);
    EXPECT_EQ(AudioClip::moviepcmread(nullptr, out.data(), 2), kErrFileNotFound);
}

namespace {
// Ogg Vorbis bytes of a stereo tone and libvorbisfile's own decoding of them.
struct OggTone
{
    std::vector<uint8_t> bytes;
    std::vector<float> decoded;
    size_t frames = 0;
};

struct MemoryReader
{
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

size_t ReadMemory(void* out, size_t size, size_t count, void* source)
{
    auto* reader = static_cast<MemoryReader*>(source);
    const size_t wanted = size * count;
    const size_t left = reader->bytes->size() - reader->at;
    const size_t taken = wanted < left ? wanted : left;
    std::memcpy(out, reader->bytes->data() + reader->at, taken);
    reader->at += taken;
    return size ? taken / size : 0;
}

OggTone MakeOggTone(size_t frames, int rate)
{
    OggTone tone;
    const std::vector<float> samples = AudioKitWriter::MakeTone(frames, 2, rate);
    EXPECT_TRUE(AudioKitWriter::EncodeOggVorbis(samples.data(), frames, 2, rate, 0.4f, tone.bytes));
    MemoryReader reader{&tone.bytes};
    OggVorbis_File file;
    ov_callbacks callbacks = {&ReadMemory, nullptr, nullptr, nullptr};
    EXPECT_EQ(ov_open_callbacks(&reader, &file, nullptr, 0, callbacks), 0);
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        const long got = ov_read_float(&file, &pcm, 1024, &section);
        if (got <= 0)
            break;
        for (long i = 0; i < got; ++i)
            for (int channel = 0; channel < 2; ++channel)
                tone.decoded.push_back(pcm[channel][i]);
    }
    ov_clear(&file);
    tone.frames = tone.decoded.size() / 2;
    return tone;
}
} // namespace

TEST_F(SoundTest, DownloadedOggClipDecodesAsTheReferenceDecoderDoes)
{
    const OggTone tone = MakeOggTone(11025, 22050);
    ASSERT_GT(tone.frames, 0u);
    WWWMemory* download = new WWWMemory("http://localhost/music/tone.ogg");
    download->AppendPartialData(tone.bytes.data(), tone.bytes.size());
    download->SetProgress(1.0f);
    AudioClip* clip = Produce<AudioClip>();
    ASSERT_TRUE(clip->InitStream(download, nullptr, false, false, 0));
    download->Release();
    EXPECT_EQ(clip->GetAudioType(), kAudioTypeOGGVORBIS);
    ASSERT_TRUE(clip->IsReadyToPlay());
    ASSERT_EQ(clip->GetLoadState(), SoundHandleShared::kLoaded);
    EXPECT_EQ(clip->GetChannelCount(), 2);
    EXPECT_EQ(clip->GetFrequency(), 22050);
    ASSERT_EQ(clip->GetSampleCount(), tone.frames);
    std::vector<float> decoded(tone.decoded.size());
    ASSERT_TRUE(clip->GetData(decoded.data(), unsigned(tone.frames), 0));
    for (size_t i = 0; i < decoded.size(); ++i)
        ASSERT_NEAR(decoded[i], tone.decoded[i], 1.0f / 16384.0f) << i;
}

TEST_F(SoundTest, OggClipStreamsToItsEndWhileItsDownloadArrivesFromAnotherThread)
{
    const OggTone tone = MakeOggTone(22050, 22050);
    WWWMemory* download = new WWWMemory("http://localhost/music/tone.ogg");
    AudioClip* clip = Produce<AudioClip>();
    // Nothing has arrived: the kit cannot open it yet, and the clip is not ready.
    ASSERT_TRUE(clip->InitStream(download, nullptr, true, false, 0));
    EXPECT_FALSE(clip->IsReadyToPlay());

    std::thread feeder([&] {
        const size_t chunk = 1024;
        for (size_t at = 0; at < tone.bytes.size(); at += chunk) {
            const size_t size = std::min(chunk, tone.bytes.size() - at);
            // Bytes and progress together, as a transfer reports them: a clip opened between the two would
            // estimate the wrong size and wait for bytes that never come.
            download->AppendPartialData(tone.bytes.data() + at, size, float(at + size) / float(tone.bytes.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    bool ready = false;
    for (int i = 0; i < 2000 && !ready; ++i) {
        ready = clip->IsReadyToPlay();
        if (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ready);
    SoundChannel channel = clip->CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    feeder.join();

    // The stream's reader runs on a thread of its own: on a loaded machine it can fall behind the mixer, so the
    // end is awaited by time, not by a count of blocks, and the mixer lets it catch up while nothing moves.
    unsigned lastPosition = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (channel.IsValid() && std::chrono::steady_clock::now() < deadline) {
        unsigned position = 0;
        if (channel->GetPositionPCM(&position) == kOK && position > lastPosition)
            lastPosition = position;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        MixAudioKitBlocks(1);
        Frame();
    }
    EXPECT_FALSE(channel.IsValid());
    // It played on to the last blocks of the stream before it ended.
    unsigned length = 0;
    m_Manager->GetFMODSystem()->getDSPBufferSize(&length, nullptr);
    EXPECT_GE(lastPosition + 2 * length, unsigned(tone.frames));
    EXPECT_FALSE(clip->GetSoundHandle().IsValid());
    download->Release();
}

TEST_F(SoundTest, SoundOutlivingItsClipNoLongerNamesIt)
{
    AudioClip* clip = Produce<AudioClip>();
    clip->InitForMovieAudio(2, 48000);
    ASSERT_TRUE(clip->Reload());
    SoundChannel channel = clip->CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    SoundHandle::Instance* instance = channel->GetSound().GetInstance();
    ASSERT_EQ(instance->GetOwnerClip(), clip);
    DeleteObject(clip);
    EXPECT_EQ(instance->GetOwnerClip(), nullptr);
    // The end of the stream reaches no clip; the sound goes at the next update.
    channel->Stop();
    EXPECT_FALSE(channel.IsValid());
    Frame();
    EXPECT_EQ(GetSoundManager()->GetLoadedCount(), 0u);
}

TEST_F(SoundTest, ClipTakesOverASoundMadeElsewhere)
{
    AddBank("/game/Data/a.resS", {{1, 4410}});
    SoundHandle::Instance* instance = nullptr;
    ASSERT_EQ(GetSoundManager()->CreateSound(&instance, "/game/Data/a.resS", kModeCreateSample | kModeSoftware, nullptr,
                                             0, 0, nullptr),
              kOK);
    AudioClip* clip = Produce<AudioClip>();
    ASSERT_TRUE(clip->InitFromSound(instance));
    ASSERT_TRUE(clip->GetSoundHandle().IsValid());
    EXPECT_EQ(clip->GetLoadState(), SoundHandleShared::kLoaded);
    EXPECT_EQ(clip->GetSampleCount(), 4410u);
    EXPECT_EQ(clip->GetChannelCount(), 1);
    EXPECT_TRUE(clip->IsReadyToPlay());
    // Taking the same sound again finds the instance that holds it.
    AudioClip* other = Produce<AudioClip>();
    ASSERT_TRUE(other->InitFromSound(instance));
    EXPECT_EQ(other->GetSoundHandle().GetInstance(), instance);
}
