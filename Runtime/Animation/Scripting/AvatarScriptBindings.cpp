#include "Runtime/Animation/Scripting/AvatarScriptBindings.h"

#include "Runtime/Animation/Assets/Avatar.h"
#include "Runtime/Animation/Assets/AvatarBuilder.h"
#include "Runtime/Animation/Evaluation/Human/HumanTrait.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"

#include <cstdint>

namespace avatar_script_bindings {
namespace {
// The managed description, field for field (sequential layout; a managed bool is one byte).
struct ScriptHumanLimit
{
    Vector3f min;
    Vector3f max;
    Vector3f center;
    float axisLength;
    int32_t useDefaultValues;
};
struct ScriptHumanBone
{
    MonoString* boneName;
    MonoString* humanName;
    ScriptHumanLimit limit;
};
struct ScriptSkeletonBone
{
    MonoString* name;
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
    int32_t transformModified;
};
struct ScriptHumanDescription
{
    MonoArray* human;
    MonoArray* skeleton;
    float upperArmTwist;
    float lowerArmTwist;
    float upperLegTwist;
    float lowerLegTwist;
    float armStretch;
    float legStretch;
    float feetSpacing;
    uint8_t hasTranslationDoF;
};

HumanDescription ConvertDescription(const ScriptHumanDescription& script)
{
    HumanDescription description;
    size_t count = 0;
    if (const ScriptHumanBone* bones = TypedScriptingArrayElements<ScriptHumanBone>(script.human, count)) {
        description.humanBones.reserve(count);
        for (size_t index = 0; index < count; ++index) {
            const ScriptHumanBone& bone = bones[index];
            HumanBone converted;
            converted.transformName = ScriptingStringArg(bone.boneName).ToUTF8();
            converted.humanName = ScriptingStringArg(bone.humanName).ToUTF8();
            converted.limit.min = bone.limit.min;
            converted.limit.max = bone.limit.max;
            converted.limit.center = bone.limit.center;
            converted.limit.axisLength = bone.limit.axisLength;
            converted.limit.useCustom = bone.limit.useDefaultValues != 1;
            description.humanBones.push_back(std::move(converted));
        }
    }
    if (const ScriptSkeletonBone* bones = TypedScriptingArrayElements<ScriptSkeletonBone>(script.skeleton, count)) {
        description.skeletonBones.reserve(count);
        for (size_t index = 0; index < count; ++index) {
            const ScriptSkeletonBone& bone = bones[index];
            SkeletonBone converted;
            converted.name = ScriptingStringArg(bone.name).ToUTF8();
            converted.position = bone.position;
            converted.rotation = bone.rotation;
            converted.scale = bone.scale;
            converted.applyPose = bone.transformModified != 0;
            description.skeletonBones.push_back(std::move(converted));
        }
    }
    description.armTwist = script.upperArmTwist;
    description.foreArmTwist = script.lowerArmTwist;
    description.upperLegTwist = script.upperLegTwist;
    description.legTwist = script.lowerLegTwist;
    description.armStretch = script.armStretch;
    description.legStretch = script.legStretch;
    description.feetSpacing = script.feetSpacing;
    description.hasTDoF = script.hasTranslationDoF != 0;
    return description;
}

// The game object behind a script argument, or NullReferenceException "go is null".
GameObject& ScriptGameObject(MonoObject* go)
{
    Object* object = ScriptingObjectGetCachedPtr(go);
    if (!object || !IsDerivedFrom(*object, GameObject::kClassID))
        RaiseNullExceptionWithMessage("go is null");
    return *static_cast<GameObject*>(object);
}

// A new avatar with an instance ID; null when none can be made.
Avatar* NewAvatar()
{
    Object* object = ProduceInstance<Avatar>(kMemBaseObject, ObjectCreationMode::Default);
    if (!object)
        return nullptr;
    if (!Object::IssueInstanceID(object)) {
        DestroyUnregisteredObject(object);
        return nullptr;
    }
    object->Reset();
    return static_cast<Avatar*>(object);
}

// A failed build is logged, not raised: the avatar comes back without constant.
MonoObject* BuildAndWrap(GameObject& gameObject, const HumanDescription& description, AvatarBuildKind kind,
                         uint32_t options)
{
    Avatar* avatar = NewAvatar();
    if (!avatar)
        return nullptr;
    const EngineString error = AvatarBuilder::BuildAvatar(*avatar, gameObject, description, kind, options);
    if (!error.empty())
        ReportMessage(error.c_str(), 0, __FILE__, __LINE__, kReportError, gameObject.GetInstanceID());
    avatar->AwakeAfterLoad(kAwakeCreatedByCode);
    return ScriptingWrapperFor(avatar);
}

MonoObject* AvatarBuilder_BuildGenericAvatar(MonoObject* go, MonoString* rootMotionTransformName)
{
    GameObject& gameObject = ScriptGameObject(go);
    HumanDescription description;
    description.rootMotionTransformName = ScriptingStringArg(rootMotionTransformName).ToUTF8();
    return BuildAndWrap(gameObject, description, AvatarBuildKind::kGeneric, kAvatarBuildNoOptions);
}

MonoObject* AvatarBuilder_INTERNAL_CALL_BuildHumanAvatarMono(MonoObject* go, const ScriptHumanDescription* script)
{
    // The humanoid entry needs its root as much as the generic one does.
    GameObject& gameObject = ScriptGameObject(go);
    const HumanDescription description = script ? ConvertDescription(*script) : HumanDescription();
    return BuildAndWrap(gameObject, description, AvatarBuildKind::kHuman, kAvatarBuildFilterBySkeleton);
}

MonoArray* NewStringArray(const EngineStringList& names)
{
    MonoEntryPoints& mono = Mono();
    MonoArray* array = mono.mono_array_new(mono.mono_domain_get(), mono.mono_get_string_class(), names.size());
    if (!array)
        return nullptr;
    for (size_t index = 0; index < names.size(); ++index)
        mono.mono_gc_wbarrier_generic_store(
            mono.mono_array_addr_with_size(array, sizeof(MonoObject*), index),
            reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8(names[index].c_str())));
    return array;
}

int32_t HumanTrait_get_MuscleCount()
{
    return HumanTrait::kMuscleCount;
}

MonoArray* HumanTrait_get_MuscleName()
{
    return NewStringArray(GetMuscleNameList());
}

int32_t HumanTrait_get_BoneCount()
{
    return HumanTrait::kBoneCount;
}

MonoArray* HumanTrait_get_BoneName()
{
    return NewStringArray(GetBoneNameList());
}

int32_t HumanTrait_MuscleFromBone(int32_t bone, int32_t dof)
{
    return HumanTrait::MuscleFromBone(bone, dof);
}

int32_t HumanTrait_BoneFromMuscle(int32_t muscle)
{
    return HumanTrait::BoneFromMuscle(muscle);
}

int32_t HumanTrait_RequiredBone(int32_t bone)
{
    return ScriptingBool(HumanTrait::RequiredBone(bone));
}

int32_t HumanTrait_get_RequiredBoneCount()
{
    return HumanTrait::RequiredBoneCount();
}

int32_t HumanTrait_HasCollider(MonoObject* avatar, int32_t bone)
{
    return ScriptingBool(ScriptingThis<Avatar>(avatar).HasCollider(bone));
}

float HumanTrait_GetMuscleDefaultMin(int32_t muscle)
{
    return HumanTrait::GetMuscleDefaultMin(muscle);
}

float HumanTrait_GetMuscleDefaultMax(int32_t muscle)
{
    return HumanTrait::GetMuscleDefaultMax(muscle);
}

int32_t HumanTrait_GetParentBone(int32_t bone)
{
    return HumanTrait::GetParentBone(bone);
}

int32_t Avatar_get_isValid(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<Avatar>(self).IsValid());
}

