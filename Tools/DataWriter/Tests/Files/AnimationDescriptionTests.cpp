#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Clip/ClipSampling.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tools/DataWriter/AnimationDescription.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/JsonDocument.h"
#include "Tools/DataWriter/ObjectModelScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A clip's "animation" member: the plain curve sets it fills and the muscle clip and bindings it bakes from them.
namespace {
// Bar rises (streamed), its tip turns and swings (streamed), the root's light holds its intensity and Bar keeps
// its scale (constant, the scale's keys widening the clip to -0.5 .. 2).
constexpr const char* kAnimation = R"({ "loop": true, "sampleRate": 30, "curves": [
    { "path": "", "class": "Light", "attribute": "m_Intensity", "keys": [ { "time": 0, "value": 1.5 } ] },
    { "path": "Bar", "property": "position", "keys": [
        { "time": 0, "value": [0, 0, 0] },
        { "time": 1, "value": [0, 2, 0.5], "inSlope": [0, 1, 0], "outSlope": [0, 1, 0] } ] },
    { "path": "Bar/Tip", "property": "rotation", "keys": [
        { "time": 0, "value": [0, 0, 0, 1] }, { "time": 0.5, "value": [0, 0.6, 0, 0.8] },
        { "time": 1.5, "value": [0.6, 0, 0, 0.8], "inSlope": [0.1, 0, 0, 0] } ] },
    { "path": "Bar", "property": "scale", "keys": [ { "time": -0.5, "value": [1, 2, 1] },
                                                   { "time": 2, "value": [1, 2, 1] } ] },
    { "path": "Bar/Tip", "property": "euler", "keys": [ { "time": 0, "value": [0, 0, 0] },
                                                      { "time": 1, "value": [0, 90, 0] } ] } ] })";

class AnimationDescription : public testing::Test
{
protected:
    void TearDown() override
    {
        if (m_Clip)
            DeleteObject(m_Clip);
    }

