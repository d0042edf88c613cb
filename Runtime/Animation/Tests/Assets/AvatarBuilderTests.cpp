#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Assets/AvatarBuilder.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBlockAllocator.h"
#include "Runtime/Animation/Evaluation/Human/HumanTrait.h"
#include "Runtime/Animation/Evaluation/Human/MuscleSpace.h"
#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"
#include "Runtime/Animation/Evaluation/Tests/Support/AvatarFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/AvatarStepsRig.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobMemoryRefused.h"
#include "Runtime/Animation/Evaluation/Tests/Support/Float4Checks.h"
#include "Runtime/Animation/Evaluation/Tests/Support/TPoseHuman.h"
#include "Runtime/Animation/Tests/Support/TPoseRig.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

using animation::AvatarConstant;
using float4checks::ExpectNear4;

namespace avatarbuildertests {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;

using tpose_rig::RigOptions;

class AvatarBuilderTest : public SerializeTest
{
public:
    void SetUp() override
    {
        RegisterAnimationClasses();
        SerializeTest::SetUp();
        CreateMessageHandler();
        InitializeAllClasses();
        FinishMessageRegistration();
    }
    void TearDown() override
    {
        FreeHumanNameLists();
        SerializeTest::TearDown();
    }

    Transform& Node(const std::string& name, Transform* parent, const Vector3f& local = Vector3f(0.0f, 0.0f, 0.0f))
    {
        return m_Rig.Node(name, parent, local);
    }

    Avatar& NewAvatar()
    {
        Avatar* avatar = Produce<Avatar>();
        avatar->SetName("Built");
        return *avatar;
    }

    HumanDescription BuildRig(const RigOptions& options = {}) { return m_Rig.Build(options); }

    GameObject& RigRoot(bool hipsAtTop = false) { return m_Rig.Root(hipsAtTop); }

    HumanBone* Mapping(HumanDescription& description, const char* humanName)
    {
        for (HumanBone& bone : description.humanBones)
            if (bone.humanName == humanName)
                return &bone;
        return nullptr;
    }

