#pragma once

#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/Support/AudioSceneFixture.h"
#include "Runtime/Audio/Tests/Support/SoundFixture.h"
#include "Runtime/Objects/AddRemoveComponent.h"

#include <string>

// The audio scene with a bank folder: sources on placed game objects playing clips made from sample banks. The
// kit mixes only when the test asks, at the stereo driver's 48000 Hz.
class AudioSourceTest : public AudioSceneTest
{
protected:
    static constexpr int kRate = 48000;

    void SetUp() override
    {
        AudioSceneTest::SetUp();
        m_Banks.Mount();
    }

    void TearDown() override
    {
        AudioSceneTest::TearDown();
        SoundBankFolder::Unmount();
    }

    // A loaded one-second mono clip (decompressed at load) read from its own bank.
    AudioClip& MakeLoadedClip(const std::string& name = "tone")
    {
        const std::string path = std::string(SoundBankFolder::kDataFolder) + "/" + name + ".resS";
        m_Banks.AddBank(path, {{1, size_t(kRate)}}, kRate);
        AudioClip& clip =
            m_Banks.PointClipAt(*Produce<AudioClip>(), path, AudioClip::kDecompressOnLoad, 1, kRate, 1.0f, true);
        clip.AwakeAfterLoad(0);
        EXPECT_EQ(clip.GetLoadState(), SoundHandleShared::kLoaded);
        return clip;
    }

    // A source that does not play on awake, on a game object at the position, with the clip set.
    AudioSource& MakeSource(AudioClip* clip, const Vector3f& position = Vector3f(0, 0, 0), const char* name = "Source")
    {
        GameObject& gameObject = MakePlacedGameObject(name, position);
        AudioSource& source = *static_cast<AudioSource*>(AddComponentByName(gameObject, "AudioSource"));
        source.SetPlayOnAwake(false);
        source.SetAudioClip(clip);
        return source;
    }

    // The kit channel's own paused state and start delay.
    static bool KitPaused(const SoundChannel& channel)
    {
        bool paused = false;
        EXPECT_EQ(channel->GetFMODChannel()->getPaused(&paused), AudioKit::kOK);
        return paused;
    }
    static uint64_t KitDelay(const SoundChannel& channel, int type = AudioKit::kDelayDSPClockStart)
    {
        unsigned high = 0, low = 0;
        EXPECT_EQ(channel->GetFMODChannel()->getDelay(type, &high, &low), AudioKit::kOK);
        return (uint64_t(high) << 32) | low;
    }

    SoundBankFolder m_Banks;
};
