#pragma once

#include "Runtime/Animation/Evaluation/Human/HumanSetup.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"

#include <cmath>
#include <cstdint>
#include <vector>

// A synthetic human set up from a T-pose the way the avatar builder does it, for the set-up, retargeting and IK
// tests and the avatar work after them. The figure is about 1.8 m tall, y up, facing +z, its left side at -x, with
// all 24 body bones and both hands' 15 phalanges; options drop the neck, the chest, both shoulders, the eyes or the
// hands (their nodes are then absent from the skeleton, so FindNodeByID maps them to -1), or turn every node's
// global rotation (positions stay), the way imported rigs carry arbitrary bone frames.
//
// The build follows the avatar builder: an avatar skeleton (its nodes in another order, plus one node that is not
// part of the human) holds the set-up pose by node ID; CreateHuman and CreateHand; the bone mapping by ID;
// CopyPoseByID of the set-up pose into the human skeleton; HumanFoldMissingMasses; HumanSetupAxes;
// HumanSetupColliders; HandSetupAxes for each hand. The human skeleton has node 0 as its root at the origin and
// Hips below it; every other node has an axes record.
//
// Everything comes from the given allocator and the destructor gives all of it back, so a CountingBlobAllocator
// ends at 0 live blocks.
namespace tpose_fixture {

struct TPoseOptions
{
    bool neck = true;
    bool chest = true;
    bool shoulders = true; // both
    bool eyes = true;      // both
    bool hands = true;     // both hands' phalanges
    bool turnedNodes = false;
};

struct TPosePoint
{
    int32_t bone;
    float x, y, z; // global position in metres
};

// Body bones in depth-first order, parents first.
inline constexpr TPosePoint kTPoseBody[human::kBoneCount] = {
    {human::kHips, 0.0f, 0.95f, 0.0f},           {human::kSpine, 0.0f, 1.05f, 0.0f},
    {human::kChest, 0.0f, 1.22f, 0.0f},          {human::kNeck, 0.0f, 1.50f, 0.0f},
    {human::kHead, 0.0f, 1.60f, 0.01f},          {human::kLeftEye, -0.032f, 1.69f, 0.09f},
    {human::kRightEye, 0.032f, 1.69f, 0.09f},    {human::kJaw, 0.0f, 1.63f, 0.04f},
    {human::kLeftShoulder, -0.04f, 1.44f, 0.0f}, {human::kLeftUpperArm, -0.17f, 1.44f, 0.0f},
    {human::kLeftLowerArm, -0.46f, 1.44f, 0.0f}, {human::kLeftHand, -0.72f, 1.44f, 0.0f},
    {human::kRightShoulder, 0.04f, 1.44f, 0.0f}, {human::kRightUpperArm, 0.17f, 1.44f, 0.0f},
    {human::kRightLowerArm, 0.46f, 1.44f, 0.0f}, {human::kRightHand, 0.72f, 1.44f, 0.0f},
    {human::kLeftUpperLeg, -0.09f, 0.90f, 0.0f}, {human::kLeftLowerLeg, -0.09f, 0.49f, 0.01f},
    {human::kLeftFoot, -0.09f, 0.08f, 0.0f},     {human::kLeftToes, -0.09f, 0.02f, 0.13f},
    {human::kRightUpperLeg, 0.09f, 0.90f, 0.0f}, {human::kRightLowerLeg, 0.09f, 0.49f, 0.01f},
    {human::kRightFoot, 0.09f, 0.08f, 0.0f},     {human::kRightToes, 0.09f, 0.02f, 0.13f},
};

// Each left phalange's offset from its parent (the hand for a proximal one); the right hand mirrors x.
inline constexpr float kTPosePhalangeSteps[human::kHandPhalangeCount][3] = {
    {-0.025f, -0.01f, 0.03f}, {-0.03f, 0.0f, 0.02f}, {-0.025f, 0.0f, 0.015f}, // thumb
    {-0.09f, 0.0f, 0.03f},    {-0.04f, 0.0f, 0.0f},  {-0.025f, 0.0f, 0.0f},   // index
    {-0.095f, 0.0f, 0.01f},   {-0.045f, 0.0f, 0.0f}, {-0.028f, 0.0f, 0.0f},   // middle
    {-0.09f, 0.0f, -0.01f},   {-0.04f, 0.0f, 0.0f},  {-0.026f, 0.0f, 0.0f},   // ring
    {-0.08f, 0.0f, -0.03f},   {-0.03f, 0.0f, 0.0f},  {-0.022f, 0.0f, 0.0f},   // little
};

constexpr uint32_t kTPoseRootID = 1;
constexpr uint32_t kTPoseStrayID = 7; // the avatar node outside the human

inline uint32_t TPoseBoneID(int32_t bone)
{
    return 100u + static_cast<uint32_t>(bone);
}

inline uint32_t TPosePhalangeID(bool isLeft, int32_t phalange)
{
    return (isLeft ? 200u : 300u) + static_cast<uint32_t>(phalange);
}

inline bool TPoseHasBone(const TPoseOptions& options, int32_t bone)
{
    switch (bone) {
    case human::kNeck:
        return options.neck;
    case human::kChest:
        return options.chest;
    case human::kLeftShoulder:
    case human::kRightShoulder:
        return options.shoulders;
    case human::kLeftEye:
    case human::kRightEye:
        return options.eyes;
    default:
        return true;
    }
}

class TPoseHuman
{
public:
    explicit TPoseHuman(BlobAllocator& allocator, const TPoseOptions& options = {})
        : m_Allocator(allocator), m_Options(options)
    {
        Build();
    }
    ~TPoseHuman()
    {
        human::FreeHuman(record, m_Allocator);
        human::FreeHand(leftHand, m_Allocator);
        human::FreeHand(rightHand, m_Allocator);
        animation::FreeSkeletonPose(setupPose, m_Allocator);
        animation::FreeSkeletonPose(defaultPose, m_Allocator);
        animation::FreeSkeleton(skeleton, m_Allocator);
    }
    TPoseHuman(const TPoseHuman&) = delete;
    TPoseHuman& operator=(const TPoseHuman&) = delete;

