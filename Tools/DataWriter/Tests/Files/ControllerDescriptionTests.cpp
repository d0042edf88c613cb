#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Evaluation/Controller/BlendTree.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerValidation.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tools/DataWriter/ControllerDescription.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/JsonDocument.h"
#include "Tools/DataWriter/ObjectModelScope.h"
#include "Tools/DataWriter/Tests/Support/GateControllerDescription.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A controller's "controller" member: the blob, table of strings and clip list it compiles, and the errors of a
// bad description.
namespace {
using namespace animation;

class ControllerDescription : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Down = Produce<AnimationClip>();
        m_Raise = Produce<AnimationClip>();
        m_Controller = Produce<AnimatorController>();
    }

    void TearDown() override
    {
        for (Object* object :
             {static_cast<Object*>(m_Down), static_cast<Object*>(m_Raise), static_cast<Object*>(m_Controller)})
            DeleteObject(object);
    }

    template <typename T> T* Produce()
    {
        return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    }

    bool Describe(const std::string& json, std::string& error)
    {
        rapidjson::Document document;
        if (!ParseDescriptionJson(json, document, error))
            return false;
        const auto clips = [this](int64_t pathID) {
            return pathID == 3 ? m_Down->GetInstanceID() : pathID == 4 ? m_Raise->GetInstanceID() : 0;
        };
        return DescribeController(document, *m_Controller, clips, "controller.", error);
    }

    ObjectModelScope m_Model;
    AnimationClip* m_Down = nullptr;
    AnimationClip* m_Raise = nullptr;
    AnimatorController* m_Controller = nullptr;
};