int32_t Avatar_get_isHuman(MonoObject* self)
{
    const Avatar& avatar = ScriptingThis<Avatar>(self);
    return ScriptingBool(avatar.IsValid() && avatar.IsHuman());
}

void Avatar_SetMuscleMinMax(MonoObject* self, int32_t muscle, float min, float max)
{
    ScriptingThis<Avatar>(self).SetMuscleMinMax(muscle, min, max);
}

void Avatar_SetParameter(MonoObject* self, int32_t index, float value)
{
    ScriptingThis<Avatar>(self).SetParameter(index, value);
}

float Avatar_GetAxisLength(MonoObject* self, int32_t bone)
{
    return ScriptingThis<Avatar>(self).GetAxisLength(bone);
}

void Avatar_INTERNAL_CALL_GetPreRotation(MonoObject* self, int32_t bone, Quaternionf* result)
{
    *result = ScriptingThis<Avatar>(self).GetPreRotation(bone);
}

void Avatar_INTERNAL_CALL_GetPostRotation(MonoObject* self, int32_t bone, Quaternionf* result)
{
    *result = ScriptingThis<Avatar>(self).GetPostRotation(bone);
}

void Avatar_INTERNAL_CALL_GetZYPostQ(MonoObject* self, int32_t bone, const Quaternionf* parentQ, const Quaternionf* q,
                                     Quaternionf* result)
{
    *result = ScriptingThis<Avatar>(self).GetZYPostQ(bone, *parentQ, *q);
}

void Avatar_INTERNAL_CALL_GetZYRoll(MonoObject* self, int32_t bone, const Vector3f* uvw, Quaternionf* result)
{
    *result = ScriptingThis<Avatar>(self).GetZYRoll(bone, *uvw);
}

void Avatar_INTERNAL_CALL_GetLimitSign(MonoObject* self, int32_t bone, Vector3f* result)
{
    *result = ScriptingThis<Avatar>(self).GetLimitSign(bone);
}

