// A mixer's kit graph on the kit stand-in: what CreateRuntime builds, what pushes reach the kit, the bypass rule,
// the faders, mute marks, output attachment and suspend.
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Audio/Tests/Support/AudioManagerFixture.h"
#include "Runtime/Audio/Tests/Support/MixerConstantFixture.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace AudioKit;
using namespace mixerfixture;

namespace {
struct EffectSpec
{
    int32_t type;
    uint32_t group;
    uint32_t wet = kAudioMixerNoIndex;
    uint32_t target = kAudioMixerNoIndex;
};

// Master and one child, each volume and pitch a parameter, and the given effects; one snapshot of `values`.
AudioMixerConstant* MakeMixer(BlobAllocator& allocator, std::initializer_list<EffectSpec> effects,
                              std::initializer_list<float> values, uint32_t sideChainBuffers = 0)
{
    AudioMixerConstant* mixer = CreateEmptyAudioMixerConstant(allocator);
    SetArray(allocator, mixer->groups, mixer->numGroups, {Group(-1, 0, 1), Group(0, 2, 3)});
    SetSharedArray(allocator, mixer->groupGUIDs, {AudioMixerGUID{{1, 0, 0, 0}}, AudioMixerGUID{{2, 0, 0, 0}}});
    mixer->numEffects = uint32_t(effects.size());
    EffectConstant* records = effects.size() > 0 ? NewBlobElements<EffectConstant>(allocator, effects.size()) : nullptr;
    mixer->effects.Set(records);
    uint32_t at = 0;
    for (const EffectSpec& spec : effects)
        Effect(records[at++], spec.type, spec.group, spec.target, spec.wet, kAudioMixerNoIndex);
    mixer->numSideChainBuffers = sideChainBuffers;
    mixer->numSnapshots = 1;
    SnapshotConstant* snapshot = NewBlobElements<SnapshotConstant>(allocator, 1);
    mixer->snapshots.Set(snapshot);
    SetArray(allocator, snapshot->values, snapshot->numValues, values);
    SetNames(allocator, mixer->groupNameBuffer, mixer->groupNameBufferSize, {"Master", "Child"});
    return mixer;
}

EffectSpec MakeEffect(int32_t type, uint32_t group, uint32_t wet = kAudioMixerNoIndex,
                      uint32_t target = kAudioMixerNoIndex)
{
    return EffectSpec{type, group, wet, target};
}

size_t Count(const std::string& prefix)
{
    return FindAudioKitCalls(prefix).size();
}
} // namespace

class MixerGraphTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        m_System = LoadManager().GetFMODSystem();
        ASSERT_NE(m_System, nullptr);
    }
    void TearDown() override
    {
        DestroyMixerRuntime(m_Runtime, m_System, m_Allocator);
        DestroyAudioMixerConstant(m_Constant, m_Allocator);
        EXPECT_EQ(m_Allocator.LiveBlocks(), 0u);
        AudioManagerTest::TearDown();
    }
    AudioMixerRuntime& Build(AudioMixerConstant* constant, bool suspend = false)
    {
        m_Constant = constant;
        m_Runtime = CreateRuntime(*m_Constant, m_System, m_Allocator, 0, suspend);
        EXPECT_NE(m_Runtime, nullptr);
        return *m_Runtime;
    }
    std::vector<std::string> DSPs(uint32_t group) { return GetAudioKitGroupDSPs(m_Runtime->groupChannelGroups[group]); }
    bool Bypassed(uint32_t effect)
    {
        bool bypass = false;
        m_Runtime->effects[effect].unit->getBypass(&bypass);
        return bypass;
    }

    System* m_System = nullptr;
    CountingBlobAllocator m_Allocator;
    AudioMixerConstant* m_Constant = nullptr;
    AudioMixerRuntime* m_Runtime = nullptr;
};