    // Whether every allocation succeeded and the set-up ran.
    bool Built() const { return m_Built; }
    const TPoseOptions& Options() const { return m_Options; }

    int32_t Node(int32_t bone) const { return record->m_HumanBoneIndex[size_t(bone)]; }
    int32_t PhalangeNode(bool isLeft, int32_t phalange) const
    {
        return (isLeft ? leftHand : rightHand)->m_HandBoneIndex[size_t(phalange)];
    }
    const animation::Axes& NodeAxes(int32_t node) const
    {
        return skeleton->m_AxesArray[size_t(skeleton->m_Node[size_t(node)].m_AxesId)];
    }
    const animation::Axes& BoneAxes(int32_t bone) const { return NodeAxes(Node(bone)); }
    math::float4 Position(int32_t node) const { return setupPose->m_X[size_t(node)].t; }

    human::Human* record = nullptr;
    animation::Skeleton* skeleton = nullptr;
    animation::SkeletonPose* defaultPose = nullptr; // local; the human's m_SkeletonPose
    animation::SkeletonPose* setupPose = nullptr;   // global
    human::Hand* leftHand = nullptr;
    human::Hand* rightHand = nullptr;

private:
    struct Entry
    {
        uint32_t id;
        int32_t parent; // entry index
        math::float4 position;
    };

    // The entries of the present nodes, parents first: root, body, left then right phalanges.
    std::vector<Entry> Entries() const
    {
        std::vector<Entry> entries;
        entries.push_back({kTPoseRootID, -1, math::float4(0.0f)});
        int32_t entryOfBone[human::kBoneCount];
        for (int32_t& entry : entryOfBone)
            entry = -1;
        for (const TPosePoint& point : kTPoseBody) {
            if (!TPoseHasBone(m_Options, point.bone))
                continue;
            int32_t parentBone = human::kBoneTable[point.bone].parent;
            while (parentBone >= 0 && !TPoseHasBone(m_Options, parentBone))
                parentBone = human::kBoneTable[parentBone].parent;
            const int32_t parent = parentBone >= 0 ? entryOfBone[parentBone] : 0;
            entryOfBone[point.bone] = static_cast<int32_t>(entries.size());
            entries.push_back({TPoseBoneID(point.bone), parent, math::float4(point.x, point.y, point.z, 0.0f)});
        }
        if (!m_Options.hands)
            return entries;
        for (const bool isLeft : {true, false}) {
            const float side = isLeft ? 1.0f : -1.0f;
            const int32_t handEntry = entryOfBone[isLeft ? human::kLeftHand : human::kRightHand];
            for (int32_t phalange = 0; phalange < human::kHandPhalangeCount; ++phalange) {
                const bool proximal = phalange % human::kPhalangesPerFinger == 0;
                const int32_t parent = proximal ? handEntry : static_cast<int32_t>(entries.size()) - 1;
                const float* step = kTPosePhalangeSteps[phalange];
                const math::float4 offset(side * step[0], step[1], step[2], 0.0f);
                entries.push_back(
                    {TPosePhalangeID(isLeft, phalange), parent, entries[size_t(parent)].position + offset});
            }
        }
        return entries;
    }

