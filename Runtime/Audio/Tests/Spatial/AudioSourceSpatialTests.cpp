// The source's 3D side: rolloff modes, distance curves and their setters, what each channel's 3D update hands
// the kit (blend, spread, pan, reverb send, velocity), the spatializer's fixed settings, and the rolloff
// callback the kit calls for every 3D channel.
#include "Runtime/Audio/AudioKitBridges.h"
#include "Runtime/Audio/Tests/Support/AudioSourceFixture.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace audio_source_spatial_tests {

using namespace AudioKit;

namespace {
// A body of the physics module's class ID, without the module: only its presence counts here.
class TestBody : public Component
{
public:
    static constexpr int kClassID = 54;
    TestBody(int label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass() { RegisterDerivedClass<TestBody, Component>("Rigidbody", false); }
};

// The physics module as audio sees it: every body moves at (1, 2, 3).
class TestPhysics : public PhysicsModuleInterface
{
public:
    PhysicsMeshHandle CreateCollisionMesh(Mesh*, bool, const Matrix4x4f&, int) override { return 0; }
    void ReleasePhysicsObject(PhysicsMeshHandle) override {}
    PhysicsMeshHandle CreateMeshFromCookedData(bool, const void*, int) override { return 0; }
    void SetCapsuleColliderHeight(Component&, float) override {}
    Vector3f GetRigidbodyVelocity(Component& body) override
    {
        asked = &body;
        return Vector3f(1, 2, 3);
    }
    Vector3f GetGravity() override { return Vector3f(); }
    Component* asked = nullptr;
};

AnimationCurve<float> Curve(std::initializer_list<Keyframe<float>> keys)
{
    AnimationCurve<float> curve;
    curve.AssignKeys(keys.begin(), keys.end());
    return curve;
}

Keyframe<float> CurveKey(float time, float value, float slope = 0)
{
    Keyframe<float> key(time, value);
    key.inSlope = key.outSlope = slope;
    return key;
}

// A straight line from (0, from) to (1, to).
AnimationCurve<float> Line(float from, float to)
{
    return Curve({CurveKey(0, from, to - from), CurveKey(1, to, to - from)});
}

// The spatializer effect offered to the manager.
AudioEffectDefinition g_Spatializer{};
AudioEffectDefinition* g_Offered[] = {&g_Spatializer};
float g_PluginAttenuation = 0;
int OfferedCount()
{
    return 1;
}
int OfferedDefinitions(int, AudioEffectDefinition*** out)
{
    *out = g_Offered;
    return 1;
}
int HalfOfEngineAttenuation(AudioEffectState*, float, float attenuation, float* result)
{
    g_PluginAttenuation = attenuation;
    *result = attenuation * 0.5f;
    return 0;
}
int InstallAttenuation(AudioEffectState* state)
{
    state->spatializerData->distanceAttenuation = &HalfOfEngineAttenuation;
    return 0;
}
} // namespace

class AudioSourceSpatialTest : public AudioSourceTest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        AudioSourceTest::RegisterMoreClassCallbacks();
        RegisterClassCallbacks(TestBody::kClassID, &TestBody::RegisterClass, nullptr, nullptr, nullptr);
    }

    // A playing source (started by the manager's update) at the position.
    AudioSource& PlayingSource(const Vector3f& position = Vector3f(0, 0, 0), const char* name = "Source")
    {
        AudioSource& source = MakeSource(&MakeLoadedClip(name), position, name);
        source.Play();
        m_Manager->Update();
        EXPECT_TRUE(source.GetMainChannel().IsValid());
        return source;
    }

    static Channel* KitChannel(const AudioSource& source) { return source.GetMainChannel()->GetFMODChannel(); }

    GameObject& Listen(const Vector3f& position = Vector3f(0, 0, 0))
    {
        return MakePlacedGameObject("Ear", position, "AudioListener");
    }
};

