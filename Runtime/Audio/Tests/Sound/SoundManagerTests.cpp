// The sound manager over the kit stand-in: creating sounds from clip resources, retries, asynchronous loads,
// channels that wait for a load or for the kit, clones of streams, disposal, and sample data of loaded sounds.
#include "Runtime/Audio/Tests/Support/SoundFixture.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"

#include <cmath>

using namespace AudioKit;

namespace {
size_t FirstIndexWithPrefix(const std::vector<std::string>& journal, const std::string& prefix)
{
    for (size_t i = 0; i < journal.size(); ++i)
        if (journal[i].rfind(prefix, 0) == 0)
            return i;
    return journal.size();
}
} // namespace

TEST_F(SoundTest, CreateRetriesOnceWithoutTheSuggestedTypeAndReportsFailures)
{
    AddBank("/game/Data/a.resS", {{1, 4410}});
    AudioClip& clip = MakeClip("/game/Data/a.resS", AudioClip::kDecompressOnLoad, 1, 44100, 0.1f);
    ClearAudioKitJournal();
    FailAudioKitCall("System::createSound", kErrFormat, 1);
    SoundHandle handle = GetSoundManager()->GetHandle(clip.GetResource(), 0, clip.GetMode(), 0, &clip, false);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoaded);
    EXPECT_EQ(FindAudioKitCalls("System::createSound").size(), 2u);
    EXPECT_EQ(handle->GetLengthPCM(), 4410u);
    EXPECT_EQ(handle->GetNumChannels(), 1);
    EXPECT_FLOAT_EQ(handle->GetFrequency(), 44100.0f);
    EXPECT_NEAR(handle->GetLengthMS(), 100.0f, 1.0f);

    // A damaged or missing resource is reported with the kit's text and leaves no sound.
    for (const char* path : {"/game/Data/missing.resS", "/game/Data/../a.resS"}) {
        StreamedResource missing;
        missing.m_Source = path;
        missing.m_Size = 100;
        ReportCapture capture;
        SoundHandle none = GetSoundManager()->GetHandle(missing, 0, clip.GetMode(), 0, &clip, false);
        EXPECT_FALSE(none.IsValid());
        EXPECT_TRUE(
            capture.Contains(std::string("Error: Cannot create FMOD::Sound instance for resource ") + path + ", ("))
            << path;
    }
    EXPECT_EQ(GetSoundManager()->GetLoadingCount() + GetSoundManager()->GetLoadedCount(), 1u);
}

TEST_F(SoundTest, NonBlockingSoundPassesItsLoadStatesAndStartsItsWaitingChannel)
{
    AddBank("/game/Data/a.resS", {{2, 4410}, {1, 2205}});
    AudioClip& clip = MakeClip("/game/Data/a.resS", AudioClip::kDecompressOnLoad, 1, 44100, 0.05f);
    clip.SetLoadInBackground(true);
    clip.SetSubsoundIndex(1);
    ASSERT_NE(clip.GetMode() & kModeNonBlocking, 0u);
    clip.LoadSound();
    SoundHandle handle = clip.GetSoundHandle();
    ASSERT_TRUE(handle.IsValid());
    std::vector<int> states = {handle->GetLoadState()};

    // Settings made while it loads reach the kit channel in their fixed order once it plays.
    SoundChannel channel = clip.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    bool isVirtual = false, playing = true;
    EXPECT_EQ(channel->isVirtual(&isVirtual), kOK);
    EXPECT_EQ(channel->isPlaying(&playing), kOK);
    EXPECT_TRUE(isVirtual);
    EXPECT_FALSE(playing);
    const Vector position{1, 2, 3};
    channel->set3DAttributes(&position, nullptr);
    channel->setPan(-0.5f);
    channel->setDelay(kDelayDSPClockStart, 0, 4096);
    channel->set3DMinMaxDistance(-1.0f, -5.0f);
    ClearAudioKitJournal();

    ASSERT_TRUE(FrameUntil([&] {
        if (states.back() != handle->GetLoadState())
            states.push_back(handle->GetLoadState());
        return handle->GetLoadState() >= SoundHandleShared::kLoaded;
    }));
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(handle->GetNumChannels(), 1);
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    const std::vector<std::string> journal = GetAudioKitJournal();
    const size_t delay = FirstIndexWithPrefix(journal, "Channel::setDelay");
    const size_t pan = FirstIndexWithPrefix(journal, "Channel::setPan");
    const size_t attributes = FirstIndexWithPrefix(journal, "Channel::set3DAttributes");
    const size_t distance = FirstIndexWithPrefix(journal, "Channel::set3DMinMaxDistance");
    ASSERT_LT(distance, journal.size());
    EXPECT_LT(delay, pan);
    EXPECT_LT(pan, attributes);
    EXPECT_LT(attributes, distance);
    // Buffered distances go to the kit as they were given (the kit refuses them); on a playing channel they are
    // kept within bounds first.
    channel->set3DMinMaxDistance(-1.0f, -5.0f);
    EXPECT_EQ(FindAudioKitCalls("Channel::set3DMinMaxDistance"),
              (std::vector<std::string>{"Channel::set3DMinMaxDistance -1 -5", "Channel::set3DMinMaxDistance 0 0"}));
    float low = 1, high = 1;
    ASSERT_EQ(channel->GetFMODChannel()->get3DMinMaxDistance(&low, &high), kOK);
    EXPECT_FLOAT_EQ(low, 0.0f);
    EXPECT_FLOAT_EQ(high, 0.0f);
    unsigned delayHigh = 1, delayLow = 0;
    EXPECT_EQ(channel->getDelay(kDelayDSPClockStart, &delayHigh, &delayLow), kOK);
    EXPECT_EQ(delayHigh, 0u);
    EXPECT_EQ(delayLow, 4096u);
}