    // A rotation that differs from node to node, for rigs whose bone frames are not the avatar's.
    static math::float4 TurnOf(uint32_t node)
    {
        const float angle = 0.3f + 0.17f * static_cast<float>(node);
        const math::float4 axis = math::normalize(math::float4(std::sin(1.3f * static_cast<float>(node)), 1.0f,
                                                               std::cos(0.7f * static_cast<float>(node)), 0.0f));
        const float s = std::sin(angle / 2.0f);
        return math::float4(axis.x() * s, axis.y() * s, axis.z() * s, std::cos(angle / 2.0f));
    }

    void Build()
    {
        using namespace animation;
        const std::vector<Entry> entries = Entries();
        const uint32_t count = static_cast<uint32_t>(entries.size());

        // The avatar: the same nodes in reverse order after a stray node; its pose holds the set-up globals.
        Skeleton* avatar = NewSkeleton(count + 1, 0, m_Allocator);
        SkeletonPose* avatarPose = avatar ? NewSkeletonPose(*avatar, m_Allocator) : nullptr;
        skeleton = NewSkeleton(count, count - 1, m_Allocator);
        if (!avatar || !avatarPose || !skeleton) {
            FreeSkeletonPose(avatarPose, m_Allocator);
            FreeSkeleton(avatar, m_Allocator);
            return;
        }
        avatar->m_ID[0] = kTPoseStrayID;
        avatarPose->m_X[0].t = math::float4(0.0f, 3.0f, 0.0f, 0.0f);
        for (uint32_t node = 0; node < count; ++node) {
            const uint32_t avatarNode = count - node;
            avatar->m_ID[avatarNode] = entries[node].id;
            avatarPose->m_X[avatarNode].t = entries[node].position;
            if (m_Options.turnedNodes)
                avatarPose->m_X[avatarNode].q = TurnOf(node);
            skeleton->m_Node[node].m_ParentId = entries[node].parent;
            skeleton->m_Node[node].m_AxesId = static_cast<int32_t>(node) - 1; // the root has none
            skeleton->m_ID[node] = entries[node].id;
        }
        defaultPose = NewSkeletonPose(*skeleton, m_Allocator);
        setupPose = NewSkeletonPose(*skeleton, m_Allocator);
        uint32_t bodyCount = 0;
        for (int32_t bone = 0; bone < human::kBoneCount; ++bone)
            bodyCount += TPoseHasBone(m_Options, bone) ? 1u : 0u;
        record =
            defaultPose && setupPose ? human::CreateHuman(skeleton, defaultPose, 0, bodyCount, m_Allocator) : nullptr;
        leftHand = human::CreateHand(m_Allocator);
        rightHand = human::CreateHand(m_Allocator);
        if (!record || !leftHand || !rightHand) {
            FreeSkeletonPose(avatarPose, m_Allocator);
            FreeSkeleton(avatar, m_Allocator);
            return;
        }
        record->m_LeftHand.Set(leftHand);
        record->m_RightHand.Set(rightHand);

        for (int32_t bone = 0; bone < human::kBoneCount; ++bone)
            record->m_HumanBoneIndex[size_t(bone)] = human::FindNodeByID(*skeleton, TPoseBoneID(bone));
        for (int32_t phalange = 0; phalange < human::kHandPhalangeCount; ++phalange) {
            leftHand->m_HandBoneIndex[size_t(phalange)] =
                human::FindNodeByID(*skeleton, TPosePhalangeID(true, phalange));
            rightHand->m_HandBoneIndex[size_t(phalange)] =
                human::FindNodeByID(*skeleton, TPosePhalangeID(false, phalange));
        }
        record->m_HasLeftHand = m_Options.hands;
        record->m_HasRightHand = m_Options.hands;
        human::CopyPoseByID(*avatar, *avatarPose, *skeleton, *setupPose);
        FreeSkeletonPose(avatarPose, m_Allocator);
        FreeSkeleton(avatar, m_Allocator);

        human::HumanFoldMissingMasses(*record);
        human::HumanSetupAxes(*record, *setupPose);
        human::HumanSetupColliders(*record, *setupPose);
        human::HandSetupAxes(*leftHand, *setupPose, *skeleton, true);
        human::HandSetupAxes(*rightHand, *setupPose, *skeleton, false);
        m_Built = true;
    }

    BlobAllocator& m_Allocator;
    TPoseOptions m_Options;
    bool m_Built = false;
};

} // namespace tpose_fixture