TEST_F(ControllerDescription, CompilesParametersLayersStatesTransitionsClipsAndTexts)
{
    std::string error;
    ASSERT_TRUE(Describe(kGateControllerMember, error)) << error;
    const ControllerConstant* constant = m_Controller->GetAsset();
    ASSERT_NE(constant, nullptr);
    EXPECT_GT(m_Controller->GetControllerSize(), sizeof(ControllerConstant));

    // Clips in order of first use; Shake's clip is Up's again.
    const AnimationClipReferences& clips = m_Controller->GetAnimationClips();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].GetInstanceID(), m_Down->GetInstanceID());
    EXPECT_EQ(clips[1].GetInstanceID(), m_Raise->GetInstanceID());
    EXPECT_TRUE(ValidateControllerConstant(*constant, 2));

    // Parameters: each at the next index of its type's part, defaults in place.
    const ValueArrayConstant& values = *constant->m_Values.Get();
    ASSERT_EQ(values.m_Count, 4u);
    const uint32_t ids[] = {ComputeStringCRC32("Raise"), ComputeStringCRC32("Height"), ComputeStringCRC32("Count"),
                            ComputeStringCRC32("Knock")};
    const uint32_t types[] = {kBoolValue, kFloatValue, kIntValue, kTriggerValue};
    const uint32_t indices[] = {0, 0, 0, 1};
    for (uint32_t index = 0; index < 4; ++index) {
        EXPECT_EQ(values.m_ValueArray[index].m_ID, ids[index]);
        EXPECT_EQ(values.m_ValueArray[index].m_Type, types[index]);
        EXPECT_EQ(values.m_ValueArray[index].m_Index, indices[index]);
    }
    const ValueArray& defaults = *constant->m_DefaultValues.Get();
    ASSERT_EQ(defaults.m_BoolCount, 2u);
    EXPECT_FALSE(defaults.m_BoolValues[0]);
    EXPECT_EQ(defaults.m_FloatValues[0], 1.5f);
    EXPECT_EQ(defaults.m_IntValues[0], -3);

    // One state machine per layer, named through the table of strings.
    ASSERT_EQ(constant->m_LayerCount, 2u);
    ASSERT_EQ(constant->m_StateMachineCount, 2u);
    const LayerConstant& knocksLayer = BlobRecordAt(constant->m_LayerArray, 1);
    EXPECT_EQ(knocksLayer.m_StateMachineIndex, 1u);
    EXPECT_EQ(m_Controller->StringFromID(BlobRecordAt(constant->m_LayerArray, 0).m_Binding), "Base Layer");
    EXPECT_EQ(m_Controller->StringFromID(knocksLayer.m_Binding), "Knocks");

    const StateMachineConstant& base = BlobRecordAt(constant->m_StateMachineArray, 0);
    ASSERT_EQ(base.m_StateConstantCount, 2u);
    EXPECT_EQ(base.m_DefaultState, 0u);
    EXPECT_EQ(base.m_MotionSetCount, 1u);
    const StateConstant& down = BlobRecordAt(base.m_StateConstantArray, 0);
    const StateConstant& up = BlobRecordAt(base.m_StateConstantArray, 1);
    EXPECT_EQ(m_Controller->StringFromID(down.m_NameID), "Down");
    EXPECT_EQ(down.m_FullPathID, ComputeStringCRC32("Base Layer.Down"));
    EXPECT_EQ(m_Controller->StringFromID(up.m_FullPathID), "Base Layer.Up");
    EXPECT_TRUE(down.m_Loop);
    EXPECT_FALSE(up.m_Loop);
    EXPECT_EQ(up.m_Speed, 2.0f);
    ASSERT_EQ(up.m_BlendTreeConstantCount, 1u);
    EXPECT_EQ(BlobRecordAt(BlobRecordAt(up.m_BlendTreeConstantArray, 0).m_NodeArray, 0).m_ClipID, 1u);
    ASSERT_EQ(down.m_TransitionConstantCount, 1u);
    EXPECT_EQ(up.m_TransitionConstantCount, 0u);
    const TransitionConstant& raise = BlobRecordAt(down.m_TransitionConstantArray, 0);
    EXPECT_EQ(raise.m_DestinationState, 1u);
    EXPECT_EQ(raise.m_TransitionDuration, 0.0f);
    EXPECT_FALSE(raise.m_HasExitTime);
    EXPECT_EQ(m_Controller->StringFromID(raise.m_FullPathID), "Base Layer.Down -> Base Layer.Up");
    ASSERT_EQ(raise.m_ConditionConstantCount, 1u);
    EXPECT_EQ(BlobRecordAt(raise.m_ConditionConstantArray, 0).m_ConditionMode, 1u);
    EXPECT_EQ(BlobRecordAt(raise.m_ConditionConstantArray, 0).m_EventID, ids[0]);

    // The second layer: default state by name, a state without motion, exit time and conditions as given.
    const StateMachineConstant& knocks = BlobRecordAt(constant->m_StateMachineArray, 1);
    EXPECT_EQ(knocks.m_DefaultState, 1u);
    const StateConstant& idle = BlobRecordAt(knocks.m_StateConstantArray, 0);
    EXPECT_EQ(idle.m_BlendTreeConstantCount, 0u);
    ASSERT_EQ(idle.m_BlendTreeConstantIndexCount, 1u);
    EXPECT_EQ(idle.m_BlendTreeConstantIndexArray.Get()[0], -1);
    const StateConstant& shake = BlobRecordAt(knocks.m_StateConstantArray, 1);
    EXPECT_EQ(BlobRecordAt(BlobRecordAt(shake.m_BlendTreeConstantArray, 0).m_NodeArray, 0).m_ClipID, 1u);
    const TransitionConstant& settle = BlobRecordAt(shake.m_TransitionConstantArray, 0);
    EXPECT_EQ(settle.m_DestinationState, 0u);
    EXPECT_EQ(settle.m_TransitionDuration, 0.25f);
    EXPECT_TRUE(settle.m_HasExitTime);
    EXPECT_EQ(settle.m_ExitTime, 0.75f);
    ASSERT_EQ(settle.m_ConditionConstantCount, 3u);
    const ConditionConstant& count = BlobRecordAt(settle.m_ConditionConstantArray, 1);
    EXPECT_EQ(count.m_ConditionMode, 7u);
    EXPECT_EQ(count.m_EventID, ids[2]);
    EXPECT_EQ(count.m_EventThreshold, 4.0f);
    EXPECT_EQ(BlobRecordAt(settle.m_ConditionConstantArray, 2).m_EventID, 0u);
}

TEST_F(ControllerDescription, UncheckedDestinationIsStoredAsGivenForBadDataFixtures)
{
    std::string error;
    ASSERT_TRUE(Describe(R"({ "parameters": [ { "name": "Raise", "type": "bool" } ], "layers": [ { "name": "Base Layer",
        "states": [ { "name": "Down", "clip": { "m_PathID": 3 } }, { "name": "Up", "clip": { "m_PathID": 4 } } ],
        "transitions": [ { "from": "Down", "uncheckedTo": 5,
                           "conditions": [ { "parameter": "Raise", "mode": 1 } ] } ] } ] })",
                         error))
        << error;
    const ControllerConstant& constant = *m_Controller->GetAsset();
    const StateConstant& down = BlobRecordAt(BlobRecordAt(constant.m_StateMachineArray, 0).m_StateConstantArray, 0);
    EXPECT_EQ(BlobRecordAt(down.m_TransitionConstantArray, 0).m_DestinationState, 5u);
    const char* failed = nullptr;
    EXPECT_FALSE(ValidateControllerConstant(constant, 2, &failed));
}