    tpose_rig::TPoseRig m_Rig;
};

// Every check, in the order the description is tested, with the first problem's text.
TEST_F(AvatarBuilderTest, HumanDescriptionProblemsAreReportedFirstOneOnly)
{
    struct Case
    {
        const char* what;
        RigOptions rig;
        std::function<void(HumanDescription&, AvatarBuilderTest&)> edit;
        const char* problem; // "" builds
    };
    const Case cases[] = {
        {"no Hips, before the duplicates",
         {},
         [](HumanDescription& d, AvatarBuilderTest& t) {
             t.Mapping(d, "Hips")->humanName = "Spine";
             d.humanBones.push_back(HumanBone{"Spine", "Chest", {}});
         },
         "Required human bone 'Hips' not found"},
        {"Spine on A then B",
         {},
         [](HumanDescription& d, AvatarBuilderTest& t) {
             t.Mapping(d, "Spine")->transformName = "A";
             d.humanBones.push_back(HumanBone{"B", "Spine", {}});
         },
         "Found duplicate human bone 'Spine' with transform 'B' and 'A'"},
        {"one transform for two bones",
         {},
         [](HumanDescription& d, AvatarBuilderTest& t) { t.Mapping(d, "Chest")->transformName = "Spine"; },
         "Found duplicate transform 'Spine' for human bone 'Chest' and 'Spine'"},
        {"empty transform names skip both duplicate checks",
         {},
         [](HumanDescription& d, AvatarBuilderTest&) {
             d.humanBones.insert(d.humanBones.begin(), HumanBone{"", "Jaw", {}});
             d.humanBones.insert(d.humanBones.begin(), HumanBone{"", "LeftEye", {}});
         },
         ""},
        {"Hips transform missing",
         {},
         [](HumanDescription& d, AvatarBuilderTest& t) { t.Mapping(d, "Hips")->transformName = "Nobody"; },
         "Transform 'Nobody' for human bone 'Hips' not found"},
        {"required bone outside the skeleton list",
         {},
         [](HumanDescription& d, AvatarBuilderTest&) {
             std::erase_if(d.skeletonBones, [](auto& b) { return b.name == "Head"; });
         },
         "Transform 'Head' for human bone 'Head' not found"},
        {"Hips at the top", {true, true, false}, nullptr, "Hips bone 'Hips' must have a parent"},
        {"Hips parent outside the skeleton list",
         {},
         [](HumanDescription& d, AvatarBuilderTest&) { d.skeletonBones.erase(d.skeletonBones.begin()); },
         "Hips bone parent 'Figure' must be included in the HumanDescription Skeleton"},
        {"hand mapped above its forearm",
         {},
         [](HumanDescription& d, AvatarBuilderTest& t) {
             t.Mapping(d, "LeftLowerArm")->transformName = "LeftHand";
             t.Mapping(d, "LeftHand")->transformName = "LeftLowerArm";
         },
         "Transform 'LeftHand' is not an ancestor of 'LeftLowerArm'"},
        {"a parent left out of the skeleton list",
         {false, true, true},
         [](HumanDescription& d, AvatarBuilderTest&) {
             std::erase_if(d.skeletonBones, [](auto& b) { return b.name == "Extra"; });
         },
         "Transform 'Chest' parent 'Extra' must be included in the HumanDescription Skeleton"},
        {"an unlisted transform between bones is fine when listed", {false, true, true}, nullptr, ""},
        {"a reference scale of 0, which evaluation would divide by",
         {},
         [](HumanDescription& d, AvatarBuilderTest&) {
             for (SkeletonBone& bone : d.skeletonBones)
                 if (bone.name == "Spine")
                     bone.scale = Vector3f(1.0f, 0.0f, 1.0f);
         },
         "the built avatar cannot be used (m_Human.m_SkeletonPose)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteAllObjects();
        m_Rig.nodes.clear();
        HumanDescription description = BuildRig(c.rig);
        if (c.edit)
            c.edit(description, *this);
        Avatar& avatar = NewAvatar();
        const EngineString error = AvatarBuilder::BuildAvatar(avatar, RigRoot(c.rig.hipsAtTop), description,
                                                              AvatarBuildKind::kHuman, kAvatarBuildFilterBySkeleton);
        if (*c.problem == 0) {
            EXPECT_EQ(std::string(error.c_str()), "");
            EXPECT_TRUE(avatar.IsHuman());
        } else {
            const std::string root = c.rig.hipsAtTop ? "Hips" : "Figure";
            EXPECT_EQ(std::string(error.c_str()), "AvatarBuilder '" + root + "': " + c.problem);
            EXPECT_FALSE(avatar.IsValid());
        }
    }
}

// Paths, IDs and name IDs of a generic avatar, at the top of its hierarchy and below another transform.
TEST_F(AvatarBuilderTest, GenericAvatarNamesItsNodesByPathBelowTheTop)
{
    Transform& world = Node("World", nullptr);
    Transform& gate = Node("Gate", nullptr);
    Transform& a = Node("A", &gate, Vector3f(0.0f, 1.0f, 0.0f));
    Node("B", &a, Vector3f(0.0f, 0.0f, 2.0f));
    Node("C", &gate);

    for (const bool below : {false, true}) {
        SCOPED_TRACE(below ? "below World" : "at the top");
        if (below) {
            ASSERT_TRUE(gate.SetParent(&world, kParentKeepLocalPose));
        }
        const std::string prefix = below ? "Gate" : "";
        const std::vector<std::string> paths = {prefix, below ? "Gate/A" : "A", below ? "Gate/A/B" : "A/B",
                                                below ? "Gate/C" : "C"};
        Avatar& avatar = NewAvatar();
        ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, gate.GetGameObject(), HumanDescription(),
                                             AvatarBuildKind::kGeneric, kAvatarBuildNoOptions),
                  "");
        const AvatarConstant& constant = *avatar.GetConstant();
        const animation::Skeleton& skeleton = *constant.m_AvatarSkeleton;
        ASSERT_EQ(skeleton.m_Count, 4u);
        const int32_t parents[] = {-1, 0, 1, 0};
        const char* names[] = {below ? "Gate" : "", "A", "B", "C"};
        for (uint32_t node = 0; node < 4; ++node) {
            EXPECT_EQ(skeleton.m_ID[node], ComputeStringCRC32(paths[node].c_str())) << node;
            EXPECT_EQ(skeleton.m_Node[node].m_ParentId, parents[node]) << node;
            EXPECT_EQ(constant.m_SkeletonNameIDArray[node], ComputeStringCRC32(names[node])) << node;
            EXPECT_EQ(std::string(avatar.GetPathTable().entries.at(skeleton.m_ID[node]).c_str()), paths[node]);
        }
        EXPECT_EQ(skeleton.m_ID[0] == 0, !below);
        EXPECT_EQ(constant.m_SkeletonNameIDCount, 4u);
        EXPECT_EQ(constant.m_RootMotionBoneIndex, -1);
        // Without reference skeleton the avatar pose is the identity; the default pose is the scene's.
        ExpectNear4(constant.m_AvatarSkeletonPose->m_X[2].t, math::float4(0.0f), 0.0f);
        ExpectNear4(constant.m_DefaultPose->m_X[2].t, math::float4(0.0f, 0.0f, 2.0f, 0.0f), 0.0f);
        EXPECT_FALSE(avatar.IsHuman());
    }
}

