// The mixer's units as the runtime makes them: kit DSPs from their definitions through the plug-in bridge.
#include "Runtime/Audio/Tests/Support/AudioManagerFixture.h"
#include "Runtime/Audio/mixer/AudioMixerDSP.h"

#include <vector>

using namespace AudioKit;

TEST_F(AudioManagerTest, MixerUnitsRunAsKitDSPsThroughTheBridge)
{
    AudioManager& manager = LoadManager();
    System* system = manager.GetFMODSystem();
    unsigned length = 0;
    system->getDSPBufferSize(&length, nullptr);

    // A fader on a group: the kit runs its process on the fader's state each block.
    MixerFaderState fader;
    fader.flags = kMixerFaderLevelTracking;
    fader.suspendCountdown = int32_t(length) * 3;
    AudioEffectDefinitionHandle faderHandle(AudioEffectDefinitionWrapper::Create(GetVUFaderDefinition()));
    DSP* faderUnit = faderHandle.CreateDSP(system, &fader, nullptr, nullptr);
    ASSERT_NE(nullptr, faderUnit);
    ASSERT_EQ(kOK, manager.GetChannelGroupFXUseVolume()->addDSP(faderUnit, nullptr));
    ASSERT_TRUE(MixAudioKitBlocks(2));
    EXPECT_EQ(int32_t(length), fader.suspendCountdown.load());

    // Duck Volume makes its own state at create, takes parameters by index and frees the state at release.
    std::vector<float> sideChain(size_t(length) * 8, 0.0f);
    AudioEffectDefinitionHandle duckHandle(AudioEffectDefinitionWrapper::Create(GetDuckVolumeDefinition()));
    DSP* duck = duckHandle.CreateDSP(system, nullptr, sideChain.data(), nullptr);
    ASSERT_NE(nullptr, duck);
    void* data = nullptr;
    ASSERT_EQ(kOK, duck->getUserData(&data));
    const auto* state = static_cast<const AudioEffectState*>(data);
    ASSERT_NE(nullptr, state->effectData);
    int parameters = 0;
    duck->getNumParameters(&parameters);
    EXPECT_EQ(7, parameters);
    EXPECT_EQ(kOK, duck->setParameter(kDuckSidechainMix, 0.25f));
    EXPECT_EQ(0.25f, static_cast<const DuckVolumeState*>(state->effectData)->parameters[kDuckSidechainMix]);
    EXPECT_EQ(kOK, duck->release());
    EXPECT_EQ(kOK, faderUnit->release());
}