// Through the whole description, so that errors carry the object's path and clip references are the file's.
TEST(ControllerDescriptionErrors, BadDescriptionsNameTheMemberAtFault)
{
    const auto file = [](const std::string& controller, const std::string& fields = R"({ "m_Name": "Gate" })") {
        return R"({ "objects": [
            { "pathID": 3, "class": "AnimationClip", "fields": { "m_Name": "GateDown" } },
            { "pathID": 6, "class": "GameObject" },
            { "pathID": 5, "class": "AnimatorController", "fields": )" +
               fields + R"(, "controller": )" + controller + " } ] }";
    };
    const auto layer = [](const std::string& states, const std::string& transitions = "[]") {
        return R"({ "parameters": [ { "name": "Raise", "type": "bool" }, { "name": "Height", "type": "float" } ],
                   "layers": [ { "name": "Base", "states": )" +
               states + R"(, "transitions": )" + transitions + " } ] }";
    };
    const std::string states = R"([ { "name": "Down" }, { "name": "Up" } ])";
    const auto transition = [&](const std::string& body) { return layer(states, "[ { " + body + " } ]"); };
    struct Case
    {
        std::string json;
        const char* reason;
    };
    const Case cases[] = {
        {"[]", "controller.expected an object"},
        {R"({ "layers": [], "speed": 1 })", "controller.unknown member \"speed\""},
        {R"({ "parameters": [ { "name": "A", "type": "double" } ] })",
         "controller.parameters[0].type: expected \"bool\", \"float\", \"int\" or \"trigger\""},
        {R"({ "parameters": [ { "type": "bool" } ] })",
         "controller.parameters[0].name: expected text of 1 to 1024 bytes"},
        {R"({ "parameters": [ { "name": "A", "type": "int", "default": 1.5 } ] })",
         "controller.parameters[0].default: expected a whole number that an int holds"},
        {R"({ "parameters": [ { "name": "A", "type": "bool", "default": 0 } ] })",
         "controller.parameters[0].default: expected true or false"},
        {R"({ "parameters": [ { "name": "A", "type": "bool" }, { "name": "A", "type": "int" } ] })",
         "controller.parameters[1].name: \"A\" is given twice"},
        {R"({ "layers": [ { "name": "Base", "states": [] } ] })",
         "controller.layers[0].states: a layer needs at least one state"},
        {R"({ "layers": [ { "name": ")" + std::string(128, 'L') + R"(", "states": [ { "name": "A" } ] } ] })",
         "controller.layers[0].name: expected text of 1 to 127 bytes"},
        {layer(R"([ { "name": "Down" }, { "name": "Down" } ])"),
         "controller.layers[0].states[1].name: \"Down\" is given twice in the layer"},
        {layer(R"([ { "name": "Down", "clip": { "m_PathID": 6 } } ])"),
         "controller.layers[0].states[0].clip: m_PathID 6 names no AnimationClip of this file"},
        {layer(R"([ { "name": "Down", "clip": { "m_PathID": 9 } } ])"),
         "controller.layers[0].states[0].clip: m_PathID 9 names no AnimationClip of this file"},
        {layer(R"([ { "name": "Down", "clip": { "m_FileID": 1, "m_PathID": 3 } } ])"),
         "controller.layers[0].states[0].clip: expected a reference to an AnimationClip of this file"},
        {layer(R"([ { "name": "Down", "speed": "fast" } ])"),
         "controller.layers[0].states[0].speed: expected a finite number"},
        {R"({ "layers": [ { "name": "Base", "states": [ { "name": "A" } ], "defaultState": "B" } ] })",
         "controller.layers[0].defaultState: \"B\" is not a state of layer \"Base\""},
        {transition(R"("from": "Down", "to": "Over")"),
         "controller.layers[0].transitions[0].to: \"Over\" is not a state of layer \"Base\""},
        {transition(R"("from": "Nowhere", "to": "Up")"),
         "controller.layers[0].transitions[0].from: \"Nowhere\" is not a state of layer \"Base\""},
        {transition(R"("from": "Down", "to": "Up", "uncheckedTo": 1)"),
         "controller.layers[0].transitions[0].give either \"to\" or \"uncheckedTo\""},
        {transition(R"("from": "Down", "to": "Up", "duration": -1)"),
         "controller.layers[0].transitions[0].duration: expected a number of at least 0"},
        {transition(R"("from": "Down", "to": "Up", "exitTime": NaN)"),
         "controller.layers[0].transitions[0].exitTime: expected a finite number"},
        {transition(R"("from": "Down", "to": "Up", "conditions": [ { "parameter": "Rise", "mode": 1 } ])"),
         "controller.layers[0].transitions[0].conditions[0].parameter: \"Rise\" is not a parameter of the controller"},
        {transition(R"("from": "Down", "to": "Up", "conditions": [ { "parameter": "Raise", "mode": 8 } ])"),
         "controller.layers[0].transitions[0].conditions[0].mode: expected a condition mode from 1 to 7"},
        {transition(R"("from": "Down", "to": "Up", "conditions": [ { "parameter": "Raise" } ])"),
         "controller.layers[0].transitions[0].conditions[0].mode: expected a condition mode from 1 to 7"},
        {transition(R"("from": "Down", "to": "Up", "conditions": [ { "parameter": "Raise", "mode": 3 } ])"),
         "controller.layers[0].transitions[0].conditions[0].mode: mode 3 cannot test parameter \"Raise\""},
        {transition(R"("from": "Down", "to": "Up", "conditions": [ { "parameter": "Height", "mode": 6 } ])"),
         "controller.layers[0].transitions[0].conditions[0].mode: mode 6 cannot test parameter \"Height\""},
        {transition(R"("from": "Down", "to": "Up", "conditions": [ { "mode": 2 } ])"),
         "controller.layers[0].transitions[0].conditions[0].parameter: required for mode 2"},
        {transition(R"("from": "Down", "to": "Up", "conditions": [ { "parameter": "Raise", "mode": 5 } ])"),
         "controller.layers[0].transitions[0].conditions[0].parameter: mode 5 tests no parameter"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.json);
        ObjectModelScope model;
        std::vector<uint8_t> written;
        std::string error;
        EXPECT_FALSE(WriteSerializedFileFromJson(file(test.json), written, error));
        EXPECT_EQ(error.rfind(std::string("objects[2].") + test.reason, 0), 0u) << error;
        EXPECT_TRUE(written.empty());
    }

    ObjectModelScope model;
    std::vector<uint8_t> written;
    std::string error;
    EXPECT_FALSE(WriteSerializedFileFromJson(file("{}", R"({ "m_TOS": [] })"), written, error));
    EXPECT_EQ(error, "objects[2].fields: m_TOS is compiled from \"controller\"");
    EXPECT_FALSE(WriteSerializedFileFromJson(
        R"({ "objects": [ { "pathID": 1, "class": "AnimationClip", "controller": {} } ] })", written, error));
    EXPECT_EQ(error, "objects[0].controller: only an \"AnimatorController\" has a controller");
}

TEST_F(ControllerDescription, CountsAreCapped)
{
    std::string conditions;
    for (int index = 0; index < 64; ++index)
        conditions += (index ? ", " : "") + std::string(R"({ "parameter": "Raise", "mode": 1 })");
    std::string transitions;
    for (int index = 0; index < 1025; ++index)
        transitions +=
            (index ? ", " : "") + std::string(R"({ "from": "A", "to": "A", "conditions": [ )") + conditions + " ] }";
    std::string error;
    EXPECT_FALSE(Describe(R"({ "parameters": [ { "name": "Raise", "type": "bool" } ],
        "layers": [ { "name": "L", "states": [ { "name": "A" } ], "transitions": [ )" +
                              transitions + " ] } ] }",
                          error));
    EXPECT_EQ(error, "controller.layers[0].transitions[1024].conditions: more than 65536 in all");
    EXPECT_EQ(m_Controller->GetAsset(), nullptr);

    std::string layers;
    for (int index = 0; index < 65; ++index)
        layers += (index ? ", " : "") + std::string(R"({ "name": "L)") + std::to_string(index) +
                  R"(", "states": [ { "name": "A" } ] })";
    EXPECT_FALSE(Describe(R"({ "layers": [ )" + layers + " ] }", error));
    EXPECT_EQ(error, "controller.layers: expected an array of at most 64 entries");
}

// Two texts of one CRC-32 cannot both be in the table of strings.
TEST_F(ControllerDescription, TextsOfOneHashAreRefused)
{
    // "plumless" and "buckeroo" are a known CRC-32 collision.
    ASSERT_EQ(ComputeStringCRC32("plumless"), ComputeStringCRC32("buckeroo"));
    std::string error;
    EXPECT_FALSE(Describe(R"({ "parameters": [ { "name": "plumless", "type": "bool" },
                                               { "name": "buckeroo", "type": "bool" } ] })",
                          error));
    EXPECT_EQ(error, "controller.parameters[1].\"buckeroo\" has the hash of \"plumless\"; rename one of them");
}
} // namespace
