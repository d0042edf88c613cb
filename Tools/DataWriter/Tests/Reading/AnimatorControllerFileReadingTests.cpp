#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Assets/AnimatorOverrideController.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileFixture.h"
#include "Tools/DataWriter/ControllerDescription.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/JsonDocument.h"
#include "Tools/DataWriter/ObjectModelScope.h"
#include "Tools/DataWriter/Tests/Support/GateControllerDescription.h"

#include <cstdint>
#include <string>
#include <vector>

// Controllers compiled from their "controller" member and read back by the controller's own reader, in both byte
// orders, with and without trees: states, transitions, conditions, clips and texts arrive as the writer made them;
// a destination stored unchecked is refused by the load check.
namespace {
using namespace animation;

std::string ControllersDescription(bool bigEndian, bool typeTrees)
{
    return std::string("{ \"bigEndian\": ") + (bigEndian ? "true" : "false") +
           ", \"typeTrees\": " + (typeTrees ? "true" : "false") + R"(, "objects": [
        { "pathID": 3, "class": "AnimationClip", "fields": { "m_Name": "GateDown" } },
        { "pathID": 4, "class": "AnimationClip", "fields": { "m_Name": "GateRaise" } },
        { "pathID": 5, "class": "AnimatorController", "fields": { "m_Name": "GateController" }, "controller": )" +
           kGateControllerMember + R"( },
        { "pathID": 6, "class": "AnimatorController", "fields": { "m_Name": "Damaged" }, "controller": {
            "layers": [ { "name": "Base Layer", "states": [ { "name": "Down" }, { "name": "Up" } ],
                          "transitions": [ { "from": "Down", "uncheckedTo": 5 } ] } ] } } ] })";
}

class AnimatorControllerFileReading : public AssetFileTest
{
protected:
    void SetUp() override
    {
        AssetFileTest::SetUp();
        RegisterAnimationClasses();
        RegisterAllClasses();
    }

    std::vector<uint8_t> m_Written;
};

TEST_F(AnimatorControllerFileReading, CompiledControllersReadBackAsWritten)
{
    for (bool bigEndian : {false, true}) {
        for (bool typeTrees : {true, false}) {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + (typeTrees ? " trees" : ""));
            AssetFileTest::TearDown();
            std::string error;
            bool written = false;
            {
                ObjectModelScope writerModel;
                written = WriteSerializedFileFromJson(ControllersDescription(bigEndian, typeTrees), m_Written, error);
            }
            SetUp();
            ASSERT_TRUE(written) << error;
            ASSERT_EQ(Open(m_Written), kAssetFileOpened);

            AnimatorController* gate = Read<AnimatorController>(5);
            EXPECT_STREQ(gate->GetName(), "GateController");
            const ControllerConstant* constant = gate->GetAsset();
            ASSERT_NE(constant, nullptr);
            EXPECT_GT(gate->GetControllerSize(), 0u);
            ASSERT_EQ(gate->GetAnimationClips().size(), 2u);
            ASSERT_EQ(constant->m_LayerCount, 2u);
            EXPECT_EQ(gate->StringFromID(BlobRecordAt(constant->m_LayerArray, 1).m_Binding), "Knocks");
            ASSERT_EQ(constant->m_Values.Get()->m_Count, 4u);
            EXPECT_EQ(constant->m_DefaultValues.Get()->m_FloatValues[0], 1.5f);
            const StateMachineConstant& base = BlobRecordAt(constant->m_StateMachineArray, 0);
            ASSERT_EQ(base.m_StateConstantCount, 2u);
            const StateConstant& down = BlobRecordAt(base.m_StateConstantArray, 0);
            EXPECT_EQ(gate->StringFromID(down.m_FullPathID), "Base Layer.Down");
            EXPECT_TRUE(down.m_Loop);
            EXPECT_EQ(BlobRecordAt(BlobRecordAt(down.m_BlendTreeConstantArray, 0).m_NodeArray, 0).m_ClipID, 0u);
            ASSERT_EQ(down.m_TransitionConstantCount, 1u);
            const TransitionConstant& raise = BlobRecordAt(down.m_TransitionConstantArray, 0);
            EXPECT_EQ(raise.m_DestinationState, 1u);
            ASSERT_EQ(raise.m_ConditionConstantCount, 1u);
            EXPECT_EQ(BlobRecordAt(raise.m_ConditionConstantArray, 0).m_EventID, ComputeStringCRC32("Raise"));
            const StateMachineConstant& knocks = BlobRecordAt(constant->m_StateMachineArray, 1);
            EXPECT_EQ(knocks.m_DefaultState, 1u);
            const TransitionConstant& settle =
                BlobRecordAt(BlobRecordAt(knocks.m_StateConstantArray, 1).m_TransitionConstantArray, 0);
            EXPECT_EQ(settle.m_ExitTime, 0.75f);
            ASSERT_EQ(settle.m_ConditionConstantCount, 3u);
            EXPECT_EQ(BlobRecordAt(settle.m_ConditionConstantArray, 1).m_ConditionMode, 7u);
            EXPECT_EQ(BlobRecordAt(settle.m_ConditionConstantArray, 1).m_EventThreshold, 4.0f);

            // The load check refuses a transition to state 5 of 2: the controller keeps no blob.
            AnimatorController* damaged = Read<AnimatorController>(6);
            EXPECT_EQ(damaged->GetAsset(), nullptr);
            CloseFile();
        }
    }
}

// The controller fuzz program starts from what the writer compiles: the gate controller in both byte orders.
TEST_F(AnimatorControllerFileReading, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    AnimationClip* down = Produce<AnimationClip>();
    AnimationClip* raise = Produce<AnimationClip>();
    AnimatorController* controller = Produce<AnimatorController>();
    controller->SetName("GateController");
    rapidjson::Document description;
    std::string error;
    ASSERT_TRUE(ParseDescriptionJson(kGateControllerMember, description, error));
    const auto clips = [&](int64_t pathID) {
        return pathID == 3 ? down->GetInstanceID() : pathID == 4 ? raise->GetInstanceID() : 0;
    };
    ASSERT_TRUE(DescribeController(description, *controller, clips, "", error)) << error;
    for (bool swapped : {false, true}) {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        ASSERT_TRUE(WriteObjectToBuffer(*controller, bytes, swapped ? uint32_t(kSwapByteOrder) : 0u));
        WriteFuzzSeed(folder, swapped ? "datawriter-gate-controller-swapped" : "datawriter-gate-controller-native",
                      bytes);
    }
    // And the override of it: its stored form is its base and its pairs.
    auto* wrapper = Produce<AnimatorOverrideController>();
    wrapper->SetName("GateOverride");
    wrapper->SetController(controller);
    controller->AwakeAfterLoad(0);
    wrapper->SetClip(raise, down, true);
    ASSERT_EQ(wrapper->GetClipTable().size(), 1u);
    for (bool swapped : {false, true}) {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        ASSERT_TRUE(WriteObjectToBuffer(*wrapper, bytes, swapped ? uint32_t(kSwapByteOrder) : 0u));
        WriteFuzzSeed(folder, swapped ? "datawriter-gate-override-swapped" : "datawriter-gate-override-native", bytes);
    }
}
} // namespace
