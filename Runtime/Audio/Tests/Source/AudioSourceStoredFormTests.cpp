#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/Support/AudioManagerFixture.h"
#include "Runtime/Serialize/Tests/Support/ByteBuilder.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {
using Key = Keyframe<float>;

Key MakeKey(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Key key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

AnimationCurve<float> CurveOf(std::initializer_list<Key> keys)
{
    AnimationCurve<float> curve;
    curve.AssignKeys(keys.begin(), keys.end());
    return curve;
}

void ExpectKeys(const AnimationCurve<float>& curve, const std::vector<Key>& expected)
{
    ASSERT_EQ(curve.GetKeyCount(), int(expected.size()));
    for (int i = 0; i < curve.GetKeyCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(curve.GetKey(i).time, expected[i].time);
        EXPECT_FLOAT_EQ(curve.GetKey(i).value, expected[i].value);
        EXPECT_FLOAT_EQ(curve.GetKey(i).inSlope, expected[i].inSlope);
        EXPECT_FLOAT_EQ(curve.GetKey(i).outSlope, expected[i].outSlope);
    }
}

// An "AnimationCurve" as stored: the keys, then the three modes.
void PutCurve(ByteBuilder& bytes, const std::vector<Key>& keys)
{
    bytes.Put(int32_t(keys.size()));
    for (const Key& key : keys)
        bytes.Put(key.time).Put(key.value).Put(key.inSlope).Put(key.outSlope);
    bytes.Put(int32_t(kInfinityClamp)).Put(int32_t(kInfinityClamp)).Put(int32_t(4));
}
} // namespace

class AudioSourceStoredFormTest : public AudioManagerTest
{
protected:
    AudioSource& MakeResetSource()
    {
        AudioSource& source = *Produce<AudioSource>();
        source.Reset();
        return source;
    }
};

TEST_F(AudioSourceStoredFormTest, FieldsAndCurvesSurviveEveryReadMode)
{
    AudioClip* clip = Produce<AudioClip>();
    AudioSource& original = MakeResetSource();
    original.SetAudioClip(clip);
    original.SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(clip->GetInstanceID()));
    original.SetPlayOnAwake(false);
    original.SetVolume(0.25f);
    original.SetPitch(-1.5f);
    original.SetLoop(true);
    original.SetMute(true);
    original.SetSpatialize(true);
    original.SetPriority(7);
    original.SetDopplerLevel(2.5f);
    original.SetMinDistance(3.0f);
    original.SetMaxDistance(40.0f);
    original.SetPan(-0.5f);
    original.SetRolloffMode(kRolloffLinear);
    original.SetBypassEffects(true);
    original.SetBypassListenerEffects(true);
    original.SetBypassReverbZones(true);
    const std::vector<Key> rolloff = {MakeKey(0, 1, 0, -2), MakeKey(0.5f, 0.25f, -0.5f, -0.5f), MakeKey(1, 0)};
    original.GetCurve(kAudioSourceCurveRolloff) = CurveOf({rolloff[0], rolloff[1], rolloff[2]});
    original.GetCurve(kAudioSourceCurveSpatialBlend) = CurveOf({MakeKey(0, 0.75f)});
    original.GetCurve(kAudioSourceCurveSpread) = CurveOf({MakeKey(0, 0.5f), MakeKey(1, 0.25f)});
    original.GetCurve(kAudioSourceCurveReverbZoneMix) = CurveOf({MakeKey(0, 1.05f)});

    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        AudioSource& read = *Produce<AudioSource>();
        ASSERT_TRUE(CopyThrough(mode, original, read));
        EXPECT_EQ(read.GetAudioClip(), clip);
        EXPECT_EQ(read.GetOutputAudioMixerGroup().GetInstanceID(), clip->GetInstanceID());
        EXPECT_FALSE(read.GetPlayOnAwake());
        EXPECT_EQ(read.GetVolume(), 0.25f);
        EXPECT_EQ(read.GetPitch(), -1.5f);
        EXPECT_TRUE(read.GetLoop());
        EXPECT_TRUE(read.GetMute());
        EXPECT_TRUE(read.GetSpatialize());
        EXPECT_EQ(read.GetPriority(), 7);
        EXPECT_EQ(read.GetDopplerLevel(), 2.5f);
        EXPECT_EQ(read.GetMinDistance(), 3.0f);
        EXPECT_EQ(read.GetMaxDistance(), 40.0f);
        EXPECT_EQ(read.GetPan(), -0.5f);
        EXPECT_EQ(read.GetRolloffMode(), kRolloffLinear);
        EXPECT_TRUE(read.GetBypassEffects());
        EXPECT_TRUE(read.GetBypassListenerEffects());
        EXPECT_TRUE(read.GetBypassReverbZones());
        ExpectKeys(read.GetCurve(kAudioSourceCurveRolloff), rolloff);
        ExpectKeys(read.GetCurve(kAudioSourceCurveSpatialBlend), {MakeKey(0, 0.75f)});
        ExpectKeys(read.GetCurve(kAudioSourceCurveSpread), {MakeKey(0, 0.5f), MakeKey(1, 0.25f)});
        ExpectKeys(read.GetCurve(kAudioSourceCurveReverbZoneMix), {MakeKey(0, 1.05f)});
        EXPECT_FALSE(read.WasConvertedFromOlderData());
    }

    TypeTree tree;
    GenerateTypeTree(original, tree);
    EXPECT_EQ(tree.Nodes()[0].m_Version, AudioSource::kStoredVersion);
    EXPECT_EQ(ChildNames(tree, ""), (std::vector<std::string>{"m_GameObject",
                                                              "m_Enabled",
                                                              "OutputAudioMixerGroup",
                                                              "m_audioClip",
                                                              "m_PlayOnAwake",
                                                              "m_Volume",
                                                              "m_Pitch",
                                                              "Loop",
                                                              "Mute",
                                                              "Spatialize",
                                                              "Priority",
                                                              "DopplerLevel",
                                                              "MinDistance",
                                                              "MaxDistance",
                                                              "Pan2D",
                                                              "rolloffMode",
                                                              "BypassEffects",
                                                              "BypassListenerEffects",
                                                              "BypassReverbZones",
                                                              "rolloffCustomCurve",
                                                              "panLevelCustomCurve",
                                                              "spreadCustomCurve",
                                                              "reverbZoneMixCustomCurve"}));
    EXPECT_STREQ(TypeTreeIterator(&tree, 0).FindChildByPath("OutputAudioMixerGroup").Type(), "PPtr<AudioMixerGroup>");
}

