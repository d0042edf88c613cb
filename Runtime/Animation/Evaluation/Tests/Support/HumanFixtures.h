#pragma once

#include "Runtime/Animation/Evaluation/Human/Human.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"

#include <cmath>
#include <cstdint>

// A small human built in memory for the muscle-space and humanoid-clip tests: a hand-made T-pose skeleton (y up,
// facing +z, the left side at -x) with all 24 body bones mapped and, when asked, both hands' 15 phalanges. Nodes
// are in depth-first order (hips, spine to head, eyes and jaw, arms, legs, then the phalanges), so a bone's node
// index differs from its bone number and tests catch one used for the other. The reference pose is the T-pose,
// local to each parent.
//
// Each mapped node has an axes record from the default row of its bone (or phalange): identity pre- and
// post-rotations, the row's signs (the right hand's phalanges mirrored as the set-up does: -x, y, -z), its limits
// in radians and its type, and the length to the next bone of its chain in the T-pose. These axes are a stand-in:
// the retargeting work replaces them with ones set up from the T-pose.
namespace human_fixture {

struct FixtureNode
{
    int32_t bone;   // body bone, or -1 for a phalange
    int32_t parent; // node index
    float x, y, z;  // translation from the parent
    float length;   // axes length
};

// Depth-first, parents first. Lengths are the distance to the next bone of the chain (end bones: a short guess).
inline constexpr FixtureNode kBodyNodes[human::kBoneCount] = {
    {human::kHips, -1, 0.0f, 1.0f, 0.0f, 0.1f},
    {human::kSpine, 0, 0.0f, 0.1f, 0.0f, 0.2f},
    {human::kChest, 1, 0.0f, 0.2f, 0.0f, 0.25f},
    {human::kNeck, 2, 0.0f, 0.25f, 0.0f, 0.1f},
    {human::kHead, 3, 0.0f, 0.1f, 0.0f, 0.2f},
    {human::kLeftEye, 4, -0.03f, 0.07f, 0.08f, 0.1f},
    {human::kRightEye, 4, 0.03f, 0.07f, 0.08f, 0.1f},
    {human::kJaw, 4, 0.0f, 0.01f, 0.03f, 0.1f},
    {human::kLeftShoulder, 2, -0.05f, 0.2f, 0.0f, 0.12f},
    {human::kLeftUpperArm, 8, -0.12f, 0.0f, 0.0f, 0.28f},
    {human::kLeftLowerArm, 9, -0.28f, 0.0f, 0.0f, 0.25f},
    {human::kLeftHand, 10, -0.25f, 0.0f, 0.0f, 0.08f},
    {human::kRightShoulder, 2, 0.05f, 0.2f, 0.0f, 0.12f},
    {human::kRightUpperArm, 12, 0.12f, 0.0f, 0.0f, 0.28f},
    {human::kRightLowerArm, 13, 0.28f, 0.0f, 0.0f, 0.25f},
    {human::kRightHand, 14, 0.25f, 0.0f, 0.0f, 0.08f},
    {human::kLeftUpperLeg, 0, -0.1f, -0.05f, 0.0f, 0.45f},
    {human::kLeftLowerLeg, 16, 0.0f, -0.45f, 0.0f, 0.42f},
    {human::kLeftFoot, 17, 0.0f, -0.42f, 0.0f, 0.08f},
    {human::kLeftToes, 18, 0.0f, -0.05f, 0.12f, 0.03f},
    {human::kRightUpperLeg, 0, 0.1f, -0.05f, 0.0f, 0.45f},
    {human::kRightLowerLeg, 20, 0.0f, -0.45f, 0.0f, 0.42f},
    {human::kRightFoot, 21, 0.0f, -0.42f, 0.0f, 0.08f},
    {human::kRightToes, 22, 0.0f, -0.05f, 0.12f, 0.03f},
};

inline int32_t FixtureNodeOfBone(int32_t bone)
{
    for (int32_t node = 0; node < human::kBoneCount; ++node)
        if (kBodyNodes[node].bone == bone)
            return node;
    return -1;
}

inline animation::Axes FixtureAxes(const human::AxesDefault& row, bool mirrored, float length)
{
    constexpr float kRadiansPerDegree = 0.017453292f;
    animation::Axes axes;
    const float mirror = mirrored ? -1.0f : 1.0f;
    axes.m_Sgn = math::float4(mirror * row.sgn[0], row.sgn[1], mirror * row.sgn[2], mirror);
    axes.m_Limit.m_Min = math::float4(row.min[0], row.min[1], row.min[2], 0.0f) * math::float4(kRadiansPerDegree);
    axes.m_Limit.m_Max = math::float4(row.max[0], row.max[1], row.max[2], 0.0f) * math::float4(kRadiansPerDegree);
    axes.m_Length = length;
    axes.m_Type = static_cast<uint32_t>(row.type);
    return axes;
}

struct FixtureBuilder
{
    animation::Skeleton& skeleton;
    animation::SkeletonPose& pose;
    uint32_t node = 0;

