// Script audio filters on the kit's own mixing thread (the null output mixing at real-time pace) while the main
// thread switches them on and off, makes the registry's arrays again, rebuilds the sound system and destroys them:
// in the thread-sanitizer flavour a race between the two threads fails these cases.
#include "Runtime/Audio/ScriptFilterRegistry.h"
#include "Runtime/Audio/Tests/Support/ScriptFilterFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace AudioKit;

class ScriptFilterThreadTest : public ScriptFilterTest
{
protected:
    // Waits until the counter filter has heard `more` blocks beyond now, the main thread updating audio meanwhile;
    // false when that took a minute (a mixing thread that stopped).
    bool WaitForBlocks(int more)
    {
        const int target = StaticInt("Counter", "Blocks") + more;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (StaticInt("Counter", "Blocks") < target) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            m_Audio->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The master group's newest 256 samples of the left channel.
    std::vector<float> NewestOutput()
    {
        std::vector<float> wave(256, -1.0f);
        EXPECT_EQ(m_Audio->GetChannelGroupMaster()->getWaveData(wave.data(), int(wave.size()), 0), kOK);
        return wave;
    }

    // Mixed after the change: what the filters now make, in every newest sample.
    void ExpectHeard(float value)
    {
        // Two blocks: the one mixed while the change was made, then a whole one after it.
        ASSERT_TRUE(WaitForBlocks(2));
        for (float sample : NewestOutput())
            ASSERT_FLOAT_EQ(sample, value);
    }
};

TEST_F(ScriptFilterThreadTest, FiltersOnTheMixingThreadFollowTheMainThreadsSwitches)
{
    REQUIRE_FRESH_RUNTIME();
    StartAudio(false);
    GameObject& gameObject = MakeObject("Threaded", {"AudioSource", "Writer", "Counter", "Adder"});
    AudioSource& source = SourceOf(gameObject);
    NewestOutput(); // the master group keeps its output from here on
    source.Play();
    ExpectHeard(0.375f);

    MonoBehaviour& adder = Behaviour(gameObject, 2);
    for (int round = 0; round < 20; ++round) {
        adder.SetEnabled(round % 2 == 1);
        if (round % 5 == 0)
            m_Audio->GetScriptFilterRegistry().Allocate(true);
        ASSERT_TRUE(WaitForBlocks(1));
    }
    adder.SetEnabled(false);
    ExpectHeard(0.25f);
    adder.SetEnabled(true);
    ExpectHeard(0.375f);
    EXPECT_EQ(StaticInt("Counter", "LastChannels"), 2);

    // Destroyed while the thread mixes: its unit leaves the chain first.
    DestroyObjectWithChecks(&adder);
    ExpectHeard(0.25f);
}

TEST_F(ScriptFilterThreadTest, ARebuildWhileMixingBringsTheFiltersBack)
{
    REQUIRE_FRESH_RUNTIME();
    StartAudio(false);
    // The listener finds its filters as it is enabled.
    MakeObject("Ear", {"Counter", "Doubler", "AudioListener"});
    GameObject& gameObject = MakeObject("Played", {"AudioSource", "Writer"});
    AudioSource& source = SourceOf(gameObject);
    NewestOutput();
    source.Play();
    // Through the listener's doubler: twice the writer's quarter.
    ExpectHeard(0.5f);
    AudioConfiguration configuration = m_Audio->GetConfiguration();
    configuration.dspBufferSize = 512;
    ASSERT_TRUE(m_Audio->SetConfiguration(configuration));
    // The source stopped with the old system; played again, it mixes in the new blocks.
    source.Play();
    NewestOutput();
    ExpectHeard(0.5f);
    EXPECT_EQ(m_Audio->GetScriptFilterRegistry().GetFilterCapacity(), 512u * 8u);
}
