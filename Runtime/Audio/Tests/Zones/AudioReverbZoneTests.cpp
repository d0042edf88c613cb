// Reverb zones: the kit 3D reverb each one places while enabled, its properties from a preset or its fields,
// its distances, following its game object, and its life across a rebuild of the sound system.
#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/Tests/Support/AudioSceneFixture.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/DestroyObject.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace AudioKit;

class AudioReverbZoneTest : public AudioSceneTest
{
protected:
    AudioReverbZone& MakeZone(const Vector3f& at = Vector3f(0, 0, 0))
    {
        GameObject& gameObject = MakePlacedGameObject("Zone", at);
        return *static_cast<AudioReverbZone*>(AddComponentByName(gameObject, "AudioReverbZone"));
    }
    static ReverbProperties KitProperties(const AudioReverbZone& zone)
    {
        ReverbProperties properties;
        EXPECT_EQ(zone.GetKitReverb()->getProperties(&properties), kOK);
        return properties;
    }
    static void KitDistances(const AudioReverbZone& zone, Vector& position, float& min, float& max)
    {
        EXPECT_EQ(zone.GetKitReverb()->get3DAttributes(&position, &min, &max), kOK);
    }
};

TEST_F(AudioReverbZoneTest, AZoneSendsItsPresetAndAPresetChangeWaitsForTheNextApply)
{
    AudioReverbZone& zone = MakeZone(Vector3f(1, 2, 3));
    ASSERT_NE(zone.GetKitReverb(), nullptr);
    EXPECT_EQ(m_Manager->GetReverbZones(), std::vector<AudioReverbZone*>{&zone});
    bool active = false;
    ASSERT_EQ(zone.GetKitReverb()->getActive(&active), kOK);
    EXPECT_TRUE(active);
    // Construction: 10 to 15 m, preset 1 ("Generic") in the fields and at the kit.
    Vector position;
    float min = 0, max = 0;
    KitDistances(zone, position, min, max);
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_EQ(min, 10.0f);
    EXPECT_EQ(max, 15.0f);
    EXPECT_EQ(zone.GetRoom(), -1000);
    const ReverbProperties sent = KitProperties(zone);
    EXPECT_EQ(std::memcmp(&sent, &GetReverbPresetProperties(1), sizeof(ReverbProperties)), 0);

    // Preset 0 turns the room off: the fields change now, the kit at the next apply.
    ClearAudioKitJournal();
    zone.SetReverbPreset(0);
    EXPECT_EQ(GetAudioKitJournal(), std::vector<std::string>());
    EXPECT_EQ(zone.GetRoom(), -10000);
    EXPECT_EQ(KitProperties(zone).room, -1000);
    zone.SetDensity(50.0f);
    EXPECT_EQ(KitProperties(zone).room, -10000);
    // The properties are the preset's, whatever the fields say.
    EXPECT_EQ(KitProperties(zone).density, 0.0f);
}

TEST_F(AudioReverbZoneTest, UserSettingsComeFromTheFieldsHeldWithinTheirRanges)
{
    AudioReverbZone& zone = MakeZone();
    for (int user : {27, 30, -1}) {
        SCOPED_TRACE(user);
        zone.SetReverbPreset(user);
        zone.SetRoom(500);
        zone.SetDecayTime(50.0f);
        zone.SetHFReference(10.0f);
        zone.SetRoomRolloffFactor(3.0f);
        const ReverbProperties properties = KitProperties(zone);
        EXPECT_EQ(properties.room, 0);
        EXPECT_EQ(properties.decayTime, 20.0f);
        EXPECT_EQ(properties.hfReference, 1000.0f);
        EXPECT_EQ(properties.environment, -1);
        EXPECT_EQ(properties.flags, 0x33fu);
        // A user preset copies nothing but the rolloff factor's reset.
        zone.CopyPresetToFields(user);
        EXPECT_EQ(zone.GetRoomRolloffFactor(), 0.0f);
        EXPECT_EQ(zone.GetRoom(), 0);
    }
}

TEST_F(AudioReverbZoneTest, DistancesStayOrderedAndTheZoneFollowsItsGameObject)
{
    AudioReverbZone& zone = MakeZone();
    Vector position;
    float min = 0, max = 0;
    zone.SetMinDistance(20.0f);
    EXPECT_EQ(zone.GetMaxDistance(), 20.0f);
    KitDistances(zone, position, min, max);
    EXPECT_EQ(min, 20.0f);
    EXPECT_EQ(max, 20.0f);
    zone.SetMaxDistance(5.0f);
    EXPECT_EQ(zone.GetMaxDistance(), 20.0f);
    zone.SetMinDistance(-3.0f);
    EXPECT_EQ(zone.GetMinDistance(), 0.0f);

    zone.GetGameObject().QueryTransform()->SetPosition(Vector3f(4, 0, 0));
    m_Manager->Update();
    KitDistances(zone, position, min, max);
    EXPECT_EQ(position.x, 4.0f);

    // Disabled, it leaves the registry and its reverb falls quiet; destroyed, the reverb goes.
    zone.SetEnabled(false);
    EXPECT_EQ(m_Manager->GetReverbZones(), std::vector<AudioReverbZone*>());
    bool active = true;
    ASSERT_EQ(zone.GetKitReverb()->getActive(&active), kOK);
    EXPECT_FALSE(active);
    ClearAudioKitJournal();
    DestroyObjectWithChecks(&zone);
    EXPECT_EQ(FindAudioKitCalls("Reverb::release").size(), 1u);
}

TEST_F(AudioReverbZoneTest, TheReverbBusJoinsTheMasterMixAndZonesComeBackAfterARebuild)
{
    AudioReverbZone& zone = MakeZone();
    // The bus was moved from the soundcard's inputs into the master group, below its master DSP.
    DSP* head = nullptr;
    DSP* masterDSP = nullptr;
    DSP* mixer = nullptr;
    ASSERT_EQ(m_Manager->GetChannelGroupMaster()->getDSPHead(&head), kOK);
    ASSERT_EQ(head->getInput(0, &masterDSP, nullptr), kOK);
    ASSERT_EQ(masterDSP->getInput(0, &mixer, nullptr), kOK);
    int inputs = 0;
    ASSERT_EQ(mixer->getNumInputs(&inputs), kOK);
    DSP* last = nullptr;
    ASSERT_EQ(mixer->getInput(inputs - 1, &last, nullptr), kOK);
    char name[32] = {};
    ASSERT_EQ(last->getInfo(name, nullptr, nullptr, nullptr, nullptr), kOK);
    EXPECT_STREQ(name, "SFX Reverb");

    zone.SetReverbPreset(4);
    zone.ApplyToKit();
    AudioConfiguration configuration = m_Manager->GetConfiguration();
    configuration.dspBufferSize = 512;
    ClearAudioKitJournal();
    ASSERT_TRUE(m_Manager->SetConfiguration(configuration));
    EXPECT_EQ(FindAudioKitCalls("Reverb::release").size(), 1u);
    ASSERT_NE(zone.GetKitReverb(), nullptr);
    bool active = false;
    ASSERT_EQ(zone.GetKitReverb()->getActive(&active), kOK);
    EXPECT_TRUE(active);
    EXPECT_EQ(KitProperties(zone).decayTime, GetReverbPresetProperties(4).decayTime);
}