TEST_F(AudioSourceStoredFormTest, VersionTwoCurvesOverDistanceAreRescaledToTheirMaxDistance)
{
    AudioSource& original = MakeResetSource();
    original.SetMaxDistance(10.0f);
    original.GetCurve(kAudioSourceCurveRolloff) = CurveOf({MakeKey(0, 1, 0, -0.1f), MakeKey(10, 0, -0.1f, 0)});
    original.GetCurve(kAudioSourceCurveSpatialBlend) = CurveOf({MakeKey(0, 0, 0, 0.2f), MakeKey(5, 1, 0.2f, 0)});
    original.GetCurve(kAudioSourceCurveSpread) = CurveOf({MakeKey(0, 0.5f), MakeKey(10, 0, -0.05f, 0)});
    original.GetCurve(kAudioSourceCurveReverbZoneMix) = CurveOf({MakeKey(0, 1), MakeKey(10, 0.5f)});
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(original, bytes));

    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        TypeTree tree;
        GenerateTypeTree(original, tree);
        tree.Nodes()[0].m_Version = int16_t(version);
        AudioSource& read = MakeResetSource();
        ASSERT_TRUE(ReadObjectWithTypeTree(read, tree, bytes));
        EXPECT_TRUE(read.WasConvertedFromOlderData());
        if (version == 2) {
            ExpectKeys(read.GetCurve(kAudioSourceCurveRolloff), {MakeKey(0, 1, 0, -1), MakeKey(1, 0, -1, 0)});
            ExpectKeys(read.GetCurve(kAudioSourceCurveSpatialBlend), {MakeKey(0, 0, 0, 2), MakeKey(0.5f, 1, 2, 0)});
            ExpectKeys(read.GetCurve(kAudioSourceCurveSpread), {MakeKey(0, 0.5f), MakeKey(1, 0, -0.5f, 0)});
        } else {
            ExpectKeys(read.GetCurve(kAudioSourceCurveRolloff), {MakeKey(0, 1, 0, -0.1f), MakeKey(10, 0, -0.1f, 0)});
        }
        // The reverb-zone mix was always stored over normalised distance.
        ExpectKeys(read.GetCurve(kAudioSourceCurveReverbZoneMix), {MakeKey(0, 1), MakeKey(10, 0.5f)});
    }
}

