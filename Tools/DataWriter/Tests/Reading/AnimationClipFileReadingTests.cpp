#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileFixture.h"
#include "Tools/DataWriter/AnimationDescription.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/JsonDocument.h"
#include "Tools/DataWriter/ObjectModelScope.h"

#include <cstdint>
#include <string>
#include <vector>

// Clips written from their "animation" member and read back by the clip's own reader: the curves, the baked muscle
// clip and the bindings arrive as the writer made them, in both byte orders, with and without trees; fields laid
// over the baked data reach the file as given.
namespace {
constexpr const char* kRaise = R"({ "loop": false, "sampleRate": 60, "curves": [
    { "path": "Bar", "property": "position",
      "keys": [ { "time": 0, "value": [0, 0, 0] }, { "time": 1, "value": [0, 2, 0] } ] } ] })";

std::string AnimatedClipsDescription(bool bigEndian, bool typeTrees)
{
    const std::string raise = kRaise;
    return std::string("{ \"bigEndian\": ") + (bigEndian ? "true" : "false") +
           ", \"typeTrees\": " + (typeTrees ? "true" : "false") + R"(, "objects": [
        { "pathID": 1, "class": "AnimationClip", "fields": { "m_Name": "GateRaise" }, "animation": )" +
           raise + R"( },
        { "pathID": 2, "class": "AnimationClip", "fields": { "m_Name": "Damaged",
            "m_MuscleClip": { "m_Clip": { "data": { "m_StreamedClip": {
                "data": [0, 1, 5, 0, 0, 0, 0, 2139095040, 0] } } } } }, "animation": )" +
           raise + R"( },
        { "pathID": 3, "class": "AnimationClip", "fields": { "m_Name": "Oversized", "m_MuscleClipSize": 4294967295 },
          "animation": )" +
           raise + " } ] }";
}

class AnimationClipFileReading : public AssetFileTest
{
protected:
    void SetUp() override
    {
        AssetFileTest::SetUp();
        RegisterAnimationClasses();
        RegisterAllClasses();
    }

    bool Write(const std::string& description, std::string& error)
    {
        ObjectModelScope writerModel;
        return WriteSerializedFileFromJson(description, m_Written, error);
    }

    std::vector<uint8_t> m_Written;
};

std::vector<uint32_t> StreamedWords(const animation::ClipMuscleConstant& muscle)
{
    const animation::StreamedClip& streamed = muscle.m_Clip.Get()->m_StreamedClip;
    return std::vector<uint32_t>(streamed.data.Get(), streamed.data.Get() + streamed.dataSize);
}

TEST_F(AnimationClipFileReading, BakedClipsReadBackAsWrittenAndGivenDamageStaysInTheFile)
{
    for (bool bigEndian : {false, true}) {
        for (bool typeTrees : {true, false}) {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + (typeTrees ? " trees" : ""));
            AssetFileTest::TearDown();
            std::string error;
            const bool written = Write(AnimatedClipsDescription(bigEndian, typeTrees), error);
            SetUp();
            ASSERT_TRUE(written) << error;
            ASSERT_EQ(Open(m_Written), kAssetFileOpened);

            // What the writer baked, made again here.
            AnimationClip* baked = Produce<AnimationClip>();
            rapidjson::Document animation;
            ASSERT_TRUE(ParseDescriptionJson(kRaise, animation, error));
            ASSERT_TRUE(DescribeClipAnimation(animation, *baked, "", error)) << error;

            AnimationClip* raise = Read<AnimationClip>(1);
            EXPECT_STREQ(raise->GetName(), "GateRaise");
            EXPECT_EQ(raise->GetSampleRate(), 60.0f);
            ASSERT_EQ(raise->GetPositionCurves().size(), 1u);
            EXPECT_EQ(raise->GetPositionCurves()[0].path, "Bar");
            ASSERT_EQ(raise->GetPositionCurves()[0].curve.GetKeyCount(), 2);
            EXPECT_EQ(raise->GetPositionCurves()[0].curve.GetKey(1).value.y, 2.0f);
            const animation::ClipMuscleConstant* muscle = raise->GetMuscleClip();
            ASSERT_NE(muscle, nullptr);
            EXPECT_EQ(muscle->m_StartTime, 0.0f);
            EXPECT_EQ(muscle->m_StopTime, 1.0f);
            EXPECT_FALSE(muscle->m_LoopTime);
            EXPECT_EQ(raise->GetLength(), 1.0f);
            EXPECT_EQ(raise->GetCurveStatistics().size, baked->GetCurveStatistics().size);
            EXPECT_EQ(raise->GetCurveStatistics().streamedCurves, 3);
            EXPECT_EQ(StreamedWords(*muscle), StreamedWords(*baked->GetMuscleClip()));
            EXPECT_EQ(muscle->m_ValueArrayDeltaCount, 3u);
            EXPECT_EQ(muscle->m_ValueArrayDelta.Get()[1].m_Stop, 2.0f);
            const dynamic_array<GenericBinding>& bindings = raise->GetBindingConstant().genericBindings;
            ASSERT_EQ(bindings.size(), 1u) << "a tree read adds none from an empty value table";
            EXPECT_EQ(bindings[0].path, ComputeStringCRC32("Bar"));
            EXPECT_EQ(bindings[0].attribute, 1u);
            EXPECT_EQ(bindings[0].classID, 4);

            // The stored size names more than the data holds: the reader sets aside no more than is there.
            AnimationClip* oversized = Read<AnimationClip>(3);
            ASSERT_NE(oversized->GetMuscleClip(), nullptr);
            EXPECT_EQ(StreamedWords(*oversized->GetMuscleClip()), StreamedWords(*muscle));

            // A key naming curve 5 of 3: the reader drops the muscle clip and keeps the curves. Big-endian files
            // store what the writer's clip read back, which dropped it already.
            AnimationClip* damaged = Read<AnimationClip>(2);
            EXPECT_EQ(damaged->GetMuscleClip(), nullptr);
            EXPECT_EQ(damaged->GetPositionCurves().size(), 1u);
            CloseFile();
        }
    }
}
// The clip fuzz program starts from what the writer bakes: the gate's raising clip in both byte orders.
TEST_F(AnimationClipFileReading, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    AnimationClip* clip = Produce<AnimationClip>();
    clip->SetName("GateRaise");
    rapidjson::Document animation;
    std::string error;
    ASSERT_TRUE(ParseDescriptionJson(kRaise, animation, error));
    ASSERT_TRUE(DescribeClipAnimation(animation, *clip, "", error)) << error;
    for (bool swapped : {false, true}) {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        ASSERT_TRUE(WriteObjectToBuffer(*clip, bytes, swapped ? uint32_t(kSwapByteOrder) : 0u));
        WriteFuzzSeed(folder, swapped ? "datawriter-gate-raise-swapped" : "datawriter-gate-raise-native", bytes);
    }
    // And the lifting clip with its events, which the program fires.
    std::vector<AnimationEvent> events(2);
    events[0].time = 0.5f;
    events[0].functionName = "BarHalfway";
    events[0].floatParameter = 1.0f;
    events[1].time = 0.0f;
    events[1].functionName = "Start";
    clip->SetName("GateLift");
    clip->SetEvents(events);
    for (bool swapped : {false, true}) {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        ASSERT_TRUE(WriteObjectToBuffer(*clip, bytes, swapped ? uint32_t(kSwapByteOrder) : 0u));
        WriteFuzzSeed(folder, swapped ? "datawriter-gate-lift-swapped" : "datawriter-gate-lift-native", bytes);
    }
}
} // namespace