TEST_F(SoundTest, VoiceExhaustionAndStreamingOverloadAtPlay)
{
    AddBank("/game/Data/a.resS", {{1, 44100}});
    AudioClip& clip = MakeClip("/game/Data/a.resS", AudioClip::kDecompressOnLoad, 1, 44100, 1.0f);
    clip.LoadSound();
    ASSERT_EQ(clip.GetLoadState(), SoundHandleShared::kLoaded);
    {
        FailAudioKitCall("System::playSound", kErrChannelAlloc, 1);
        ReportCapture capture;
        EXPECT_FALSE(clip.CreateChannel(false).IsValid());
        EXPECT_TRUE(capture.Contains("Ran out of virtual channels. Sound will not be played."));
    }
    {
        FailAudioKitCall("System::playSound", kErrNotReady, 1);
        ReportCapture capture;
        SoundChannel waiting = clip.CreateChannel(false);
        EXPECT_TRUE(capture.Contains(std::string("Streaming system overload -- deferring playback. FMOD Error: ") +
                                     ErrorString(kErrNotReady)));
        ASSERT_TRUE(waiting.IsValid());
        EXPECT_TRUE(waiting->IsWaiting());
        bool isVirtual = false;
        waiting->isVirtual(&isVirtual);
        EXPECT_TRUE(isVirtual);
        // The deferred channel is tried again at the next update.
        Frame();
        EXPECT_FALSE(waiting->IsWaiting());
        EXPECT_NE(waiting->GetFMODChannel(), nullptr);
    }
    {
        FailAudioKitCall("System::playSound", kErrInternal, 1);
        ReportCapture capture;
        EXPECT_FALSE(clip.CreateChannel(false).IsValid());
        EXPECT_TRUE(capture.Contains("Sound could not be played. FMOD Error: "));
    }
}

TEST_F(SoundTest, ChannelRetriesAPositionTheKitWasNotReadyFor)
{
    AddBank("/game/Data/a.resS", {{1, 44100}});
    AudioClip& clip = MakeClip("/game/Data/a.resS", AudioClip::kDecompressOnLoad, 1, 44100, 1.0f);
    SoundChannel channel = clip.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    FailAudioKitCall("Channel::setPosition", kErrNotReady, 2);
    EXPECT_EQ(channel->SetPositionPCM(1000), kErrNotReady);
    unsigned position = 0;
    Frame();
    channel->GetFMODChannel()->getPosition(&position, kTimeUnitPCM);
    EXPECT_NE(position, 1000u);
    Frame();
    channel->GetFMODChannel()->getPosition(&position, kTimeUnitPCM);
    EXPECT_EQ(position, 1000u);
    EXPECT_EQ(channel->GetBuffer().marks & ParameterBuffer::kPositionPCM, 0u);
}

TEST_F(SoundTest, EndedChannelTurnsHeldHandlesInvalidAndTheLastHandleDisposesTheSound)
{
    AddBank("/game/Data/a.resS", {{1, 44100}});
    AudioClip& clip = MakeClip("/game/Data/a.resS", AudioClip::kDecompressOnLoad, 1, 44100, 1.0f);
    SoundChannel channel = clip.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    SoundChannel copy = channel;
    EXPECT_EQ(GetSoundManager()->GetChannelCount(), 1u);
    channel->Stop();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(copy.operator->(), nullptr);
    EXPECT_EQ(GetSoundManager()->GetChannelCount(), 0u);

    // The clip's handle is the last one outside the instance: dropping it disposes the sound, released at the
    // next update.
    SoundHandle::Instance* instance = clip.GetSoundHandle().GetInstance();
    ASSERT_NE(instance, nullptr);
    clip.ReleaseSound();
    EXPECT_EQ(GetSoundManager()->GetLoadedCount(), 0u);
    EXPECT_EQ(GetSoundManager()->GetDisposedCount(), 0u);
    EXPECT_FALSE(clip.GetSoundHandle().IsValid());
}

