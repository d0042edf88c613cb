// An Animator comes from game data: read the bytes as a whole Animator in both byte orders, through its own layout
// stamped with every stored version, and through the older layout (with its physics flag) in both byte orders. Its
// stored fields then keep their meaning: the data it writes reads back to the same fields, and Reset keeps the
// two binding choices. A copy of it then binds over a small hierarchy, whatever its references and modes say.
#include "FuzzGameObjects.h"
#include "FuzzSupport.h"

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Tools/DataWriter/AnimatorDescription.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
struct StoredFields
{
    int avatar, controller;
    int32_t cullingMode, updateMode;
    bool applyRootMotion, linearVelocityBlending, hasTransformHierarchy, allowConstantClipSampling;

    bool operator==(const StoredFields&) const = default;
};

StoredFields FieldsOf(const Animator& animator)
{
    return StoredFields{animator.GetAvatarReference().GetInstanceID(),
                        animator.GetControllerReference().GetInstanceID(),
                        animator.GetCullingMode(),
                        animator.GetUpdateMode(),
                        animator.GetApplyRootMotion(),
                        animator.GetLinearVelocityBlending(),
                        animator.GetHasTransformHierarchy(),
                        animator.GetAllowConstantClipSamplingOptimization()};
}

// A root with one child, the Animator on the root: it binds, rebinds through its mode changes and goes with the
// hierarchy.
void BindOverHierarchy(const dynamic_array<uint8_t>& written)
{
    Animator* animator =
        static_cast<Animator*>(ProduceObject(Animator::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!animator || !ReadObjectFromBuffer(*animator, written))
        __builtin_trap();
    GameObject* root = MakeFuzzGameObject(nullptr, nullptr);
    MakeFuzzGameObject(nullptr, root->QueryTransform())->SetActive(true);
    root->AddComponentInternal(animator);
    root->SetActive(true);
    animator->AwakeAfterLoad(0);
    animator->EnsureInitialized();
    const int32_t culling = animator->GetCullingMode();
    animator->SetCullingMode(culling == kCullNothing ? kCullEverything : kCullNothing);
    animator->SetCullingMode(culling);
    animator->SetUpdateMode(animator->GetUpdateMode() == kUpdateNormal ? kUpdateAnimatePhysics : kUpdateNormal);
    animator->SetHasTransformHierarchy(!animator->GetHasTransformHierarchy());
    animator->Rebind();
    root->SetActive(false);
    root->SetActive(true);
    DestroyObjectWithChecks(root);
}

void ExerciseLoadedAnimator(Animator& animator)
{
    const StoredFields read = FieldsOf(animator);
    volatile int32_t keep = animator.GetTimeUpdateMode();
    (void)keep;
    Animator* copy =
        static_cast<Animator*>(ProduceObject(Animator::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!copy)
        return;
    for (uint32_t flags : {0u, uint32_t(kSwapByteOrder)}) {
        dynamic_array<uint8_t> written(kMemTempAlloc);
        if (!WriteObjectToBuffer(animator, written, flags))
            __builtin_trap();
        const bool readBack =
            flags ? ReadSwappedObjectFromBuffer(*copy, written) : ReadObjectFromBuffer(*copy, written);
        if (!readBack || !(FieldsOf(*copy) == read))
            __builtin_trap();
        if (!flags)
            BindOverHierarchy(written);
    }
    copy->Reset();
    const StoredFields reset = FieldsOf(*copy);
    if (reset.cullingMode != kCullNothing || reset.updateMode != kUpdateNormal || reset.applyRootMotion ||
        !reset.hasTransformHierarchy || reset.linearVelocityBlending != read.linearVelocityBlending ||
        reset.allowConstantClipSampling != read.allowConstantClipSampling)
        __builtin_trap();
    DeleteObject(copy);
}

void ReadThroughEveryLayout(Animator& animator, const dynamic_array<uint8_t>& buffer)
{
    ReadThroughEveryStoredVersion(animator, buffer, Animator::kLayoutVersion, &ExerciseLoadedAnimator);
    for (bool animatePhysics : {false, true}) {
        StoredLayout older;
        std::string error;
        if (!AnimatorOlderLayout(animator, animatePhysics, older, error))
            __builtin_trap();
        for (uint32_t flags : {0u, uint32_t(kSwapByteOrder)}) {
            ReadObjectWithTypeTree(animator, *older.tree, buffer, flags);
            const int32_t mode = animator.GetUpdateMode();
            if (mode != kUpdateNormal && mode != kUpdateAnimatePhysics)
                __builtin_trap();
            ExerciseLoadedAnimator(animator);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(&RegisterAnimationClasses);
    ReadObjectInBothByteOrders<Animator>(Animator::kClassID, data, size, &ExerciseLoadedAnimator,
                                         &ReadThroughEveryLayout);
    return 0;
}