TEST_F(AudioSourceStoredFormTest, VersionOneDistanceSettingsBecomeACustomRolloffCurve)
{
    const TypeTree tree = StoredTree("AudioSource", [](TypeTreeBuilder& b) {
        b.SetVersion(1);
        PPtr<AudioClip> clip;
        bool flag = false;
        float value = 0.0f;
        b.Transfer(clip, "m_audioClip");
        b.Transfer(flag, "m_PlayOnAwake");
        for (const char* name : {"m_Volume", "m_Pitch", "m_MinVolume", "m_MaxVolume", "m_RolloffFactor"})
            b.Transfer(value, name);
        b.Transfer(flag, "Loop");
    });
    // Volume 0.8, pitch 1.25, gain kept within 0.1..1, rolloff factor 1: gain(d) = 0.8 / d.
    ByteBuilder bytes;
    bytes.Put(int32_t(0)).Put(int64_t(0)).Put(uint8_t(0));
    bytes.Put(0.8f).Put(1.25f).Put(0.1f).Put(1.0f).Put(1.0f).Put(uint8_t(1));

    AudioSource& read = MakeResetSource();
    ASSERT_TRUE(ReadObjectWithTypeTree(read, tree, bytes.Array()));
    EXPECT_TRUE(read.WasConvertedFromOlderData());
    EXPECT_FALSE(read.GetPlayOnAwake());
    EXPECT_EQ(read.GetVolume(), 0.8f);
    EXPECT_EQ(read.GetPitch(), 1.25f);
    EXPECT_TRUE(read.GetLoop());
    EXPECT_EQ(read.GetRolloffMode(), kRolloffCustom);

    // A key at 0, at 0.1, 0.2, ... 409.6 (doubling while below MaxDistance 500), and at 500; times over 500.
    const AnimationCurve<float>& curve = read.GetCurve(kAudioSourceCurveRolloff);
    ASSERT_EQ(curve.GetKeyCount(), 15);
    auto gain = [](float d) { return std::fmax(0.1f, std::fmin(1.0f, d > 0 ? 0.8f / d : 0.8f)); };
    EXPECT_FLOAT_EQ(curve.GetKey(0).time, 0.0f);
    // Where the denominator is not positive the volume itself is the gain.
    EXPECT_FLOAT_EQ(curve.GetKey(0).value, 0.8f);
    const Key& at16 = curve.GetKey(5);
    EXPECT_FLOAT_EQ(at16.time, 1.6f / 500.0f);
    EXPECT_FLOAT_EQ(at16.value, 0.5f);
    EXPECT_NEAR(at16.inSlope, (gain(1.6f) - gain(1.44f)) / 0.16f * 500.0f, 0.01f);
    EXPECT_NEAR(at16.outSlope, (gain(1.76f) - gain(1.6f)) / 0.16f * 500.0f, 0.01f);
    EXPECT_FLOAT_EQ(curve.GetKey(13).time, 409.6f / 500.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(14).time, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(14).value, 0.1f);
    EXPECT_EQ(curve.GetKey(14).inSlope, 0.0f);

    // Without a finite MaxDistance no curve is built (the doubling would not end).
    AudioSource& endless = MakeResetSource();
    endless.SetMaxDistance(std::numeric_limits<float>::infinity());
    ASSERT_TRUE(ReadObjectWithTypeTree(endless, tree, bytes.Array()));
    EXPECT_EQ(endless.GetCurve(kAudioSourceCurveRolloff).GetKeyCount(), 2);
    EXPECT_EQ(endless.GetRolloffMode(), kRolloffCustom);
}

TEST_F(AudioSourceStoredFormTest, ConsistencyKeepsStoredValuesInRange)
{
    const float nan = std::nanf("");
    const TypeTree tree = StoredTree("AudioSource", [](TypeTreeBuilder& b) {
        b.SetVersion(AudioSource::kStoredVersion);
        float value = 0.0f;
        int32_t number = 0;
        AnimationCurve<float> curve;
        b.Transfer(value, "m_Volume");
        b.Transfer(value, "m_Pitch");
        b.Transfer(number, "Priority");
        b.Transfer(value, "DopplerLevel");
        b.Transfer(value, "MinDistance");
        b.Transfer(value, "MaxDistance");
        b.Transfer(value, "Pan2D");
        for (const char* name :
             {"rolloffCustomCurve", "panLevelCustomCurve", "spreadCustomCurve", "reverbZoneMixCustomCurve"})
            b.Transfer(curve, name);
    });
    ByteBuilder bytes;
    bytes.Put(2.0f).Put(-5.0f).Put(int32_t(300)).Put(9.0f).Put(nan).Put(0.0f).Put(-2.0f);
    PutCurve(bytes, {});
    PutCurve(bytes, {MakeKey(0, 2.0f)});
    PutCurve(bytes, {MakeKey(0, nan)});
    PutCurve(bytes, {MakeKey(0, 1.5f)});

    AudioSource& read = MakeResetSource();
    ASSERT_TRUE(ReadObjectWithTypeTree(read, tree, bytes.Array()));
    read.CheckConsistency();
    EXPECT_EQ(read.GetVolume(), 1.0f);
    EXPECT_EQ(read.GetPitch(), -3.0f);
    EXPECT_EQ(read.GetPriority(), 256);
    EXPECT_EQ(read.GetDopplerLevel(), 5.0f);
    EXPECT_EQ(read.GetMinDistance(), 0.0f);
    EXPECT_EQ(read.GetMaxDistance(), 0.000001f);
    EXPECT_EQ(read.GetPan(), -1.0f);
    // An empty curve takes its default; a constant one is clamped (a NaN constant to the low end).
    EXPECT_EQ(read.GetCurve(kAudioSourceCurveRolloff).GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(read.GetCurve(kAudioSourceCurveRolloff).GetKey(0).value, 1.0f);
    EXPECT_FLOAT_EQ(read.GetCurve(kAudioSourceCurveRolloff).GetKey(1).value, 0.0f);
    EXPECT_EQ(read.GetCurve(kAudioSourceCurveSpatialBlend).GetKey(0).value, 1.0f);
    EXPECT_EQ(read.GetCurve(kAudioSourceCurveSpread).GetKey(0).value, 0.0f);
    EXPECT_FLOAT_EQ(read.GetCurve(kAudioSourceCurveReverbZoneMix).GetKey(0).value, 1.1f);
}