    void Add(int32_t parent, float x, float y, float z, const animation::Axes& axes)
    {
        skeleton.m_Node[node].m_ParentId = parent;
        skeleton.m_Node[node].m_AxesId = static_cast<int32_t>(node);
        skeleton.m_ID[node] = 1000 + node;
        skeleton.m_AxesArray[node] = axes;
        pose.m_X[node].t = math::float4(x, y, z, 0.0f);
        ++node;
    }

    // Five fingers fanned out past the hand, three phalanges each, 3, 2.5 and 2 cm long.
    void AddHand(int32_t handNode, float side, human::Hand& hand)
    {
        const bool mirrored = side > 0.0f; // the right hand
        for (int32_t finger = 0; finger < human::kFingerCount; ++finger) {
            int32_t parent = handNode;
            for (int32_t phalange = 0; phalange < human::kPhalangesPerFinger; ++phalange) {
                const int32_t index = finger * human::kPhalangesPerFinger + phalange;
                const float length = 0.03f - 0.005f * static_cast<float>(phalange);
                const float reach = phalange == 0 ? 0.08f : length + 0.005f;
                const float spread = phalange == 0 ? 0.02f * static_cast<float>(finger - 2) : 0.0f;
                hand.m_HandBoneIndex[size_t(index)] = static_cast<int32_t>(node);
                Add(parent, side * reach, 0.0f, spread,
                    FixtureAxes(human::PhalangeAxesDefault(index), mirrored, length));
                parent = static_cast<int32_t>(node) - 1;
            }
        }
    }
};

// The fixture human, from the allocator (freed with it). withHands maps both hands and sets their flags.
inline human::Human* MakeFixtureHuman(BlobAllocator& allocator, bool withHands)
{
    using namespace animation;
    human::Human* result = NewBlobElements<human::Human>(allocator, 1);
    const uint32_t count = human::kBoneCount + (withHands ? 2 * human::kHandPhalangeCount : 0);
    Skeleton* skeleton = NewBlobElements<Skeleton>(allocator, 1);
    skeleton->m_Count = count;
    skeleton->m_Node.Set(NewBlobElements<Node>(allocator, count));
    skeleton->m_ID.Set(NewBlobElements<uint32_t>(allocator, count));
    skeleton->m_AxesCount = count;
    skeleton->m_AxesArray.Set(NewBlobElements<Axes>(allocator, count));
    SkeletonPose* pose = NewBlobElements<SkeletonPose>(allocator, 1);
    pose->m_Count = count;
    pose->m_X.Set(NewBlobElements<xform>(allocator, count));

    FixtureBuilder builder{*skeleton, *pose};
    for (const FixtureNode& body : kBodyNodes) {
        result->m_HumanBoneIndex[size_t(body.bone)] = static_cast<int32_t>(builder.node);
        builder.Add(body.parent, body.x, body.y, body.z,
                    FixtureAxes(human::BoneAxesDefault(body.bone), false, body.length));
    }
    result->m_LeftHand.Set(NewBlobElements<human::Hand>(allocator, 1));
    result->m_RightHand.Set(NewBlobElements<human::Hand>(allocator, 1));
    if (withHands) {
        builder.AddHand(FixtureNodeOfBone(human::kLeftHand), -1.0f, *result->m_LeftHand);
        builder.AddHand(FixtureNodeOfBone(human::kRightHand), 1.0f, *result->m_RightHand);
        result->m_HasLeftHand = true;
        result->m_HasRightHand = true;
    }
    result->m_Skeleton.Set(skeleton);
    result->m_SkeletonPose.Set(pose);
    result->m_RootX.t = math::float4(0.0f, 1.0f, 0.0f, 0.0f);
    return result;
}

} // namespace human_fixture
