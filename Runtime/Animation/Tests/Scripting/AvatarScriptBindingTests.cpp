#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/Human/HumanTables.h"
#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Animation/Evaluation/Tests/Support/TPoseHuman.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform.h"

#include <map>
#include <string>

// The avatar builder, the avatar's queries and the human traits through their managed classes.
namespace avatarscriptbindingtests {
namespace {

class AvatarScriptBindingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override { RegisterAnimationClasses(); }

    void StartAvatarScripts()
    {
        ModuleCallbacks::RunInitialize();
        human::InitializeMuscleCurveTables();
        Start(ORBEL_CLIP_SCRIPTS, "ClipScripts.dll");
    }

    ManagedCall Method(const char* method)
    {
        ManagedCall call(GetScriptingMethod("ClipScripts.dll", "ClipTests", "AvatarCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        return call;
    }
    static std::string Text(MonoObject* result)
    {
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }
    std::string CallOn(const char* method, MonoObject* argument)
    {
        ManagedCall call = Method(method);
        if (argument)
            call.AddObject(argument);
        return Text(call.Invoke(nullptr));
    }
    Avatar* AvatarOf(MonoObject* wrapper) { return static_cast<Avatar*>(ScriptingObjectGetCachedPtr(wrapper)); }

    GameObject& Child(const char* name, GameObject* parent, const Vector3f& local = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* gameObject = MakeGameObject(name);
        Transform& transform = *gameObject->QueryTransform();
        if (parent) {
            EXPECT_TRUE(transform.SetParent(parent->QueryTransform(), kParentKeepLocalPose));
        }
        transform.SetLocalPosition(local);
        return *gameObject;
    }

    // The T-pose body (no fingers) below "Figure", each transform named after its bone.
    GameObject& Figure()
    {
        GameObject& figure = Child("Figure", nullptr);
        std::map<int32_t, GameObject*> bones;
        for (const tpose_fixture::TPosePoint& point : tpose_fixture::kTPoseBody) {
            const int32_t parentBone = human::kBoneTable[point.bone].parent;
            Vector3f local(point.x, point.y, point.z);
            if (parentBone >= 0) {
                for (const tpose_fixture::TPosePoint& parent : tpose_fixture::kTPoseBody)
                    if (parent.bone == parentBone)
                        local = local - Vector3f(parent.x, parent.y, parent.z);
            }
            bones[point.bone] =
                &Child(human::BoneName(point.bone), parentBone >= 0 ? bones[parentBone] : &figure, local);
        }
        return figure;
    }
};

#define START_AVATAR_SCRIPTS()                                                                                         \
    REQUIRE_FRESH_RUNTIME();                                                                                           \
    StartAvatarScripts();                                                                                              \
    if (HasFatalFailure())                                                                                             \
    return

TEST_F(AvatarScriptBindingTest, HumanTraitsAnswerInTheScriptNumbering)
{
    START_AVATAR_SCRIPTS();
    EXPECT_EQ(Text(Method("Traits").Invoke(nullptr)),
              "92 92 Left Thumb 3 Stretched; 54 54 Right Little Distal; 15 True 75 26 -80 25 25");
}

TEST_F(AvatarScriptBindingTest, BuildersNeedAGameObjectAndReportARefusedDescriptionInTheLog)
{
    START_AVATAR_SCRIPTS();
    EXPECT_EQ(Text(Method("BuildGenericWithoutObject").Invoke(nullptr)), "NullReferenceException:go is null");
    EXPECT_EQ(Text(Method("BuildHumanWithoutObject").Invoke(nullptr)), "NullReferenceException:go is null");

    GameObject& gate = Child("Gate", nullptr);
    Child("Bar", &gate);
    ManagedCall generic = Method("BuildGeneric");
    generic.AddObject(ScriptingWrapperFor(&gate));
    generic.AddString("Bar");
    MonoObject* built = generic.Invoke(nullptr);
    ASSERT_NE(AvatarOf(built), nullptr);
    EXPECT_EQ(CallOn("Flags", built), "valid True, human False");
    EXPECT_EQ(AvatarOf(built)->GetConstant()->m_RootMotionBoneIndex, 1);
    // A generic avatar takes no edits and answers neutrally.
    EXPECT_EQ(CallOn("EditAndQuery", built), "sign 1 1 1, roll 1, length 0, collider False");

    ReportCapture capture;
    ManagedCall missing = Method("BuildGeneric");
    missing.AddObject(ScriptingWrapperFor(&gate));
    missing.AddString("Nowhere");
    MonoObject* refused = missing.Invoke(nullptr);
    ASSERT_NE(AvatarOf(refused), nullptr);
    EXPECT_EQ(CallOn("Flags", refused), "valid False, human False");
    EXPECT_TRUE(capture.Contains("AvatarBuilder 'Gate': Cannot find root motion transform 'Nowhere'"));
}

TEST_F(AvatarScriptBindingTest, HumanDescriptionFromAScriptReachesTheBuilderWholeAndDestroyedAvatarsRaise)
{
    START_AVATAR_SCRIPTS();
    GameObject& figure = Figure();
    ManagedCall build = Method("BuildHumanFromHierarchy");
    build.AddObject(ScriptingWrapperFor(&figure));
    build.AddFloat(0.3f);
    MonoObject* wrapper = build.Invoke(nullptr);
    Avatar* avatar = AvatarOf(wrapper);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(CallOn("Flags", wrapper), "valid True, human True");
    const human::Human& record = *avatar->GetConstant()->m_Human;
    EXPECT_FLOAT_EQ(record.m_ArmTwist, 0.3f);
    EXPECT_TRUE(record.m_HasTDoF);
    EXPECT_FALSE(record.m_HasLeftHand);
    const animation::Skeleton& skeleton = *record.m_Skeleton;
    const auto limitOf = [&](int32_t bone) -> const animation::Limit& {
        const int32_t node = record.m_HumanBoneIndex[size_t(bone)];
        return skeleton.m_AxesArray[size_t(skeleton.m_Node[size_t(node)].m_AxesId)].m_Limit;
    };
    // Only the arm whose script limit does not use the defaults has those limits, in radians.
    EXPECT_FLOAT_EQ(limitOf(human::kLeftUpperArm).m_Max.z(), 60.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(limitOf(human::kLeftUpperArm).m_Min.x(), -30.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(limitOf(human::kRightUpperArm).m_Max.z(), 100.0f * 0.017453292f);

    EXPECT_EQ(CallOn("EditAndQuery", wrapper), "sign 1 1 1, roll 1, length 0, collider True");
    EXPECT_FLOAT_EQ(limitOf(human::kLeftUpperArm).m_Min.z(), -0.52359879f);
    EXPECT_FLOAT_EQ(limitOf(human::kLeftUpperArm).m_Max.z(), 0.78539819f);
    EXPECT_FLOAT_EQ(record.m_FeetSpacing, 0.25f);

    DestroyObjectWithChecks(avatar);
    EXPECT_EQ(CallOn("Flags", wrapper), "NullReferenceException:");
    EXPECT_EQ(CallOn("EditAndQuery", wrapper), "NullReferenceException:");
}

} // namespace
} // namespace avatarscriptbindingtests