TEST_F(AvatarBuilderTest, RootMotionNodeGetsAChainFromTheRoot)
{
    Transform& gate = Node("Gate", nullptr);
    Transform& a = Node("A", &gate);
    Node("Side", &gate);
    Node("B", &a);
    HumanDescription description;
    description.rootMotionTransformName = "B";
    // Entry 0 applies to the first node only: the one naming A there is ignored, the later one is taken.
    description.skeletonBones.push_back(SkeletonBone{"A", Vector3f(5.0f, 5.0f, 5.0f)});
    description.skeletonBones.push_back(SkeletonBone{"A", Vector3f(1.0f, 2.0f, 3.0f)});
    Avatar& avatar = NewAvatar();
    // Only the builder's options decide: the reference skeleton still applies to a generic build.
    ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, gate.GetGameObject(), description, AvatarBuildKind::kGeneric,
                                         kAvatarBuildNoOptions),
              "");
    const AvatarConstant& constant = *avatar.GetConstant();
    EXPECT_EQ(constant.m_RootMotionBoneIndex, 2);
    const animation::Skeleton& chain = *constant.m_RootMotionSkeleton;
    ASSERT_EQ(chain.m_Count, 3u);
    for (uint32_t node = 0; node < 3; ++node) {
        EXPECT_EQ(chain.m_Node[node].m_ParentId, int32_t(node) - 1);
        EXPECT_EQ(chain.m_ID[node], constant.m_AvatarSkeleton->m_ID[node]);
    }
    ExpectNear4(constant.m_RootMotionBoneX.t, math::float4(1.0f, 2.0f, 3.0f, 0.0f), 0.0f);
    // The chain keeps a pose of its own, as stored avatars need; what the avatar holds passes the load check.
    ASSERT_FALSE(constant.m_RootMotionSkeletonPose.IsNull());
    EXPECT_EQ(constant.m_RootMotionSkeletonPose->m_Count, 3u);
    ExpectNear4(constant.m_RootMotionSkeletonPose->m_X[1].t, math::float4(1.0f, 2.0f, 3.0f, 0.0f), 0.0f);
    EXPECT_TRUE(animation::ValidateAvatarConstant(constant));
    EXPECT_TRUE(avatar.HasRootMotion());

    description.rootMotionTransformName = "Nowhere";
    Avatar& other = NewAvatar();
    EXPECT_EQ(AvatarBuilder::BuildAvatar(other, gate.GetGameObject(), description, AvatarBuildKind::kGeneric,
                                         kAvatarBuildNoOptions),
              "AvatarBuilder 'Gate': Cannot find root motion transform 'Nowhere'");
    EXPECT_FALSE(other.IsValid());
}