TEST_F(SoundTest, DroppedHandleIsReleasedAtTheNextUpdate)
{
    AddBank("/game/Data/a.resS", {{1, 4410}});
    AudioClip& clip = MakeClip("/game/Data/a.resS", AudioClip::kDecompressOnLoad, 1, 44100, 0.1f);
    SoundHandle handle = GetSoundManager()->GetHandle(clip.GetResource(), 0, clip.GetMode(), 0, &clip, false);
    ASSERT_TRUE(handle.IsValid());
    SoundHandle copy = handle;
    handle.Release();
    EXPECT_EQ(GetSoundManager()->GetDisposedCount(), 0u);
    copy.Release();
    EXPECT_EQ(GetSoundManager()->GetDisposedCount(), 1u);
    EXPECT_EQ(GetSoundManager()->GetLoadedCount(), 0u);
    Frame();
    EXPECT_EQ(GetSoundManager()->GetDisposedCount(), 0u);
    EXPECT_EQ(FindAudioKitCalls("Sound::release").size(), 1u);
}

TEST_F(SoundTest, SoundDisposedWhileLoadingIsReleasedWhenItsLoadEnds)
{
    AddBank("/game/Data/a.resS", {{1, 4410}});
    AudioClip& clip = MakeClip("/game/Data/a.resS", AudioClip::kDecompressOnLoad, 1, 44100, 0.1f);
    clip.SetLoadInBackground(true);
    SoundHandle handle = GetSoundManager()->GetHandle(clip.GetResource(), 0, clip.GetMode(), 0, &clip, false);
    ASSERT_TRUE(handle.IsValid());
    SoundChannel waiting = handle.CreateChannel(false);
    ASSERT_TRUE(waiting.IsValid());
    handle.GetInstance()->Dispose();
    EXPECT_TRUE(waiting->WasStoppedWhileWaiting());
    ASSERT_TRUE(FrameUntil([&] { return GetSoundManager()->GetLoadingCount() == 0; }));
    Frame();
    EXPECT_EQ(GetSoundManager()->GetDisposedCount(), 0u);
    EXPECT_EQ(GetSoundManager()->GetLoadedCount(), 0u);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_FALSE(waiting.IsValid());
}

TEST_F(SoundTest, StreamPlayedTwiceMakesAClipHandleNameTheClone)
{
    AddBank("/game/Data/a.resS", {{2, 88200}});
    AudioClip& clip = MakeClip("/game/Data/a.resS", AudioClip::kStreaming, 2, 44100, 2.0f);
    EXPECT_FALSE(clip.GetSoundHandle().IsValid());
    SoundChannel first = clip.CreateChannel(false);
    ASSERT_TRUE(first.IsValid());
    SoundHandle::Instance* original = clip.GetSoundHandle().GetInstance();
    ASSERT_NE(original, nullptr);
    EXPECT_NE(original->GetMode() & kModeCreateStream, 0u);

    SoundChannel second = clip.CreateChannel(false);
    ASSERT_TRUE(second.IsValid());
    SoundHandle::Instance* clone = clip.GetSoundHandle().GetInstance();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, original);
    EXPECT_EQ(clone->GetCloneRingSize(), 2u);
    EXPECT_EQ(original->GetCloneRingSize(), 2u);
    EXPECT_EQ(GetSoundManager()->GetLoadedCount(), 2u);

    // The first stream ends: nothing names it any more, so it goes at the next update.
    first->Stop();
    EXPECT_FALSE(first.IsValid());
    Frame();
    EXPECT_EQ(GetSoundManager()->GetLoadedCount(), 1u);
    EXPECT_EQ(clone->GetCloneRingSize(), 1u);
    // The end of the clip's own stream drops its handle, so the next play opens a fresh stream.
    second->Stop();
    EXPECT_FALSE(clip.GetSoundHandle().IsValid());
    Frame();
    EXPECT_EQ(GetSoundManager()->GetLoadedCount(), 0u);
    SoundChannel third = clip.CreateChannel(false);
    EXPECT_TRUE(third.IsValid());
    EXPECT_EQ(GetSoundManager()->GetLoadedCount(), 1u);
}