const char* const kAvatarBuilderScriptNames[] = {
    "OrbelEngine.AvatarBuilder::BuildGenericAvatar",
    "OrbelEngine.AvatarBuilder::INTERNAL_CALL_BuildHumanAvatarMono",
    nullptr,
};
const void* const kAvatarBuilderScriptFunctions[] = {
    InternalCallEntry(&AvatarBuilder_BuildGenericAvatar),
    InternalCallEntry(&AvatarBuilder_INTERNAL_CALL_BuildHumanAvatarMono),
};

const char* const kAvatarScriptNames[] = {
    "OrbelEngine.HumanTrait::get_MuscleCount",
    "OrbelEngine.HumanTrait::get_MuscleName",
    "OrbelEngine.HumanTrait::get_BoneCount",
    "OrbelEngine.HumanTrait::get_BoneName",
    "OrbelEngine.HumanTrait::MuscleFromBone",
    "OrbelEngine.HumanTrait::BoneFromMuscle",
    "OrbelEngine.HumanTrait::RequiredBone",
    "OrbelEngine.HumanTrait::get_RequiredBoneCount",
    "OrbelEngine.HumanTrait::HasCollider",
    "OrbelEngine.HumanTrait::GetMuscleDefaultMin",
    "OrbelEngine.HumanTrait::GetMuscleDefaultMax",
    "OrbelEngine.HumanTrait::GetParentBone",
    "OrbelEngine.Avatar::get_isValid",
    "OrbelEngine.Avatar::get_isHuman",
    "OrbelEngine.Avatar::SetMuscleMinMax",
    "OrbelEngine.Avatar::SetParameter",
    "OrbelEngine.Avatar::GetAxisLength",
    "OrbelEngine.Avatar::INTERNAL_CALL_GetPreRotation",
    "OrbelEngine.Avatar::INTERNAL_CALL_GetPostRotation",
    "OrbelEngine.Avatar::INTERNAL_CALL_GetZYPostQ",
    "OrbelEngine.Avatar::INTERNAL_CALL_GetZYRoll",
    "OrbelEngine.Avatar::INTERNAL_CALL_GetLimitSign",
    nullptr,
};
const void* const kAvatarScriptFunctions[] = {
    InternalCallEntry(&HumanTrait_get_MuscleCount),
    InternalCallEntry(&HumanTrait_get_MuscleName),
    InternalCallEntry(&HumanTrait_get_BoneCount),
    InternalCallEntry(&HumanTrait_get_BoneName),
    InternalCallEntry(&HumanTrait_MuscleFromBone),
    InternalCallEntry(&HumanTrait_BoneFromMuscle),
    InternalCallEntry(&HumanTrait_RequiredBone),
    InternalCallEntry(&HumanTrait_get_RequiredBoneCount),
    InternalCallEntry(&HumanTrait_HasCollider),
    InternalCallEntry(&HumanTrait_GetMuscleDefaultMin),
    InternalCallEntry(&HumanTrait_GetMuscleDefaultMax),
    InternalCallEntry(&HumanTrait_GetParentBone),
    InternalCallEntry(&Avatar_get_isValid),
    InternalCallEntry(&Avatar_get_isHuman),
    InternalCallEntry(&Avatar_SetMuscleMinMax),
    InternalCallEntry(&Avatar_SetParameter),
    InternalCallEntry(&Avatar_GetAxisLength),
    InternalCallEntry(&Avatar_INTERNAL_CALL_GetPreRotation),
    InternalCallEntry(&Avatar_INTERNAL_CALL_GetPostRotation),
    InternalCallEntry(&Avatar_INTERNAL_CALL_GetZYPostQ),
    InternalCallEntry(&Avatar_INTERNAL_CALL_GetZYRoll),
    InternalCallEntry(&Avatar_INTERNAL_CALL_GetLimitSign),
};
static_assert(sizeof(kAvatarBuilderScriptNames) / sizeof(kAvatarBuilderScriptNames[0]) ==
                  sizeof(kAvatarBuilderScriptFunctions) / sizeof(kAvatarBuilderScriptFunctions[0]) + 1,
              "one function per name");
static_assert(sizeof(kAvatarScriptNames) / sizeof(kAvatarScriptNames[0]) ==
                  sizeof(kAvatarScriptFunctions) / sizeof(kAvatarScriptFunctions[0]) + 1,
              "one function per name");
} // namespace
} // namespace avatar_script_bindings

void RegisterAvatarBuilderScriptBindings()
{
    RegisterInternalCallFamily(avatar_script_bindings::kAvatarBuilderScriptNames,
                               avatar_script_bindings::kAvatarBuilderScriptFunctions);
}

void RegisterAvatarScriptBindings()
{
    RegisterInternalCallFamily(avatar_script_bindings::kAvatarScriptNames,
                               avatar_script_bindings::kAvatarScriptFunctions);
}
