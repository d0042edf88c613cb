#pragma once
// The T-pose figure as live transforms an avatar can be built from, and the pose the avatar steps alone give a
// built human, for tests that check what a human avatar writes into a hierarchy.
#include "Runtime/Animation/Assets/AvatarBuilder.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/Human/HumanTrait.h"
#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"
#include "Runtime/Animation/Evaluation/Tests/Support/AvatarStepsRig.h"
#include "Runtime/Animation/Evaluation/Tests/Support/TPoseHuman.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tpose_rig {

struct RigOptions
{
    bool hipsAtTop = false;
    bool leftFingers = true;
    bool extraBelowSpine = false;       // "Extra" between Spine and Chest
    const char* topComponent = nullptr; // a component besides the Transform on "Figure"
};

class TPoseRig
{
public:
    Transform& Node(const std::string& name, Transform* parent, const Vector3f& local = Vector3f(0.0f, 0.0f, 0.0f),
                    const char* extra = nullptr)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name.c_str(), "Transform", extra, nullptr);
        Transform& transform = *gameObject->QueryTransform();
        if (parent) {
            EXPECT_TRUE(transform.SetParent(parent, kParentKeepLocalPose));
        }
        transform.SetLocalPosition(local);
        nodes[name] = &transform;
        return transform;
    }

    // Below "Figure" (at the top), each transform named after its human bone and mapped to it, with a reference
    // skeleton listing every transform at its local pose.
    HumanDescription Build(const RigOptions& options = {})
    {
        HumanDescription description;
        Transform* figure = options.hipsAtTop ? nullptr : &Node("Figure", nullptr, Vector3f(), options.topComponent);
        std::map<int32_t, Vector3f> globals;
        const auto add = [&](int32_t bone, Transform* parent, const Vector3f& global, const Vector3f& parentGlobal) {
            const EngineString name = HumanBoneName(bone);
            Transform& transform = Node(name.c_str(), parent, global - parentGlobal);
            description.humanBones.push_back(HumanBone{name, name, {}});
            globals[bone] = global;
            return &transform;
        };
        std::map<int32_t, Transform*> transforms;
        for (const tpose_fixture::TPosePoint& point : tpose_fixture::kTPoseBody) {
            const int32_t parentBone = human::kBoneTable[point.bone].parent;
            Transform* parent = parentBone >= 0 ? transforms[parentBone] : figure;
            Vector3f parentGlobal = parentBone >= 0 ? globals[parentBone] : Vector3f(0.0f, 0.0f, 0.0f);
            if (options.extraBelowSpine && point.bone == human::kChest) {
                parent = &Node("Extra", parent, Vector3f(0.0f, 0.05f, 0.0f));
                parentGlobal = parentGlobal + Vector3f(0.0f, 0.05f, 0.0f);
            }
            transforms[point.bone] = add(point.bone, parent, Vector3f(point.x, point.y, point.z), parentGlobal);
        }
        for (const bool isLeft : {true, false}) {
            if (isLeft && !options.leftFingers)
                continue;
            const int32_t hand = isLeft ? human::kLeftHand : human::kRightHand;
            const int32_t base = isLeft ? HumanTrait::kLeftFingerBoneBase : HumanTrait::kRightFingerBoneBase;
            for (int32_t phalange = 0; phalange < human::kHandPhalangeCount; ++phalange) {
                const int32_t parentBone = phalange % 3 == 0 ? hand : base + phalange - 1;
                const float* step = tpose_fixture::kTPosePhalangeSteps[phalange];
                const Vector3f offset((isLeft ? 1.0f : -1.0f) * step[0], step[1], step[2]);
                transforms[base + phalange] =
                    add(base + phalange, transforms[parentBone], globals[parentBone] + offset, globals[parentBone]);
            }
        }
        for (const auto& [name, transform] : nodes) {
            SkeletonBone bone;
            bone.name = name.c_str();
            bone.position = transform->GetLocalPosition();
            description.skeletonBones.push_back(bone);
        }
        // Entry 0 may only name the first collected transform.
        std::stable_partition(description.skeletonBones.begin(), description.skeletonBones.end(),
                              [&](const SkeletonBone& bone) { return bone.name == (figure ? "Figure" : "Hips"); });
        return description;
    }

    GameObject& Root(bool hipsAtTop = false) { return nodes[hipsAtTop ? "Hips" : "Figure"]->GetGameObject(); }

    std::map<std::string, Transform*> nodes;
};

// The global transform of every mapped human node after one frame retargets the given pose and writes the
// skeleton, indexed by body bone then by phalange (left hand, then right), each as the avatar node written for it.
inline std::vector<animation::xform> EvaluatedHumanPose(const animation::AvatarConstant& constant,
                                                        const human::HumanPose& pose, const animation::xform& avatarX,
                                                        BlobAllocator& allocator)
{
    using avatar_steps_rig::AvatarStep;
    avatar_steps_rig::AvatarRecords records(constant, true, allocator);
    EXPECT_TRUE(records.Made());
    if (!records.Made())
        return {};
    *records.workspace->m_HumanPose = pose;
    records.memory->m_AvatarX = avatarX;
    avatar_steps_rig::RunAvatarStep(AvatarStep::Retarget, constant, records, true);
    avatar_steps_rig::RunAvatarStep(AvatarStep::WriteSkeleton, constant, records, false);

    const animation::Skeleton& skeleton = *constant.m_AvatarSkeleton;
    animation::SkeletonPose* global = animation::NewSkeletonPose(skeleton, allocator);
    EXPECT_NE(global, nullptr);
    if (!global)
        return {};
    animation::PoseToGlobal(skeleton, *records.workspace->m_AvatarPose, *global);
    const human::Human& human = *constant.m_Human;
    std::vector<animation::xform> result;
    const auto add = [&](int32_t humanNode) {
        EXPECT_GE(humanNode, 0);
        const int32_t node = humanNode >= 0 ? constant.m_HumanSkeletonIndexArray[size_t(humanNode)] : -1;
        EXPECT_GE(node, 0) << humanNode;
        result.push_back(node >= 0 ? global->m_X[size_t(node)] : animation::xform());
    };
    for (int32_t bone = 0; bone < human::kBoneCount; ++bone)
        add(human.m_HumanBoneIndex[size_t(bone)]);
    for (const human::Hand* hand : {human.m_LeftHand.Get(), human.m_RightHand.Get()})
        for (int32_t phalange = 0; phalange < human::kHandPhalangeCount; ++phalange)
            add(hand->m_HandBoneIndex[size_t(phalange)]);
    animation::FreeSkeletonPose(global, allocator);
    return result;
}

} // namespace tpose_rig
