// Scripts build avatars from whatever hierarchy and description they hold: a hierarchy of up to 48 transforms
// (names from the human bone names and a few others, poses that may coincide), a mapping with custom limits and a
// reference skeleton (scales that may be 0, rotations that may not be unit) go through both builds with every
// option. A build either fails with a text and leaves the avatar as it was, or gives an avatar that passes the load
// check, whose axes hold no NaN, and whose every retargeting query and edit answers.
#include "FuzzGameObjects.h"
#include "FuzzSupport.h"

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Assets/AvatarBuilder.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/Human/HumanTrait.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
int64_t g_Sink = 0;

constexpr size_t kMaxNodes = 48;
constexpr size_t kMaxEntries = 80;
const char* const kOtherNames[] = {"", "A", "B", "Extra", "Figure", "Bar"};

EngineString TakeName(FuzzInput& input)
{
    const size_t others = sizeof(kOtherNames) / sizeof(kOtherNames[0]);
    const size_t index = input.TakeSize(HumanTrait::kBoneCount + others - 1);
    return index < others ? EngineString(kOtherNames[index]) : HumanBoneName(int32_t(index - others));
}

// A finite value in [-4, 4], 0 often.
float TakeFloat(FuzzInput& input)
{
    return (float(input.TakeSize(64)) - 32.0f) / 8.0f;
}

Vector3f TakeVector(FuzzInput& input)
{
    const float x = TakeFloat(input), y = TakeFloat(input);
    return Vector3f(x, y, TakeFloat(input));
}

bool Finite(const math::float4& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()) && std::isfinite(v.w());
}

void CheckBuilt(Avatar& avatar)
{
    const animation::AvatarConstant* constant = avatar.GetConstant();
    if (!constant || !animation::ValidateAvatarConstant(*constant))
        __builtin_trap();
    if (avatar.IsHuman()) {
        const animation::Skeleton& skeleton = *constant->m_Human->m_Skeleton;
        for (uint32_t axes = 0; axes < skeleton.m_AxesCount; ++axes) {
            const animation::Axes& record = skeleton.m_AxesArray[axes];
            if (!Finite(record.m_PreQ) || !Finite(record.m_PostQ) || !Finite(record.m_Limit.m_Min) ||
                !Finite(record.m_Limit.m_Max) || !std::isfinite(record.m_Length))
                __builtin_trap();
        }
    }
    for (int32_t bone = -1; bone <= HumanTrait::kBoneCount; ++bone) {
        g_Sink += std::bit_cast<uint32_t>(avatar.GetAxisLength(bone));
        g_Sink += std::bit_cast<uint32_t>(avatar.GetPreRotation(bone).w);
        g_Sink += std::bit_cast<uint32_t>(avatar.GetPostRotation(bone).x);
        g_Sink += std::bit_cast<uint32_t>(avatar.GetLimitSign(bone).y);
        g_Sink += std::bit_cast<uint32_t>(avatar.GetZYRoll(bone, Vector3f(0.5f, -0.25f, 1.0f)).z);
        g_Sink += std::bit_cast<uint32_t>(
            avatar.GetZYPostQ(bone, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)).w);
    }
    for (int32_t muscle = -1; muscle <= HumanTrait::kMuscleCount; ++muscle)
        avatar.SetMuscleMinMax(muscle, -10.0f, 20.0f);
    for (int32_t index = -1; index <= 7; ++index)
        avatar.SetParameter(index, 0.25f);
    if (!animation::ValidateAvatarConstant(*avatar.GetConstant()))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(&RegisterAnimationClasses);
    FuzzInput input(data, size);

    std::vector<GameObject*> nodes;
    const size_t nodeCount = 1 + input.TakeSize(kMaxNodes - 1);
    for (size_t index = 0; index < nodeCount; ++index) {
        // Parent among the earlier nodes, or none.
        const size_t parent = input.TakeSize(index);
        GameObject* node =
            MakeFuzzGameObject(TakeName(input).c_str(), parent < index ? nodes[parent]->QueryTransform() : nullptr);
        node->QueryTransform()->SetLocalPosition(TakeVector(input));
        nodes.push_back(node);
    }

    HumanDescription description;
    const size_t boneCount = input.TakeSize(kMaxEntries);
    for (size_t index = 0; index < boneCount; ++index) {
        HumanBone bone;
        bone.transformName = TakeName(input);
        bone.humanName = TakeName(input);
        bone.limit.useCustom = input.TakeFlag();
        bone.limit.min = TakeVector(input);
        bone.limit.max = TakeVector(input);
        description.humanBones.push_back(bone);
    }
    const size_t skeletonCount = input.TakeSize(kMaxEntries);
    for (size_t index = 0; index < skeletonCount; ++index) {
        SkeletonBone bone;
        bone.name = TakeName(input);
        bone.position = TakeVector(input);
        if (input.TakeFlag()) {
            const float x = TakeFloat(input), y = TakeFloat(input), z = TakeFloat(input);
            bone.rotation = Quaternionf(x, y, z, TakeFloat(input));
        }
        if (input.TakeFlag())
            bone.scale = TakeVector(input);
        description.skeletonBones.push_back(bone);
    }
    description.rootMotionTransformName = TakeName(input);
    description.armStretch = TakeFloat(input);
    description.feetSpacing = TakeFloat(input);

    GameObject& root = *nodes[input.TakeSize(nodeCount - 1)];
    const AvatarBuildKind kind = input.TakeFlag() ? AvatarBuildKind::kHuman : AvatarBuildKind::kGeneric;
    const uint32_t options = uint32_t(input.TakeSize(3));
    Avatar* avatar =
        static_cast<Avatar*>(ProduceObject(Avatar::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    const EngineString error = AvatarBuilder::BuildAvatar(*avatar, root, description, kind, options);
    if (error.empty())
        CheckBuilt(*avatar);
    else if (avatar->IsValid() || error.find("AvatarBuilder '") != 0)
        __builtin_trap();

    DeleteObject(avatar);
    std::vector<GameObject*> tops;
    for (GameObject* node : nodes)
        if (!node->QueryTransform()->GetParent())
            tops.push_back(node);
    for (GameObject* top : tops)
        DestroyObjectWithChecks(top);
    volatile int64_t keep = g_Sink;
    (void)keep;
    return 0;
}