// Without blob memory the build stops with the region's report and the avatar keeps what it had.
TEST_F(AvatarBuilderTest, RefusedMemoryLeavesTheAvatarAsItWas)
{
    SKIP_WHERE_ADDRESS_SPACE_CANNOT_BE_LIMITED();
    Transform& gate = Node("Gate", nullptr);
    Node("Bar", &gate);
    Avatar& avatar = NewAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, gate.GetGameObject(), HumanDescription(), AvatarBuildKind::kGeneric,
                                         kAvatarBuildNoOptions),
              "");
    const uint32_t size = avatar.GetAvatarSize();
    const int status = blobmemory::RunWithBlobMemoryRefused([&] {
        ReportCapture capture;
        HumanDescription description;
        description.rootMotionTransformName = "Bar";
        EXPECT_EQ(std::string(AvatarBuilder::BuildAvatar(avatar, gate.GetGameObject(), description,
                                                         AvatarBuildKind::kGeneric, kAvatarBuildNoOptions)
                                  .c_str()),
                  "AvatarBuilder 'Gate': out of memory");
        EXPECT_TRUE(capture.Contains("Could not allocate memory for animation data: out of memory"));
        EXPECT_TRUE(avatar.IsValid());
        EXPECT_EQ(avatar.GetAvatarSize(), size);
        EXPECT_EQ(avatar.GetConstant()->m_RootMotionBoneIndex, -1);
    });
    EXPECT_EQ(0, status);
}

// The built human's axes are those the T-pose fixture sets up by hand from the same pose.
TEST_F(AvatarBuilderTest, HumanoidFromTheTPoseMatchesTheHandBuiltHuman)
{
    HumanDescription description = BuildRig(RigOptions{false, false, false});
    description.armTwist = 0.3f;
    description.feetSpacing = 0.1f;
    description.hasTDoF = true;
    HumanBone& arm = *Mapping(description, "LeftUpperArm");
    arm.limit.useCustom = true;
    arm.limit.min = Vector3f(-30.0f, -20.0f, -10.0f);
    arm.limit.max = Vector3f(40.0f, 50.0f, 60.0f);
    HumanBone& other = *Mapping(description, "RightUpperArm");
    other.limit.min = Vector3f(-1.0f, -1.0f, -1.0f); // ignored: useCustom is false

    Avatar& avatar = NewAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, RigRoot(), description, AvatarBuildKind::kHuman,
                                         kAvatarBuildFilterBySkeleton),
              "");
    ASSERT_TRUE(avatar.IsHuman());
    EXPECT_TRUE(animation::ValidateAvatarConstant(*avatar.GetConstant()));
    const human::Human& built = *avatar.GetConstant()->m_Human;
    EXPECT_FALSE(built.m_HasLeftHand);
    for (int32_t phalange = 0; phalange < human::kHandPhalangeCount; ++phalange)
        EXPECT_EQ(avatar.GetHumanBoneSkeletonIndex(HumanTrait::kLeftFingerBoneBase + phalange), -1);
    EXPECT_TRUE(built.m_HasRightHand);
    EXPECT_FLOAT_EQ(built.m_ArmTwist, 0.3f);
    EXPECT_FLOAT_EQ(built.m_FeetSpacing, 0.1f);
    EXPECT_TRUE(built.m_HasTDoF);
    EXPECT_EQ(avatar.GetConstant()->m_RootMotionBoneIndex, -1);

    BlobBlockAllocator allocator;
    tpose_fixture::TPoseHuman reference(allocator);
    ASSERT_TRUE(reference.Built());
    const animation::Skeleton& skeleton = *built.m_Skeleton;
    EXPECT_EQ(skeleton.m_ID[0], 0u); // the Figure, at the top
    EXPECT_NEAR(built.m_Scale, reference.record->m_Scale, 1e-4f);
    const auto check = [&](const animation::Axes& actual, const animation::Axes& expected, const std::string& what) {
        SCOPED_TRACE(what);
        ExpectNear4(actual.m_PreQ, expected.m_PreQ, 1e-4f);
        ExpectNear4(actual.m_PostQ, expected.m_PostQ, 1e-4f);
        ExpectNear4(actual.m_Sgn, expected.m_Sgn, 0.0f);
        EXPECT_NEAR(actual.m_Length, expected.m_Length, 1e-4f);
        EXPECT_EQ(actual.m_Type, expected.m_Type);
    };
    const auto axesOf = [&](int32_t node) -> const animation::Axes& {
        return skeleton.m_AxesArray[size_t(skeleton.m_Node[size_t(node)].m_AxesId)];
    };
    for (int32_t bone = 0; bone < human::kBoneCount; ++bone) {
        const int32_t node = built.m_HumanBoneIndex[size_t(bone)];
        ASSERT_GE(node, 0) << bone;
        check(axesOf(node), reference.BoneAxes(bone), human::BoneName(bone));
        if (bone == human::kLeftUpperArm)
            continue;
        ExpectNear4(axesOf(node).m_Limit.m_Min, reference.BoneAxes(bone).m_Limit.m_Min, 1e-6f);
        ExpectNear4(axesOf(node).m_Limit.m_Max, reference.BoneAxes(bone).m_Limit.m_Max, 1e-6f);
    }
    for (int32_t phalange = 0; phalange < human::kHandPhalangeCount; ++phalange)
        check(axesOf(built.m_RightHand->m_HandBoneIndex[size_t(phalange)]),
              reference.NodeAxes(reference.PhalangeNode(false, phalange)),
              "right phalange " + std::to_string(phalange));

    const animation::Limit& custom = axesOf(built.m_HumanBoneIndex[human::kLeftUpperArm]).m_Limit;
    ExpectNear4(custom.m_Min,
                math::float4(-30.0f * kDegreesToRadians, -20.0f * kDegreesToRadians, -10.0f * kDegreesToRadians, 0.0f),
                0.0f);
    ExpectNear4(custom.m_Max,
                math::float4(40.0f * kDegreesToRadians, 50.0f * kDegreesToRadians, 60.0f * kDegreesToRadians, 0.0f),
                0.0f);
}