    AnimationClip& NewClip()
    {
        if (m_Clip)
            DeleteObject(m_Clip);
        m_Clip = static_cast<AnimationClip*>(
            ProduceObject(AnimationClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        return *m_Clip;
    }

    bool Describe(const std::string& json, std::string& error)
    {
        rapidjson::Document document;
        if (!ParseDescriptionJson(json, document, error))
            return false;
        return DescribeClipAnimation(document, NewClip(), "animation.", error);
    }

    ObjectModelScope m_Model;
    AnimationClip* m_Clip = nullptr;
};

TEST_F(AnimationDescription, CurvesFillTheCurveSetsAndTheBakedMuscleClipSamplesLikeThem)
{
    std::string error;
    ASSERT_TRUE(Describe(kAnimation, error)) << error;
    AnimationClip& clip = *m_Clip;
    EXPECT_EQ(clip.GetSampleRate(), 30.0f);
    ASSERT_EQ(clip.GetFloatCurves().size(), 1u);
    EXPECT_EQ(clip.GetFloatCurves()[0].classID, Light::kClassID);
    EXPECT_EQ(clip.GetFloatCurves()[0].attribute, "m_Intensity");
    EXPECT_EQ(clip.GetFloatCurves()[0].path, "");
    ASSERT_EQ(clip.GetPositionCurves().size(), 1u);
    ASSERT_EQ(clip.GetRotationCurves().size(), 1u);
    ASSERT_EQ(clip.GetScaleCurves().size(), 1u);
    ASSERT_EQ(clip.GetEulerCurves().size(), 1u);
    EXPECT_EQ(clip.GetRotationCurves()[0].path, "Bar/Tip");
    const AnimationCurve<Vector3f>& position = clip.GetPositionCurves()[0].curve;
    ASSERT_EQ(position.GetKeyCount(), 2);
    EXPECT_EQ(position.GetKey(1).value.z, 0.5f);
    EXPECT_EQ(position.GetKey(1).outSlope.y, 1.0f);
    EXPECT_EQ(position.GetKey(0).outSlope.y, 0.0f) << "slopes default to 0";

    const animation::ClipMuscleConstant* muscle = clip.GetMuscleClip();
    ASSERT_NE(muscle, nullptr);
    EXPECT_GE(clip.GetCurveStatistics().size, int32_t(sizeof(animation::ClipMuscleConstant)));
    ASSERT_TRUE(animation::ValidateStoredClipMuscleConstant(*muscle));
    EXPECT_EQ(muscle->m_StartTime, -0.5f);
    EXPECT_EQ(muscle->m_StopTime, 2.0f);
    EXPECT_TRUE(muscle->m_LoopTime);
    for (int32_t index : muscle->m_IndexArray.m_Data)
        EXPECT_EQ(index, -1);
    const animation::Clip& baked = *muscle->m_Clip.Get();
    EXPECT_EQ(baked.m_StreamedClip.curveCount, 3u + 4u + 3u) << "position, rotation, Euler";
    EXPECT_EQ(baked.m_DenseClip.m_CurveCount, 0u);
    EXPECT_EQ(baked.m_ConstantClip.dataSize, 1u + 3u) << "intensity, scale";
    EXPECT_EQ(baked.m_Binding.Get()->m_Count, 0u) << "no value table: the bindings say it all";
    EXPECT_EQ(muscle->m_ValueArrayDeltaCount, 14u);

    // Streamed bindings first, then constant ones, each in the order given.
    const uint32_t bar = ComputeStringCRC32("Bar");
    const uint32_t tip = ComputeStringCRC32("Bar/Tip");
    struct Expected
    {
        uint32_t path, attribute;
        uint16_t classID;
        uint8_t customType;
    };
    const Expected expected[] = {{bar, 1, 4, 0},
                                 {tip, 2, 4, 0},
                                 {tip, 4, 4, 14},
                                 {0, ComputeStringCRC32("m_Intensity"), uint16_t(Light::kClassID), 0},
                                 {bar, 3, 4, 0}};
    const dynamic_array<GenericBinding>& bindings = clip.GetBindingConstant().genericBindings;
    ASSERT_EQ(bindings.size(), std::size(expected));
    for (size_t index = 0; index < bindings.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(bindings[index].path, expected[index].path);
        EXPECT_EQ(bindings[index].attribute, expected[index].attribute);
        EXPECT_EQ(bindings[index].classID, expected[index].classID);
        EXPECT_EQ(bindings[index].customType, expected[index].customType);
        EXPECT_EQ(bindings[index].script, 0);
        EXPECT_EQ(bindings[index].isPPtrCurve, 0);
    }

    // Sampled at the keys and between them, each binding's run of curves gives what its plain curve gives.
    CountingBlobAllocator allocator;
    animation::ClipMemory* memory = animation::CreateClipMemory(baked, 14, allocator);
    animation::ClipOutput* output = animation::CreateClipOutput(baked, allocator);
    ASSERT_TRUE(memory && output);
    AnimationClip& source = clip;
    for (float time : {-0.5f, 0.0f, 0.25f, 0.5f, 1.0f, 1.2f, 1.5f, 2.0f}) {
        SCOPED_TRACE(time);
        animation::SampleClipValues(baked, time, *memory, *output);
        const float* values = output->m_Values.Get();
        const Vector3f move = source.GetPositionCurves()[0].curve.EvaluateClamped(time);
        const Quaternionf turn = source.GetRotationCurves()[0].curve.EvaluateClamped(time);
        const Vector3f swing = source.GetEulerCurves()[0].curve.EvaluateClamped(time);
        const Vector3f size = source.GetScaleCurves()[0].curve.EvaluateClamped(time);
        const float sampled[] = {move.x,  move.y,  move.z,  turn.x, turn.y, turn.z, turn.w,
                                 swing.x, swing.y, swing.z, 1.5f,   size.x, size.y, size.z};
        for (size_t curve = 0; curve < std::size(sampled); ++curve)
            EXPECT_NEAR(values[curve], sampled[curve], 1e-5f) << "clip curve " << curve;
    }
    EXPECT_FLOAT_EQ(animation::SampleClipCurve(baked, 1.0f, *memory, 1), 2.0f) << "the key's own value";
    const animation::ValueDelta* deltas = muscle->m_ValueArrayDelta.Get();
    EXPECT_EQ(deltas[1].m_Start, 0.0f);
    EXPECT_EQ(deltas[1].m_Stop, 2.0f) << "held after the last key";
    EXPECT_EQ(deltas[12].m_Start, 2.0f);
    animation::DestroyClipOutput(output, allocator);
    animation::DestroyClipMemory(memory, allocator);
}

TEST_F(AnimationDescription, ALoneConstantCurveGivesAClipOfItsOneInstant)
{
    std::string error;
    ASSERT_TRUE(Describe(R"({ "curves": [ { "path": "Bar", "property": "position",
                                            "keys": [ { "time": 0.25, "value": [0, 0, 0] } ] } ] })",
                         error))
        << error;
    const animation::ClipMuscleConstant* muscle = m_Clip->GetMuscleClip();
    ASSERT_NE(muscle, nullptr);
    EXPECT_EQ(muscle->m_StartTime, 0.25f);
    EXPECT_EQ(muscle->m_StopTime, 0.25f);
    EXPECT_FALSE(muscle->m_LoopTime);
    EXPECT_EQ(m_Clip->GetSampleRate(), 60.0f);
    EXPECT_EQ(muscle->m_Clip.Get()->m_StreamedClip.curveCount, 0u);
    EXPECT_EQ(muscle->m_Clip.Get()->m_ConstantClip.dataSize, 3u);
}

