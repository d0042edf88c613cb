#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <string>
#include <vector>

namespace {
// Owns a user list linked to the edited clip, as a controller does.
class EditedClipUser : public NamedObject
{
public:
    static constexpr int kClassID = 326; // unused by the engine
    EditedClipUser(int label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass() { RegisterDerivedClass<EditedClipUser, NamedObject>("EditedClipUser", false); }

    UserList m_Users;
};

// In order: the messages the user heard ("modified") and the reports (type and text).
std::vector<std::string> g_EditLog;

void RecordClipModified(Component*, int, MessageData&)
{
    g_EditLog.push_back("modified");
}

void RecordEditReport(const EngineString& message, const EngineString&, LogType type, bool)
{
    g_EditLog.push_back((type == kLogTypeError ? "error: " : "other: ") + std::string(message.c_str()));
}

class ClipCurveEditing : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        RegisterAnimationClasses();
        RegisterClassCallbacks(EditedClipUser::kClassID, &EditedClipUser::RegisterClass, nullptr, nullptr, nullptr);
        ObjectModelTest::SetUp();
        CreateMessageHandler();
        InitializeAllClasses();
        RegisterMessageCallback(EditedClipUser::kClassID, kOnDidModifyMotion, &RecordClipModified, 0);
        FinishMessageRegistration();
        EngineEventCallbacks::Get().logMessage.Register(&RecordEditReport);

        clip = Produce<AnimationClip>();
        clip->SetLegacy(true);
        clip->AddUser(Produce<EditedClipUser>()->m_Users);
        g_EditLog.clear();
    }

    void TearDown() override
    {
        EngineEventCallbacks::Get().logMessage.Unregister(&RecordEditReport);
        ObjectModelTest::TearDown();
    }

    void Set(const char* path, int classID, const char* attribute, const AnimationCurve<float>* curve,
             bool markModified = true, int script = 0)
    {
        clip->SetCurve(EngineString(path), classID, script, EngineString(attribute), curve, markModified);
    }

    AnimationClip* clip = nullptr;
};

// Keys (time, value) with slopes of 0.5.
AnimationCurve<float> FloatKeys(std::initializer_list<std::pair<float, float>> keys)
{
    AnimationCurve<float> curve;
    for (const auto& [time, value] : keys) {
        Keyframe<float> key(time, value);
        key.inSlope = key.outSlope = 0.5f;
        curve.AddKey(key);
    }
    return curve;
}

template <typename Value> std::vector<float> Components(const Value& value)
{
    std::vector<float> components;
    for (int c = 0; c < CurveValueTraits<Value>::kComponents; ++c)
        components.push_back(CurveValueTraits<Value>::Component(value, c));
    return components;
}

// Which set holds curves, with each record's key values, component by component.
std::string Describe(AnimationClip& clip)
{
    std::string text;
    auto keys = [&text](const auto& curve) {
        for (const auto& key : curve.GetKeys()) {
            text += " [";
            if constexpr (std::is_same_v<std::decay_t<decltype(key.value)>, float>)
                text += std::to_string(int(key.value));
            else
                for (float component : Components(key.value))
                    text += std::to_string(int(component));
            text += "]";
        }
    };
    auto records = [&](const char* name, const auto& set) {
        for (const auto& record : set) {
            text += std::string(text.empty() ? "" : "; ") + name + " " + record.path.c_str();
            keys(record.curve);
        }
    };
    records("rotation", clip.GetRotationCurves());
    records("euler", clip.GetEulerCurves());
    records("position", clip.GetPositionCurves());
    records("scale", clip.GetScaleCurves());
    for (const FloatCurve& record : clip.GetFloatCurves()) {
        text += std::string(text.empty() ? "" : "; ") + "float " + record.path.c_str() + " " +
                std::to_string(record.classID) + " " + record.attribute.c_str();
        keys(record.curve);
    }
    return text;
}
} // namespace

