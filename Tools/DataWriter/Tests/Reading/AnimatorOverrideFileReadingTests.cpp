#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Assets/AnimatorOverrideController.h"
#include "Tools/DataWriter/Tests/Support/GateControllerDescription.h"
#include "Tools/DataWriter/Tests/Support/WriterFileFixture.h"

#include <cstdint>
#include <string>
#include <vector>

// Override controllers and clip events described by their "fields" and loaded by the player from the written file,
// in both byte orders, with and without trees: the base, the pairs and the events arrive as described.
namespace {

std::string OverridesDescription(bool bigEndian, bool typeTrees)
{
    return std::string("{ \"bigEndian\": ") + (bigEndian ? "true" : "false") +
           ", \"typeTrees\": " + (typeTrees ? "true" : "false") + R"(, "objects": [
        { "pathID": 3, "class": "AnimationClip", "fields": { "m_Name": "GateDown", "m_Events": [
            { "time": 0.5, "functionName": "BarHalfway", "floatParameter": 1 },
            { "time": 0.25, "functionName": "Early", "data": "text", "intParameter": -3, "messageOptions": 1,
              "objectReferenceParameter": { "m_PathID": 5 } } ] } },
        { "pathID": 4, "class": "AnimationClip", "fields": { "m_Name": "GateRaise" } },
        { "pathID": 5, "class": "AnimatorController", "fields": { "m_Name": "GateController" }, "controller": )" +
           kGateControllerMember + R"( },
        { "pathID": 7, "class": "AnimatorOverrideController", "fields": { "m_Name": "GateOverride",
            "m_Controller": { "m_PathID": 5 },
            "m_Clips": [ { "m_OriginalClip": { "m_PathID": 4 }, "m_OverrideClip": { "m_PathID": 3 } } ] } },
        { "pathID": 8, "class": "AnimatorOverrideController", "fields": { "m_Name": "Outer",
            "m_Controller": { "m_PathID": 7 } } } ] })";
}

class AnimatorOverrideFileReading : public WriterFileTest
{
protected:
    void RecordMoreClassCallbacks() override { RegisterAnimationClasses(); }
};

TEST_F(AnimatorOverrideFileReading, TheBasePairsAndClipEventsReadBackInEveryFileMode)
{
    for (bool bigEndian : {false, true}) {
        for (bool typeTrees : {false, true}) {
            const std::string file =
                std::string(bigEndian ? "big" : "little") + (typeTrees ? "-trees" : "") + ".assets";
            SCOPED_TRACE(file);
            ASSERT_TRUE(WriteAndIntegrate(OverridesDescription(bigEndian, typeTrees), file));

            auto* base = Load<AnimatorController>(file.c_str(), 5);
            auto* wrapper = Load<AnimatorOverrideController>(file.c_str(), 7);
            auto* outer = Load<AnimatorOverrideController>(file.c_str(), 8);
            auto* down = Load<AnimationClip>(file.c_str(), 3);
            ASSERT_TRUE(base && wrapper && outer && down);
            EXPECT_STREQ(wrapper->GetName(), "GateOverride");
            EXPECT_EQ(wrapper->GetController(), base);
            ASSERT_EQ(wrapper->GetClipTable().size(), 1u);
            EXPECT_EQ(wrapper->GetClipTable()[0].m_OriginalClip.GetInstanceID(), IDOf(file.c_str(), 4));
            EXPECT_EQ(wrapper->GetClipTable()[0].m_OverrideClip.GetInstanceID(), IDOf(file.c_str(), 3));
            EXPECT_EQ(wrapper->GetAsset(), base->GetAsset());
            ASSERT_EQ(wrapper->GetAnimationClips().size(), 2u);
            EXPECT_EQ(wrapper->GetAnimationClips()[1].Resolve(), down);
            EXPECT_EQ(outer->GetAsset(), base->GetAsset());
            EXPECT_EQ(ResolveBaseController(outer), base);

            // Events in the order stored; members not described keep their defaults.
            const AnimationEvents& events = down->GetEvents();
            ASSERT_EQ(events.size(), 2u);
            EXPECT_EQ(events[0].time, 0.5f);
            EXPECT_EQ(events[0].functionName, "BarHalfway");
            EXPECT_EQ(events[0].floatParameter, 1.0f);
            EXPECT_EQ(events[0].data, "");
            EXPECT_EQ(events[0].objectReferenceParameter.GetInstanceID(), 0);
            EXPECT_EQ(events[1].data, "text");
            EXPECT_EQ(events[1].intParameter, -3);
            EXPECT_EQ(events[1].messageOptions, 1);
            EXPECT_EQ(events[1].objectReferenceParameter.GetInstanceID(), IDOf(file.c_str(), 5));
        }
    }
}

} // namespace