// One frame of a muscle pose bending every muscle of the body and both hands, at a root and an avatar transform
// away from the origin, lands every bone of the built humanoid where the hand-built T-pose avatar puts it.
TEST_F(AvatarBuilderTest, HumanoidFromTheTPoseEvaluatesAPoseAsTheHandBuiltAvatar)
{
    Avatar& avatar = NewAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, RigRoot(), BuildRig(), AvatarBuildKind::kHuman,
                                         kAvatarBuildFilterBySkeleton),
              "");
    ASSERT_TRUE(avatar.IsHuman());

    BlobBlockAllocator allocator;
    avatar_fixture::TPoseAvatar reference(allocator);
    ASSERT_NE(reference.avatar, nullptr);

    human::HumanPose pose;
    pose.m_RootX.t = math::float4(0.1f, 0.9f, -0.2f, 0.0f);
    pose.m_RootX.q = float4checks::AxisAngle(0.2f, 1.0f, 0.1f, 0.5f);
    // Values spread over both signs, so a wrong sign, limit or pre-rotation on any muscle axis shows.
    for (int32_t muscle = 0; muscle < human::kMuscleCount; ++muscle)
        pose.m_DoFArray[muscle] = 0.6f * std::sin(1.7f * float(muscle) + 0.4f);
    for (int32_t muscle = 0; muscle < human::kHandMuscleCount; ++muscle) {
        pose.m_LeftHandPose.m_DoFArray[muscle] = 0.7f * std::sin(2.3f * float(muscle) + 1.0f);
        pose.m_RightHandPose.m_DoFArray[muscle] = 0.7f * std::cos(1.9f * float(muscle) + 0.2f);
    }
    animation::xform avatarX;
    avatarX.t = math::float4(2.0f, 0.0f, -1.0f, 0.0f);
    avatarX.q = float4checks::AxisAngle(0.0f, 1.0f, 0.0f, -0.8f);

    const std::vector<animation::xform> expected =
        tpose_rig::EvaluatedHumanPose(*reference.avatar, pose, avatarX, allocator);
    const std::vector<animation::xform> actual =
        tpose_rig::EvaluatedHumanPose(*avatar.GetConstant(), pose, avatarX, allocator);
    ASSERT_EQ(actual.size(), size_t(human::kBoneCount + 2 * human::kHandPhalangeCount));
    ASSERT_EQ(actual.size(), expected.size());
    // The pose really moved the figure: the left hand is far from its T-pose place.
    const math::float4 tPoseLeftHand =
        animation::xformMulVec(avatarX, reference.human.Position(reference.human.Node(human::kLeftHand)));
    EXPECT_GT(math::length(expected[human::kLeftHand].t - tPoseLeftHand).x(), 0.1f);
    for (size_t entry = 0; entry < actual.size(); ++entry) {
        SCOPED_TRACE(entry < size_t(human::kBoneCount) ? std::string(human::BoneName(int32_t(entry)))
                                                       : "phalange " + std::to_string(entry - human::kBoneCount));
        ExpectNear4(actual[entry].t, expected[entry].t, 1e-4f);
        float4checks::ExpectSameRotation(actual[entry].q, expected[entry].q, 1e-4f);
        ExpectNear4(actual[entry].s, expected[entry].s, 1e-5f);
    }
}