TEST_F(AnimationDescription, BadDescriptionsNameTheMemberAtFault)
{
    const std::string key = R"({ "time": 0, "value": [0, 0, 0] })";
    const auto position = [&](const std::string& keys) {
        return R"({ "curves": [ { "path": "Bar", "property": "position", "keys": [ )" + keys + " ] } ] }";
    };
    struct Case
    {
        std::string json;
        const char* reason;
    };
    const Case cases[] = {
        {"[]", "animation.expected an object"},
        {R"({ "curves": [], "speed": 1 })", "animation.unknown member \"speed\""},
        {R"({ "loop": 1, "curves": [] })", "animation.loop: expected true or false"},
        {R"({ "sampleRate": 0, "curves": [] })", "animation.sampleRate: expected a number from 1 to 1000"},
        {R"({ "sampleRate": 1e9, "curves": [] })", "animation.sampleRate: expected a number from 1 to 1000"},
        {R"({ "curves": [] })", "animation.curves: expected an array of 1 to 1024 curves"},
        {R"({ "curves": [ 7 ] })", "animation.curves[0].expected an object"},
        {R"({ "curves": [ { "path": "Bar", "keys": [] } ] })",
         "animation.curves[0].give either \"property\" or both \"class\" and \"attribute\""},
        {R"({ "curves": [ { "property": "spin", "keys": [] } ] })",
         "animation.curves[0].property: expected \"position\", \"rotation\", \"scale\" or \"euler\""},
        {R"({ "curves": [ { "property": "scale", "class": "Light", "keys": [] } ] })",
         "animation.curves[0].give either \"property\" or both \"class\" and \"attribute\""},
        {R"({ "curves": [ { "class": "Nothing", "attribute": "a", "keys": [] } ] })",
         "animation.curves[0].class: \"Nothing\" is not a registered class"},
        {R"({ "curves": [ { "class": "Transform", "attribute": "m_LocalPosition.x", "keys": [] } ] })",
         "animation.curves[0].class: a Transform's channels are given by \"property\""},
        {R"({ "curves": [ { "class": "MonoBehaviour", "attribute": "speed", "keys": [] } ] })",
         "animation.curves[0].class: a script's fields need their script"},
        {R"({ "curves": [ { "class": "Light", "attribute": "", "keys": [] } ] })",
         "animation.curves[0].attribute: expected the name of a property"},
        {R"({ "curves": [ { "path": "A\u0000B", "property": "scale", "keys": [] } ] })",
         "animation.curves[0].path: expected text without zero characters"},
        {R"({ "curves": [ { "property": "scale" } ] })", "animation.curves[0].keys: required"},
        {position(""), "animation.curves[0].keys: expected an array of at least one key"},
        {position(R"({ "value": [0, 0, 0] })"), "animation.curves[0].keys[0].time: expected a finite number"},
        {position(R"({ "time": 1e300, "value": [0, 0, 0] })"),
         "animation.curves[0].keys[0].time: expected a finite number"},
        {position(R"({ "time": NaN, "value": [0, 0, 0] })"),
         "animation.curves[0].keys[0].time: expected a finite number"},
        {position(key + ", " + key), "animation.curves[0].keys[1].time: keys must be given in increasing time"},
        {position(R"({ "time": 0 })"), "animation.curves[0].keys[0].value: required"},
        {position(R"({ "time": 0, "value": [0, 0] })"), "animation.curves[0].keys[0].value: expected 3 finite numbers"},
        {position(R"({ "time": 0, "value": [0, 0, Infinity] })"),
         "animation.curves[0].keys[0].value: expected 3 finite numbers"},
        {position(R"({ "time": 0, "value": [0, 0, 0], "inSlope": 1 })"),
         "animation.curves[0].keys[0].inSlope: expected 3 finite numbers"},
        {position(R"({ "time": 0, "value": [0, 0, 0], "weight": 1 })"),
         "animation.curves[0].keys[0].unknown member \"weight\""},
        {R"({ "curves": [ { "class": "Light", "attribute": "m_Intensity", "keys": [ { "time": 0, "value": [1] } ] } ] })",
         "animation.curves[0].keys[0].value: expected a finite number"},
        {R"({ "curves": [ { "property": "rotation", "keys": [ { "time": 0, "value": [0, 0, 1] } ] } ] })",
         "animation.curves[0].keys[0].value: expected 4 finite numbers"},
        {R"({ "curves": [ { "path": "Bar", "property": "scale", "keys": [ { "time": 0, "value": [1, 1, 1] } ] },
                          { "path": "Bar", "property": "scale", "keys": [ { "time": 1, "value": [1, 1, 1] } ] } ] })",
         "animation.curves[1].the path's property is given by an earlier curve too"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.json);
        std::string error;
        EXPECT_FALSE(Describe(test.json, error));
        EXPECT_EQ(error.rfind(test.reason, 0), 0u) << error;
        EXPECT_EQ(m_Clip->GetMuscleClip(), nullptr);
        EXPECT_TRUE(m_Clip->GetBindingConstant().genericBindings.empty());
    }
}