TEST_F(ClipCurveEditing, AttributesPickTheCurveKindAndTheComponent)
{
    struct Case
    {
        int classID;
        const char* attribute;
        const char* result;
    };
    const Case cases[] = {
        {4, "localPosition.x", "position Arm [200] [300]"},
        {4, "m_LocalPosition.z", "position Arm [002] [003]"},
        // A rect transform's position is a plain float property.
        {224, "localPosition.x", "float Arm 224 localPosition.x [2] [3]"},
        {224, "m_LocalScale.y", "scale Arm [121] [131]"},
        {4, "m_LocalRotation.w", "rotation Arm [0002] [0003]"},
        {224, "localRotation.x", "rotation Arm [2001] [3001]"},
        {4, "localEulerAngles.y", "euler Arm [020] [030]"},
        {95, "m_LocalPosition.x", "float Arm 95 m_LocalPosition.x [2] [3]"},
    };
    const AnimationCurve<float> curve = FloatKeys({{0.0f, 2.0f}, {1.0f, 3.0f}});
    for (const Case& c : cases) {
        clip->ClearCurves();
        g_EditLog.clear();
        Set("Arm", c.classID, c.attribute, &curve);
        EXPECT_EQ(Describe(*clip), c.result) << c.classID << " " << c.attribute;
        EXPECT_EQ(g_EditLog, std::vector<std::string>{"modified"}) << c.attribute;
    }

    // A second component merges into the curve of the path; the first keeps its keys and slopes.
    clip->ClearCurves();
    Set("Arm", 4, "localPosition.x", &curve);
    Set("Arm", 4, "localPosition.y", &curve);
    Set("Leg", 4, "localPosition.y", &curve);
    EXPECT_EQ(Describe(*clip), "position Arm [220] [330]; position Leg [020] [030]");
    EXPECT_EQ(clip->GetPositionCurves()[0].curve.GetKey(1).inSlope, Vector3f(0.5f, 0.5f, 0.0f));
    // The range is computed again at once.
    EXPECT_TRUE(clip->HasCachedRange());
}

TEST_F(ClipCurveEditing, AnInvalidComponentLeavesAnEmptyRotationCurveAndStillTellsTheUsers)
{
    const AnimationCurve<float> curve = FloatKeys({{0.0f, 1.0f}});
    ASSERT_NE(nullptr, clip->GetBlobAllocator().Allocate(64, 16));
    Set("Arm/Hand", 4, "m_LocalRotation.q", &curve);
    EXPECT_EQ(g_EditLog,
              (std::vector<std::string>{
                  "error: Can't assign curve because m_LocalRotation.q is not a valid Transform property.",
                  "modified"}));
    ASSERT_EQ(clip->GetRotationCurves().size(), 1u);
    EXPECT_EQ(clip->GetRotationCurves()[0].path, "Arm/Hand");
    EXPECT_EQ(clip->GetRotationCurves()[0].curve.GetKeyCount(), 0);
    // Marking the clip modified drops the muscle clip's blocks.
    EXPECT_EQ(clip->GetBlobAllocator().GetBlockCount(), 0u);

    // The same on an existing curve leaves its keys; without markModified nobody hears.
    Set("Arm/Hand", 4, "m_LocalRotation.w", &curve);
    g_EditLog.clear();
    Set("Arm/Hand", 4, "localRotation", &curve, false);
    EXPECT_EQ(g_EditLog, std::vector<std::string>{
                             "error: Can't assign curve because localRotation is not a valid Transform property."});
    EXPECT_EQ(Describe(*clip), "rotation Arm/Hand [0001]");
}