TEST_F(SoundTest, SampleDataWrapsClampsAndConvertsWithoutGaps)
{
    AddBank("/game/Data/a.resS", {{1, 100}});
    AudioClip& clip = MakeClip("/game/Data/a.resS", AudioClip::kDecompressOnLoad, 1, 44100, 100.0f / 44100.0f);
    clip.LoadSound();
    ASSERT_EQ(clip.GetLoadState(), SoundHandleShared::kLoaded);

    std::vector<float> ramp(100);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(int(i) - 50) / 64.0f;
    ASSERT_TRUE(clip.SetData(ramp.data(), 100, 0));
    EXPECT_TRUE(GetSoundManager()->IsModified(&clip));

    // A read across the end continues at the start, in order, without gap or overlap.
    std::vector<float> read(30, 9.0f);
    ASSERT_TRUE(clip.GetData(read.data(), 30, 85));
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_FLOAT_EQ(read[i], ramp[(85 + i) % 100]) << i;

    // A write past the end wraps to the start; full scale stays at the largest positive sample.
    const float loud[3] = {1.0f, -1.0f, 2.0f};
    ASSERT_TRUE(clip.SetData(loud, 3, 99));
    float back[3] = {};
    ASSERT_TRUE(clip.GetData(back, 3, 99));
    EXPECT_FLOAT_EQ(back[0], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(back[1], -1.0f);
    EXPECT_FLOAT_EQ(back[2], 32767.0f / 32768.0f);

    // More samples than the sound holds are cut to its length with a warning.
    std::vector<float> tooMany(130, 0.25f);
    {
        ReportCapture capture;
        ASSERT_TRUE(clip.SetData(tooMany.data(), 130, 0));
        EXPECT_TRUE(capture.Contains("Data too long to fit the audioclip: . 30 sample(s) discarded"));
    }
    {
        ReportCapture capture;
        std::vector<float> all(130, 9.0f);
        ASSERT_TRUE(clip.GetData(all.data(), 130, 0));
        EXPECT_TRUE(capture.Contains("Data longer than the AudioClip: . 100 sample(s) copied"));
        EXPECT_FLOAT_EQ(all[99], 0.25f);
        EXPECT_FLOAT_EQ(all[100], 9.0f);
    }

    // A sound that may be shared refuses writes.
    SoundHandle shared =
        GetSoundManager()->GetHandle(clip.GetResource(), 0, clip.GetMode(), kSoundShareable, nullptr, true);
    ASSERT_TRUE(shared.IsValid());
    ReportCapture capture;
    EXPECT_FALSE(shared->SetData(loud, 1, 0));
    EXPECT_TRUE(capture.Contains("Cannot set data on shared sample"));
}

TEST_F(SoundTest, StreamsRefuseSampleAccess)
{
    AddBank("/game/Data/a.resS", {{2, 88200}});
    AudioClip& stream = MakeClip("/game/Data/a.resS", AudioClip::kStreaming, 2, 44100, 2.0f);
    EXPECT_TRUE(stream.LoadAudioData());
    ASSERT_TRUE(stream.GetSoundHandle().IsValid());
    float data[4] = {};
    ReportCapture capture;
    EXPECT_FALSE(stream.SetData(data, 2, 0));
    EXPECT_FALSE(stream.GetData(data, 2, 0));
    const std::string& text = capture.Finish();
    EXPECT_NE(text.find("Cannot set data on streamed samples."), std::string::npos);
    EXPECT_NE(text.find("Cannot get data from streamed samples."), std::string::npos);
}

TEST_F(SoundTest, LeavingPlayModeUnloadsWhatScriptsLoadedAndForgetsModifiedClips)
{
    AddBank("/game/Data/a.resS", {{1, 44100}});
    AudioClip& scripted = MakeClip("/game/Data/a.resS", AudioClip::kStreaming, 1, 44100, 1.0f, false);
    ASSERT_TRUE(scripted.LoadAudioData());
    ASSERT_TRUE(scripted.GetSoundHandle().IsValid());
    AudioClip& written = MakeClip("/game/Data/a.resS", AudioClip::kDecompressOnLoad, 1, 44100, 1.0f);
    written.LoadSound();
    const float data[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    ASSERT_TRUE(written.SetData(data, 4, 0));
    ASSERT_TRUE(GetSoundManager()->IsModified(&scripted));
    ASSERT_TRUE(GetSoundManager()->IsModified(&written));

    // The manager listens on the engine's exit-play-mode registry.
    EngineEventCallbacks::Get().unfired24.Invoke();
    EXPECT_FALSE(scripted.IsLoadedByScript());
    EXPECT_FALSE(scripted.GetSoundHandle().IsValid());
    EXPECT_FALSE(GetSoundManager()->IsModified(&scripted));
    EXPECT_FALSE(GetSoundManager()->IsModified(&written));
}