TEST_F(MixerGraphTest, BuildsAChannelGroupPerGroupWithItsUnitsParkedUnderMuteGroupAndPushesOnlyChanges)
{
    const size_t live = ReportLiveAudioKitObjects().size();
    ClearAudioKitJournal();
    AudioMixerRuntime& runtime = Build(MakeFixtureMixer(m_Allocator));
    ChannelGroup* parent = nullptr;
    ASSERT_EQ(runtime.groupChannelGroups[0]->getParentGroup(&parent), kOK);
    EXPECT_EQ(parent, runtime.muteGroup);
    ASSERT_EQ(runtime.groupChannelGroups[1]->getParentGroup(&parent), kOK);
    EXPECT_EQ(parent, runtime.groupChannelGroups[0]);
    bool muted = false;
    runtime.muteGroup->getMute(&muted);
    EXPECT_TRUE(muted);
    // The Send shares the Receive's buffer; the signal passes the effects in constant order, the fader last (the
    // kit lists a group's units from its head down).
    EXPECT_EQ(DSPs(1), (std::vector<std::string>{"VUFader", "Send"}));
    EXPECT_EQ(DSPs(0), (std::vector<std::string>{"VUFader", "Duck Volume", "Receive"}));
    EXPECT_EQ(runtime.effects[0].sideChainBuffer, runtime.effects[1].sideChainBuffer);
    EXPECT_NE(runtime.effects[2].sideChainBuffer, nullptr);
    EXPECT_NE(runtime.effects[2].sideChainBuffer, runtime.effects[1].sideChainBuffer);
    // The first push: both group gains (master 0 dB, Music -3.5 dB), the Duck's seven parameters.
    EXPECT_EQ(Count("ChannelGroup::setGain Master 1"), 1u);
    EXPECT_EQ(Count("ChannelGroup::setGain Music"), 1u);
    EXPECT_EQ(Count("DSP::setParameter Duck Volume"), 7u);
    EXPECT_NEAR(runtime.groupFaders[1].targetGain.load(), 0.668f, 0.003f);
    // Master meters; the suspend flag was not asked for.
    EXPECT_EQ(runtime.groupFaders[0].flags.load(), uint32_t(kMixerFaderApplyGain | kMixerFaderMetering));

    ClearAudioKitJournal();
    UpdateRuntime(runtime, 0.1f, m_System, 0.0f);
    EXPECT_EQ(Count("ChannelGroup::setGain"), 0u);
    EXPECT_EQ(Count("ChannelGroup::setPitch"), 0u);
    EXPECT_EQ(Count("DSP::setParameter"), 0u);
    EXPECT_EQ(Count("DSPConnection::setMix"), 0u);

    // A muted group hands out MuteGroup; output attachment moves the master group.
    EXPECT_EQ(FindGroupChannelGroup(runtime, AudioMixerGUID{{5, 6, 7, 8}}), runtime.groupChannelGroups[1]);
    SetGroupMuted(runtime, 1, true);
    EXPECT_EQ(FindGroupChannelGroup(runtime, AudioMixerGUID{{5, 6, 7, 8}}), runtime.muteGroup);
    EXPECT_EQ(FindGroupChannelGroup(runtime, AudioMixerGUID{{0, 0, 0, 0}}), nullptr);
    ConnectOutput(runtime, m_Manager->GetChannelGroupFXUseVolume());
    EXPECT_NE(DescribeAudioKitGroupTree().find("FX_UseVol(Master(Music))"), std::string::npos)
        << DescribeAudioKitGroupTree();

    DestroyMixerRuntime(m_Runtime, m_System, m_Allocator);
    m_Runtime = nullptr;
    EXPECT_EQ(ReportLiveAudioKitObjects().size(), live);
}