TEST_F(ClipCurveEditing, RemovalTakesWholeTransformCurvesOnly)
{
    const AnimationCurve<float> curve = FloatKeys({{0.0f, 1.0f}, {1.0f, 2.0f}});
    struct Case
    {
        const char* attribute;
        const char* message;
    };
    const Case singles[] = {
        {"m_LocalScale.x", "Can't remove individual scale animation curve m_LocalScale.x you must remove the entire "
                           "animation curve with m_LocalScale."},
        {"localPosition.z", "Can't remove individual position animation curve localPosition.z you must remove the "
                            "entire animation curve with m_LocalPosition."},
        {"m_LocalEulerAngles", "Can't remove individual rotation animation curve m_LocalEulerAngles you must remove "
                               "the entire animation curve with m_LocalEuler."},
        {"m_LocalRotation.x", "Can't remove individual animation rotation curve m_LocalRotation.x you must remove "
                              "the entire animation curve with m_LocalRotation."},
    };
    for (const char* attribute : {"m_LocalScale.x", "m_LocalPosition.x", "m_LocalEuler.x", "m_LocalRotation.x"})
        Set("Arm", 4, attribute, &curve);
    const std::string before = Describe(*clip);
    for (const Case& c : singles) {
        g_EditLog.clear();
        Set("Arm", 4, c.attribute, nullptr);
        EXPECT_EQ(g_EditLog, std::vector<std::string>{std::string("error: ") + c.message});
    }
    EXPECT_EQ(Describe(*clip), before);

    // A whole vector curve always tells the users, and once more when asked; a rotation curve only when asked.
    g_EditLog.clear();
    Set("Arm", 4, "m_LocalScale", nullptr);
    EXPECT_EQ(g_EditLog, (std::vector<std::string>{"modified", "modified"}));
    g_EditLog.clear();
    Set("Arm", 4, "localEuler", nullptr, false);
    EXPECT_EQ(g_EditLog, std::vector<std::string>{"modified"});
    g_EditLog.clear();
    Set("Arm", 4, "localRotation", nullptr, false);
    EXPECT_EQ(g_EditLog, std::vector<std::string>{});
    EXPECT_EQ(Describe(*clip), "position Arm [100] [200]");

    // Removing what is not there says nothing.
    Set("Leg", 4, "m_LocalPosition", nullptr);
    Set("Arm", 224, "m_LocalPosition", nullptr);
    EXPECT_EQ(g_EditLog, std::vector<std::string>{});
    EXPECT_EQ(Describe(*clip), "position Arm [100] [200]");
}

TEST_F(ClipCurveEditing, FloatCurvesAreKnownByClassPathAttributeAndScript)
{
    AnimationCurve<float> curve = FloatKeys({{0.0f, 1.0f}, {1.0f, 2.0f}});
    curve.SetPostInfinity(kInfinityPingPong);
    Set("Lamp", 108, "m_Intensity", &curve);
    Set("Lamp", 108, "m_Intensity", &curve, true, 17);
    Set("Lamp", 23, "m_Intensity", &curve);
    const AnimationCurve<float> replacement = FloatKeys({{0.0f, 5.0f}});
    Set("Lamp", 108, "m_Intensity", &replacement);
    ASSERT_EQ(clip->GetFloatCurves().size(), 3u);
    EXPECT_EQ(clip->GetFloatCurves()[0].curve.GetKeyCount(), 1);
    EXPECT_EQ(clip->GetFloatCurves()[1].script.GetInstanceID(), 17);
    EXPECT_EQ(clip->GetFloatCurves()[1].curve.GetPostInfinity(), kInfinityPingPong);

    g_EditLog.clear();
    Set("Lamp", 108, "m_Intensity", nullptr, true, 17);
    Set("Lamp", 108, "m_Intensity", nullptr, true, 17);
    EXPECT_EQ(g_EditLog, std::vector<std::string>{"modified"});
    EXPECT_EQ(Describe(*clip), "float Lamp 108 m_Intensity [5]; float Lamp 23 m_Intensity [1] [2]");
}

TEST_F(ClipCurveEditing, RefusedEditsChangeNothing)
{
    struct Case
    {
        bool legacy;
        int classID;
        const char* message;
    };
    const Case cases[] = {
        {false, 4, "Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"},
        {true, -1, "Can't assign curve because the type does not inherit from Component."},
    };
    const AnimationCurve<float> curve = FloatKeys({{0.0f, 1.0f}});
    for (const Case& c : cases) {
        clip->SetLegacy(c.legacy);
        for (const AnimationCurve<float>* given : {&curve, static_cast<const AnimationCurve<float>*>(nullptr)}) {
            g_EditLog.clear();
            Set("Arm", c.classID, "m_LocalPosition.x", given);
            EXPECT_EQ(g_EditLog, std::vector<std::string>{std::string("error: ") + c.message});
            EXPECT_EQ(Describe(*clip), "");
        }
    }
}