TEST_F(AudioSourceSpatialTest, EvaluateRolloffFollowsItsMode)
{
    struct Case
    {
        const char* name;
        int mode;
        float minDistance;
        float maxDistance;
        float distance;
        float expected;
    };
    const Case cases[] = {
        {"linear halfway", kRolloffLinear, 1, 11, 6, 0.5f},
        {"linear past max", kRolloffLinear, 1, 11, 20, 0},
        {"linear without a range", kRolloffLinear, 5, 5, 0, 1},
        {"linear without a range, far", kRolloffLinear, 5, 5, 50, 1},
        {"logarithmic", kRolloffLogarithmic, 1, 500, 4, 0.25f},
        {"logarithmic at min", kRolloffLogarithmic, 1, 500, 1, 1},
        {"logarithmic inside min", kRolloffLogarithmic, 1, 500, 0.5f, 1},
        {"logarithmic from nothing", kRolloffLogarithmic, 0, 500, 0, 0},
        {"custom halfway", kRolloffCustom, 1, 10, 5, 0.5f},
        {"custom without max", kRolloffCustom, 0, 0, 5, 1},
        {"unknown mode", 7, 1, 11, 6, 1},
    };
    AudioSource& source = MakeSource(nullptr);
    ASSERT_TRUE(source.SetCustomCurve(kAudioSourceCurveRolloff, Line(1, 0)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source.SetRolloffMode(c.mode);
        source.SetMinDistance(c.minDistance);
        source.SetMaxDistance(c.maxDistance);
        ASSERT_EQ(source.GetMaxDistance(), c.maxDistance);
        EXPECT_NEAR(source.EvaluateRolloff(c.distance), c.expected, 1e-6f);
    }
}

TEST_F(AudioSourceSpatialTest, CustomCurvesAreRescaledToEndAtOneOrRefused)
{
    AudioSource& source = PlayingSource();
    ClearAudioKitJournal();
    ASSERT_TRUE(source.SetCustomCurve(kAudioSourceCurveRolloff,
                                      Curve({CurveKey(0, 0, 0.1f), CurveKey(5, 0.5f, 0.1f), CurveKey(10, 1, 0.1f)})));
    const AnimationCurve<float>& stored = source.GetCurve(kAudioSourceCurveRolloff);
    ASSERT_EQ(stored.GetKeyCount(), 3);
    const float times[] = {0, 0.5f, 1};
    const float values[] = {0, 0.5f, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(stored.GetKey(i).time, times[i]);
        EXPECT_FLOAT_EQ(stored.GetKey(i).value, values[i]);
        EXPECT_FLOAT_EQ(stored.GetKey(i).inSlope, 1.0f);
        EXPECT_FLOAT_EQ(stored.GetKey(i).outSlope, 1.0f);
    }
    // A new rolloff curve sets each channel's cone orientation again, unchanged.
    EXPECT_EQ(FindAudioKitCalls("Channel::set3DConeOrientation").size(), 1u);

    // A last key at or before 0 cannot be rescaled; an unknown type has no curve: refused, the curve kept.
    EXPECT_FALSE(source.SetCustomCurve(kAudioSourceCurveRolloff, Curve({CurveKey(0, 0.3f)})));
    EXPECT_FALSE(source.SetCustomCurve(kAudioSourceCurveRolloff, Curve({CurveKey(-2, 0.3f), CurveKey(-1, 0.4f)})));
    EXPECT_FALSE(source.SetCustomCurve(kAudioSourceCurveRolloff, AnimationCurve<float>()));
    EXPECT_FALSE(source.SetCustomCurve(kAudioSourceCurveCount, Line(0, 1)));
    EXPECT_FALSE(source.SetCustomCurve(-1, Line(0, 1)));
    EXPECT_EQ(source.GetCurve(kAudioSourceCurveRolloff).GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(source.GetCurve(kAudioSourceCurveRolloff).GetKey(1).value, 0.5f);

    const AnimationCurve<float> copy = source.GetCustomCurve(kAudioSourceCurveRolloff);
    ASSERT_EQ(copy.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(copy.GetKey(2).time, 1.0f);
    EXPECT_EQ(source.GetCustomCurve(kAudioSourceCurveCount).GetKeyCount(), 0);
}

TEST_F(AudioSourceSpatialTest, OneValueSettersClampAndIgnoreNotANumber)
{
    AudioSource& source = MakeSource(nullptr);
    source.SetSpatialBlend(0.4f);
    source.SetSpatialBlend(std::nanf(""));
    EXPECT_FLOAT_EQ(source.GetSpatialBlend(), 0.4f);
    EXPECT_EQ(source.GetCurve(kAudioSourceCurveSpatialBlend).GetKeyCount(), 1);
    source.SetSpatialBlend(2);
    EXPECT_FLOAT_EQ(source.GetSpatialBlend(), 1.0f);

    source.SetReverbZoneMix(0.5f);
    source.SetReverbZoneMix(std::nanf(""));
    EXPECT_FLOAT_EQ(source.GetReverbZoneMix(), 0.5f);
    source.SetReverbZoneMix(5);
    EXPECT_FLOAT_EQ(source.GetReverbZoneMix(), 1.1f);

    source.SetSpread(90);
    EXPECT_FLOAT_EQ(source.GetCurve(kAudioSourceCurveSpread).GetKey(0).value, 0.25f);
    source.SetSpread(std::nanf(""));
    EXPECT_FLOAT_EQ(source.GetSpread(), 90.0f);
    source.SetSpread(720);
    EXPECT_FLOAT_EQ(source.GetSpread(), 360.0f);

    source.SetPan(2);
    EXPECT_FLOAT_EQ(source.GetPan(), 1.0f);
    source.SetPan(-0.25f);
    EXPECT_FLOAT_EQ(source.GetPan(), -0.25f);
}

TEST_F(AudioSourceSpatialTest, EachChannelGetsBlendSpreadPanAndItsReverbSend)
{
    AudioSource& source = PlayingSource();
    source.SetSpatialBlend(0.3f);
    source.SetSpread(90);
    source.SetPan(-0.5f);
    struct Case
    {
        float mix;
        bool bypass;
        int room;
    };
    // Millibels: +1000 above unity, 2000 x log10(0.5) = -602.06 truncated, silence at 0 and when bypassed.
    for (const Case& c :
         {Case{1.1f, false, 1000}, Case{0.5f, false, -602}, Case{0, false, -10000}, Case{1, true, -10000}}) {
        SCOPED_TRACE(c.mix);
        source.SetReverbZoneMix(c.mix);
        source.SetBypassReverbZones(c.bypass);
        source.UpdateAllChannels3D();
        ReverbChannelProperties reverb;
        ASSERT_EQ(KitChannel(source)->getReverbProperties(&reverb), kOK);
        EXPECT_EQ(reverb.room, c.room);
    }
    float level = 0, spread = 0, pan = 0;
    ASSERT_EQ(KitChannel(source)->get3DPanLevel(&level), kOK);
    ASSERT_EQ(KitChannel(source)->get3DSpread(&spread), kOK);
    ASSERT_EQ(KitChannel(source)->getPan(&pan), kOK);
    EXPECT_FLOAT_EQ(level, 0.3f);
    EXPECT_FLOAT_EQ(spread, 90.0f);
    EXPECT_FLOAT_EQ(pan, -0.5f);
}

TEST_F(AudioSourceSpatialTest, WithoutAListenerEveryCurveIsReadAtDistanceZero)
{
    AudioSource& source = PlayingSource(Vector3f(0, 0, 10));
    source.SetMaxDistance(10);
    ASSERT_TRUE(source.SetCustomCurve(kAudioSourceCurveSpatialBlend, Line(0.25f, 1)));
    source.SetRolloffMode(kRolloffLinear);
    source.SetMinDistance(0);
    source.UpdateAllChannels3D();
    float level = 0;
    ASSERT_EQ(KitChannel(source)->get3DPanLevel(&level), kOK);
    EXPECT_FLOAT_EQ(level, 0.25f);
    EXPECT_FLOAT_EQ(source.GetDistanceAttenuation(), 1.0f);

    Listen();
    source.UpdateAllChannels3D();
    ASSERT_EQ(KitChannel(source)->get3DPanLevel(&level), kOK);
    EXPECT_FLOAT_EQ(level, 1.0f);
    EXPECT_FLOAT_EQ(source.GetDistanceAttenuation(), 0.0f);
}

TEST_F(AudioSourceSpatialTest, ABodyOnTheGameObjectGivesTheVelocityOtherwiseThePositionDelta)
{
    TestPhysics physics;
    SetPhysicsModuleInterface(&physics);
    StartTime(); // frame delta 0.02 s
    AudioSource& moving = PlayingSource(Vector3f(0, 0, 0), "Moving");
    ASSERT_TRUE(moving.GetMainChannel().IsValid());
    AudioSource& carried = PlayingSource(Vector3f(0, 0, 0), "Carried");
    ASSERT_TRUE(moving.GetMainChannel().IsValid());
    Component* body = AddComponentByName(carried.GetGameObject(), "Rigidbody");
    ASSERT_NE(body, nullptr);
    moving.UpdateAllChannels3D();
    carried.UpdateAllChannels3D();
    moving.GetGameObject().QueryTransform()->SetPosition(Vector3f(0.2f, 0, 0));
    carried.GetGameObject().QueryTransform()->SetPosition(Vector3f(0.2f, 0, 0));
    moving.UpdateAllChannels3D();
    carried.UpdateAllChannels3D();
    Vector position, velocity;
    ASSERT_EQ(KitChannel(moving)->get3DAttributes(&position, &velocity), kOK);
    EXPECT_FLOAT_EQ(position.x, 0.2f);
    EXPECT_NEAR(velocity.x, 10.0f, 1e-4f);
    EXPECT_EQ(velocity.y, 0.0f);
    ASSERT_EQ(KitChannel(carried)->get3DAttributes(&position, &velocity), kOK);
    EXPECT_EQ(physics.asked, body);
    EXPECT_EQ(velocity.x, 1.0f);
    EXPECT_EQ(velocity.y, 2.0f);
    EXPECT_EQ(velocity.z, 3.0f);
    SetPhysicsModuleInterface(nullptr);
}

TEST_F(AudioSourceSpatialTest, TheKitMixesEachSourceAtItsRolloffThroughTheCallback)
{
    GameObject& ear = Listen();
    ear.QueryTransform()->SetPosition(Vector3f(0, 0, 0));
    AudioSource& source = MakeSource(&MakeLoadedClip(), Vector3f(4, 0, 0));
    source.SetSpatialBlend(1);
    source.SetRolloffMode(kRolloffLogarithmic);
    source.SetMinDistance(1);
    source.Play();
    m_Manager->Update();
    // The manager made the source's level the kit's rolloff for its channels.
    EXPECT_FLOAT_EQ(AudioSource::RolloffCallback(KitChannel(source), 0), 0.25f);

    std::vector<float> out;
    ASSERT_TRUE(MixAudioKitBlocks(1, &out));
    const std::vector<float> tone = AudioKitWriter::MakeTone(out.size() / 2, 1, kRate);
    float loudest = 0;
    for (size_t i = 0; i < tone.size(); ++i) {
        // On the listener's right, a quarter as loud as the clip.
        ASSERT_NEAR(out[2 * i], 0.0f, 1e-6f) << i;
        ASSERT_NEAR(out[2 * i + 1], 0.25f * tone[i], 1e-3f) << i;
        loudest = std::max(loudest, std::fabs(out[2 * i + 1]));
    }
    EXPECT_GT(loudest, 0.1f);

    // Channels the kit does not hold for a source keep their full level.
    Sound* sound = nullptr;
    const float frames[4] = {};
    ASSERT_EQ(m_Manager->GetFMODSystem()->createSound(frames, 4, 1, kRate, false, &sound), kOK);
    Channel* bare = nullptr;
    ASSERT_EQ(m_Manager->GetFMODSystem()->playSound(sound, nullptr, true, &bare), kOK);
    EXPECT_EQ(AudioSource::RolloffCallback(bare, 3), 1.0f);
    SoundUserDataGeneric foreign;
    foreign.Set(kSoundInstanceTypeText, GetSoundInstanceTypeTag(), &source);
    ASSERT_EQ(bare->setUserData(&foreign), kOK);
    EXPECT_EQ(AudioSource::RolloffCallback(bare, 3), 1.0f);
    ASSERT_EQ(bare->stop(), kOK);
    ASSERT_EQ(sound->release(), kOK);
}

TEST_F(AudioSourceSpatialTest, WithASpatializerTheKitSeesFixedLevelsAndThePluginTheSettings)
{
    g_Spatializer = AudioEffectDefinition{};
    g_Spatializer.structSize = kAudioEffectDefinitionSize;
    g_Spatializer.parameterStructSize = kAudioEffectParameterDefinitionSize;
    g_Spatializer.flags = kAudioEffectSpatializer;
    g_Spatializer.create = &InstallAttenuation;
    std::strncpy(g_Spatializer.name, "Spatial", sizeof(g_Spatializer.name) - 1);
    AudioEffectPluginSource plugins;
    plugins.pluginCount = &OfferedCount;
    plugins.definitions = &OfferedDefinitions;
    SetAudioEffectPluginSource(plugins);
    m_Manager->SetSpatializerPlugin("Spatial");

    Listen();
    AudioSource& source = MakeSource(&MakeLoadedClip(), Vector3f(0, 0, 4));
    source.SetSpatialize(true);
    source.SetSpatialBlend(0.3f);
    source.SetSpread(90);
    source.SetPan(-0.5f);
    source.SetReverbZoneMix(0.5f);
    source.Play();
    m_Manager->Update();
    ASSERT_NE(source.GetSpatializerDSP(), nullptr);
    source.UpdateAllChannels3D();
    float level = 0, spread = 0, pan = 1;
    ASSERT_EQ(KitChannel(source)->get3DPanLevel(&level), kOK);
    ASSERT_EQ(KitChannel(source)->get3DSpread(&spread), kOK);
    ASSERT_EQ(KitChannel(source)->getPan(&pan), kOK);
    EXPECT_EQ(level, 1.0f);
    EXPECT_EQ(spread, 180.0f);
    EXPECT_EQ(pan, 0.0f);
    const AudioSpatializerData& data = *source.GetSpatializerData();
    EXPECT_FLOAT_EQ(data.spatialBlend, 0.3f);
    EXPECT_FLOAT_EQ(data.spread, 90.0f);
    EXPECT_FLOAT_EQ(data.stereoPan, -0.5f);
    EXPECT_FLOAT_EQ(data.reverbZoneMix, 0.5f);
    // The source's matrix is its placement; the listener's its world-to-local matrix.
    EXPECT_FLOAT_EQ(data.sourceMatrix[14], 4.0f);
    EXPECT_FLOAT_EQ(data.listenerMatrix[0], 1.0f);
    // The plug-in's attenuation replaces the engine's (logarithmic, min 1, at 4: 0.25), and the kit's rolloff
    // stays out of the way.
    EXPECT_FLOAT_EQ(source.GetDistanceAttenuation(), 0.125f);
    EXPECT_FLOAT_EQ(g_PluginAttenuation, 0.25f);
    EXPECT_EQ(AudioSource::RolloffCallback(KitChannel(source), 4), 1.0f);

    // Turning the virtualizing of effects off tells each playing source's spatializer, without a rebuild.
    ClearAudioKitJournal();
    m_Manager->SetVirtualizeEffects(false);
    m_Manager->AwakeFromLoad();
    EXPECT_EQ(FindAudioKitCalls("DSP::setActive").size(), 1u);
    EXPECT_TRUE(FindAudioKitCalls("System::init").empty());
    bool active = false;
    ASSERT_EQ(source.GetSpatializerDSP()->getActive(&active), kOK);
    EXPECT_TRUE(active);
    source.Stop(true);
    ResetAudioEffectPluginSource();
}

} // namespace audio_source_spatial_tests