TEST_F(AnimationDescription, CurveAndKeyCountsAreCapped)
{
    std::string keys;
    for (int index = 0; index < 65537; ++index)
        keys += (index ? ", " : "") + std::string("{ \"time\": ") + std::to_string(index) + ", \"value\": 0 }";
    std::string error;
    EXPECT_FALSE(Describe(
        R"({ "curves": [ { "class": "Light", "attribute": "m_Intensity", "keys": [ )" + keys + " ] } ] }", error));
    EXPECT_EQ(error, "animation.curves[0].keys: more than 65536 keys in all");

    std::string curves;
    for (int index = 0; index < 1025; ++index)
        curves += (index ? ", " : "") + std::string("{ \"path\": \"") + std::to_string(index) +
                  R"(", "property": "scale", "keys": [ { "time": 0, "value": [1, 1, 1] } ] })";
    EXPECT_FALSE(Describe(R"({ "curves": [ )" + curves + " ] }", error));
    EXPECT_EQ(error, "animation.curves: expected an array of 1 to 1024 curves");
}
} // namespace

namespace {
// Through the whole description: the member belongs to clips, and its errors carry the object's path.
TEST(AnimationClipDescription, OnlyClipsCarryAnimationAndErrorsNameTheObject)
{
    ObjectModelScope model;
    std::vector<uint8_t> file;
    std::string error;
    const std::string curves = R"("curves": [ { "path": "Bar", "property": "position",
                                               "keys": [ { "time": 0, "value": [0, 0, 0] } ] } ])";
    EXPECT_TRUE(WriteSerializedFileFromJson(R"({ "objects": [ { "pathID": 1, "class": "AnimationClip",
        "fields": { "m_Name": "Held" }, "animation": { )" +
                                                curves + " } } ] }",
                                            file, error))
        << error;
    EXPECT_FALSE(WriteSerializedFileFromJson(
        R"({ "objects": [ { "pathID": 1, "class": "Light", "animation": { )" + curves + " } } ] }", file, error));
    EXPECT_EQ(error, "objects[0].animation: only an \"AnimationClip\" has curves");
    EXPECT_FALSE(WriteSerializedFileFromJson(
        R"({ "objects": [ { "pathID": 1, "class": "AnimationClip", "animation": { "loop": 2 } } ] })", file, error));
    EXPECT_EQ(error, "objects[0].animation.loop: expected true or false");
    ObjectPtrArray left;
    FindObjectsOfClass(Object::kClassID, left, false);
    EXPECT_TRUE(left.empty());
}
} // namespace