TEST_F(MixerGraphTest, BypassFollowsWetLevelAndTypeAndASendWithoutTargetBufferMakesNothing)
{
    // 0 Low pass wet/dry at parameter 4; 1 a Send at parameter 5 into the Receive; 2 the Receive, wet at 6; 3 a
    // Send into the low pass, which has no buffer.
    AudioMixerRuntime* runtime = nullptr;
    {
        ReportCapture reports;
        runtime = &Build(MakeMixer(m_Allocator,
                                   {MakeEffect(kDSPTypeLowPass, 1, 4), MakeEffect(kAudioMixerSend, 1, 5, 2),
                                    MakeEffect(kAudioMixerReceive, 0, 6), MakeEffect(kAudioMixerSend, 1, 5, 0)},
                                   {0.0f, 1.0f, 0.0f, 1.0f, -80.0f, -80.0f, -80.0f}, 1));
        EXPECT_EQ(reports.Finish().find("AudioMixer:"), std::string::npos) << reports.Finish();
    }
    EXPECT_EQ(runtime->effects[3].unit, nullptr);
    EXPECT_NE(runtime->effects[1].unit, nullptr);
    EXPECT_TRUE(Bypassed(0));
    EXPECT_TRUE(Bypassed(1));
    EXPECT_FALSE(Bypassed(2));
    EXPECT_EQ(runtime->effects[0].wetLevel.load(), 0.0f);
    // The low pass has its dry path: wet 0, dry 1.
    ASSERT_NE(runtime->wetConnections[0], nullptr);
    ASSERT_NE(runtime->dryConnections[0], nullptr);
    float mix = -1.0f;
    runtime->dryConnections[0]->getMix(&mix);
    EXPECT_EQ(mix, 1.0f);

    // Louder: the low pass and the Send come back in, half wet and half dry at -6 dB.
    runtime->currentValues[4] = -6.0206f;
    for (uint32_t k : {4u, 5u})
        runtime->changed[k] = 1;
    runtime->currentValues[5] = 0.0f;
    ApplyValues(*runtime);
    EXPECT_FALSE(Bypassed(0));
    EXPECT_FALSE(Bypassed(1));
    runtime->wetConnections[0]->getMix(&mix);
    EXPECT_NEAR(mix, 0.5f, 0.01f);
    runtime->dryConnections[0]->getMix(&mix);
    EXPECT_NEAR(mix, 0.5f, 0.01f);
    // The group's bypass switch takes out the low pass only: Sends and Receives keep running.
    const_cast<GroupConstant&>(m_Constant->groups[1]).bypassEffects = true;
    UpdateEffectBypass(*runtime);
    EXPECT_TRUE(Bypassed(0));
    EXPECT_FALSE(Bypassed(1));
}

TEST_F(MixerGraphTest, AnEmbeddedFaderTakesItsGroupsGainAndTheMasterKeepsItsMeter)
{
    // Volumes: master -80 dB (silent), child -6 dB.
    AudioMixerRuntime& runtime =
        Build(MakeMixer(m_Allocator, {MakeEffect(kAudioMixerEmbeddedFader, 0), MakeEffect(kAudioMixerEmbeddedFader, 1)},
                        {-80.0f, 1.0f, -6.0206f, 1.0f}));
    EXPECT_EQ(DSPs(0), (std::vector<std::string>{"VUFader", "EmbeddedFader"}));
    EXPECT_EQ(DSPs(1), (std::vector<std::string>{"EmbeddedFader"}));
    EXPECT_EQ(runtime.groupFaderUnits[1], nullptr);
    EXPECT_EQ(runtime.groupFaders[0].flags.load(), uint32_t(kMixerFaderMetering));
    EXPECT_EQ(runtime.embeddedFaders[0].targetGain.load(), 0.0f);
    EXPECT_NEAR(runtime.embeddedFaders[1].targetGain.load(), 0.5f, 0.01f);
    EXPECT_EQ(runtime.groupFaders[1].targetGain.load(), 0.0f);
}

TEST_F(MixerGraphTest, AnIdleMixerSuspendsAndAWokenOneWaitsForAnUpdateToReArm)
{
    AudioMixerRuntime& runtime = Build(MakeMixer(m_Allocator, {}, {0.0f, 1.0f, 0.0f, 1.0f}), true);
    DSP* head = nullptr;
    ASSERT_EQ(runtime.groupChannelGroups[0]->getDSPHead(&head), kOK);
    bool active = true;
    head->getActive(&active);
    EXPECT_FALSE(active);
    EXPECT_EQ(runtime.groupFaders[0].suspendCountdown.load(), -1);

    SetSuspended(runtime, false);
    head->getActive(&active);
    EXPECT_TRUE(active);
    EXPECT_EQ(runtime.groupFaders[0].suspendCountdown.load(), -1);
    // Not suspended again while the countdown is -1.
    UpdateRuntime(runtime, 0.1f, m_System, 10000.0f);
    head->getActive(&active);
    EXPECT_TRUE(active);

    const float frames[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    Sound* sound = nullptr;
    ASSERT_EQ(m_System->createSound(frames, 4, 1, 48000, true, &sound), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(sound, runtime.groupChannelGroups[1], false, &channel), kOK);
    UpdateRuntime(runtime, 0.1f, m_System, 10000.0f);
    int rate = 0;
    m_System->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(runtime.groupFaders[0].suspendCountdown.load(), rate);
    channel->stop();
    sound->release();
}