// The retargeting queries and edits on a built human, a generic avatar and an empty one.
TEST_F(AvatarBuilderTest, RetargetingQueriesReadAndEditTheBonesAxes)
{
    HumanDescription description = BuildRig(RigOptions{false, false, false});
    Avatar& avatar = NewAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, RigRoot(), description, AvatarBuildKind::kHuman,
                                         kAvatarBuildFilterBySkeleton),
              "");
    const human::Human& built = *avatar.GetConstant()->m_Human;
    const animation::Skeleton& skeleton = *built.m_Skeleton;
    const auto axesOf = [&](int32_t bone) -> const animation::Axes& {
        const int32_t node = avatar.GetHumanBoneSkeletonIndex(bone);
        return skeleton.m_AxesArray[size_t(skeleton.m_Node[size_t(node)].m_AxesId)];
    };

    // Unmapped: the left fingers, and numbers outside 0-53.
    for (const int32_t bone : {HumanTrait::kLeftFingerBoneBase, 54, -1}) {
        const Vector3f sign = avatar.GetLimitSign(bone);
        EXPECT_EQ(sign, Vector3f(1.0f, 1.0f, 1.0f));
        const Quaternionf roll = avatar.GetZYRoll(bone, Vector3f(0.3f, 0.2f, 0.1f));
        EXPECT_EQ(roll, Quaternionf::Identity());
        EXPECT_EQ(avatar.GetAxisLength(bone), 0.0f);
        EXPECT_EQ(avatar.GetPreRotation(bone), Quaternionf::Identity());
    }
    const int32_t arm = human::kLeftUpperArm;
    const animation::Axes& axes = axesOf(arm);
    EXPECT_EQ(avatar.GetAxisLength(arm), axes.m_Length);
    EXPECT_EQ(avatar.GetLimitSign(arm), Vector3f(axes.m_Sgn.x(), axes.m_Sgn.y(), axes.m_Sgn.z()));
    const math::float4 pre = math::normalize(axes.m_PreQ);
    EXPECT_EQ(avatar.GetPreRotation(arm), Quaternionf(pre.x(), pre.y(), pre.z(), pre.w()));

    // The ZY roll is the twist-then-swing form (the engine's tangent is a polynomial, hence the tolerance) of the
    // signed half tangents of the unprojected values.
    const Vector3f uvw(0.4f, -0.3f, 0.6f);
    const math::float4 angles = human::UnprojectFromLimits(math::float4(uvw.x, uvw.y, uvw.z, 0.0f), axes.m_Limit);
    float t[3];
    for (int lane = 0; lane < 3; ++lane)
        t[lane] = std::tan(angles[lane] / 2.0f) * axes.m_Sgn[lane];
    const math::float4 expected = math::normalize(math::float4(t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0f));
    const Quaternionf roll = avatar.GetZYRoll(arm, uvw);
    ExpectNear4(math::float4(roll.x, roll.y, roll.z, roll.w), expected, 5e-4f);

    // ZYPostQ drops the twist of the local rotation under the parent and applies the post-rotation.
    const math::float4 parent = math::normalize(math::float4(0.1f, 0.2f, -0.1f, 1.0f));
    const math::float4 twisted = human::RotationFromMuscles(math::float4(0.5f, 0.3f, -0.2f, 0.0f), axes);
    const math::float4 untwisted = human::RotationFromMuscles(math::float4(0.0f, 0.3f, -0.2f, 0.0f), axes);
    const math::float4 world = math::QuatProduct(parent, twisted);
    const Quaternionf post = avatar.GetZYPostQ(arm, Quaternionf(parent.x(), parent.y(), parent.z(), parent.w()),
                                               Quaternionf(world.x(), world.y(), world.z(), world.w()));
    float4checks::ExpectSameRotation(
        math::float4(post.x, post.y, post.z, post.w),
        math::normalize(math::QuatProduct(math::QuatProduct(parent, untwisted), axes.m_PostQ)), 1e-3f);

    // Muscle 36 is the upper arm's z: only that lane changes.
    const math::float4 minBefore = axes.m_Limit.m_Min, maxBefore = axes.m_Limit.m_Max;
    avatar.SetMuscleMinMax(36, -30.0f, 45.0f);
    ExpectNear4(axes.m_Limit.m_Min, math::float4(minBefore.x(), minBefore.y(), -0.52359879f, minBefore.w()), 1e-7f);
    ExpectNear4(axes.m_Limit.m_Max, math::float4(maxBefore.x(), maxBefore.y(), 0.78539819f, maxBefore.w()), 1e-7f);
    avatar.SetMuscleMinMax(92, -1.0f, 1.0f); // no such muscle
    avatar.SetMuscleMinMax(52, -1.0f, 1.0f); // a left finger, unmapped
    ExpectNear4(axes.m_Limit.m_Min, math::float4(minBefore.x(), minBefore.y(), -0.52359879f, minBefore.w()), 1e-7f);

    avatar.SetParameter(0, 0.9f);
    avatar.SetParameter(6, 0.2f);
    avatar.SetParameter(7, 5.0f);
    avatar.SetParameter(-1, 5.0f);
    EXPECT_EQ(built.m_ArmTwist, 0.9f);
    EXPECT_EQ(built.m_FeetSpacing, 0.2f);
    EXPECT_EQ(built.m_ForeArmTwist, 0.5f);
    EXPECT_EQ(built.m_LegStretch, 0.05f);

    // A generic avatar and an empty one: nothing to edit, neutral answers.
    Transform& gate = Node("Gate", nullptr);
    Avatar& generic = NewAvatar();
    ASSERT_EQ(AvatarBuilder::BuildAvatar(generic, gate.GetGameObject(), HumanDescription(), AvatarBuildKind::kGeneric,
                                         kAvatarBuildNoOptions),
              "");
    const uint32_t size = generic.GetAvatarSize();
    for (Avatar* neutral : {&generic, &NewAvatar()}) {
        neutral->SetParameter(0, 1.0f);
        neutral->SetMuscleMinMax(36, -1.0f, 1.0f);
        EXPECT_EQ(neutral->GetLimitSign(arm), Vector3f(1.0f, 1.0f, 1.0f));
        EXPECT_EQ(neutral->GetZYPostQ(arm, Quaternionf::Identity(), Quaternionf(0.0f, 1.0f, 0.0f, 0.0f)),
                  Quaternionf::Identity());
    }
    EXPECT_EQ(generic.GetAvatarSize(), size);
    EXPECT_FALSE(generic.IsHuman());
}

} // namespace
} // namespace avatarbuildertests