namespace {
class ClipRangeCopy : public ClipCurveEditing
{
protected:
    void SetUp() override
    {
        ClipCurveEditing::SetUp();
        destination = Produce<AnimationClip>();
        // Keys at 0, 1, 2, 3 valued as their times.
        const AnimationCurve<float> ramp = FloatKeys({{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}, {3.0f, 3.0f}});
        Set("Arm", 4, "m_LocalPosition.x", &ramp);
        Set("Arm", 123, "m_Weight", &ramp, true, 17);
        // Keys only after the range.
        Set("Leg", 4, "m_LocalScale.x", &late);
        clip->GetPositionCurves()[0].cache = 99;
        clip->GetPositionCurves()[0].curve.SetRotationOrder(2);
        g_EditLog.clear();
    }

    const AnimationCurve<float> late = FloatKeys({{5.0f, 1.0f}, {6.0f, 1.0f}});
    AnimationClip* destination = nullptr;
};
} // namespace

TEST_F(ClipRangeCopy, AReversedRangeCopiesTheCurvesWithKeysInIt)
{
    clip->CopyCurveRange(*destination, 2.0f, 1.0f, false);
    EXPECT_EQ(Describe(*destination), "position Arm [100] [200]; float Arm 123 m_Weight [1] [2]");
    const Vector3Curve& position = destination->GetPositionCurves()[0];
    EXPECT_EQ(position.curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(position.curve.GetKey(1).time, 1.0f);
    EXPECT_EQ(position.cache, 99u);
    EXPECT_EQ(position.curve.GetRotationOrder(), 2);
    const FloatCurve& weight = destination->GetFloatCurves()[0];
    EXPECT_EQ(weight.script.GetInstanceID(), 17);
    // Cut curves hold their ends.
    EXPECT_EQ(weight.curve.GetPreInfinity(), kInfinityClamp);
    EXPECT_EQ(weight.curve.GetPostInfinity(), kInfinityClamp);
    // Neither clip is told: the caller does that.
    EXPECT_EQ(g_EditLog, std::vector<std::string>{});
    EXPECT_EQ(clip->GetPositionCurves().size(), 1u);

    // A range between keys gets keys sampled at both ends.
    destination->ClearCurves();
    clip->CopyCurveRange(*destination, 0.5f, 2.5f, false);
    const AnimationCurve<float>& cut = destination->GetFloatCurves()[0].curve;
    ASSERT_EQ(cut.GetKeyCount(), 4);
    EXPECT_FLOAT_EQ(cut.GetKey(3).time, 2.0f);

    // A clip copied into itself copies the curves it had.
    clip->CopyCurveRange(*clip, 0.0f, 1.0f, false);
    EXPECT_EQ(clip->GetPositionCurves().size(), 2u);
    EXPECT_EQ(clip->GetScaleCurves().size(), 1u);
}

TEST_F(ClipRangeCopy, TheLoopFrameRepeatsTheFirstKeyOneFrameAfterTheEnd)
{
    clip->SetSampleRate(30.0f);
    // A rotation whose last key lies in the other hemisphere from the first.
    QuaternionCurve rotation;
    rotation.path = "Arm";
    rotation.curve.AddKey(Keyframe<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    rotation.curve.AddKey(Keyframe<Quaternionf>(1.0f, Quaternionf(0.0f, 0.0f, 0.6f, -0.8f)));
    clip->GetRotationCurves().push_back(rotation);

    clip->CopyCurveRange(*destination, 0.0f, 1.0f, true);
    const AnimationCurve<float>& weight = destination->GetFloatCurves()[0].curve;
    ASSERT_EQ(weight.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(weight.GetKey(2).time, 1.0f + 1.0f / 30.0f);
    EXPECT_EQ(weight.GetKey(2).value, 0.0f);
    ASSERT_EQ(destination->GetPositionCurves()[0].curve.GetKeyCount(), 3);

    // The loop key is turned into the hemisphere of the key before it.
    const AnimationCurve<Quaternionf>& looped = destination->GetRotationCurves()[0].curve;
    ASSERT_EQ(looped.GetKeyCount(), 3);
    EXPECT_EQ(looped.GetKey(2).value, Quaternionf(0.0f, 0.0f, 0.0f, -1.0f));
    EXPECT_EQ(looped.GetKey(0).value, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
}
