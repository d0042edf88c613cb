// A controller comes from game data: read the bytes as a whole AnimatorController in both byte orders and through
// its current layout, awake it (which builds its animation set when the load check accepted the blob), query it as
// an Animator would, and write it back; what this player wrote it reads back. The same bytes are read as an
// override controller, whose stored base and table (pairs of clip references) are followed and queried as an
// Animator and its controller playable would, its base once a loaded controller and once the override itself.
#include "FuzzSupport.h"

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Assets/AnimatorOverrideController.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"

#include <cstddef>
#include <cstdint>

namespace {
// What this player wrote it reads back, as whole as the check asks.
template <typename T, typename Check> void WriteAndReadBack(T& object, Check&& check)
{
    dynamic_array<uint8_t> written(kMemTempAlloc);
    if (!WriteObjectToBuffer(object, written))
        __builtin_trap();
    auto* copy = static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!copy)
        return;
    if (!ReadObjectFromBuffer(*copy, written) || !check(*copy))
        __builtin_trap();
    DeleteObject(copy);
}

void ExerciseLoadedController(AnimatorController& controller)
{
    controller.AwakeAfterLoad(0);
    uint32_t sink = 0;
    if (const animation::ControllerConstant* constant = controller.GetAsset())
        sink += constant->m_LayerCount;
    if (const animation::AnimationSetBindings* set = controller.GetAnimationSetBindings())
        sink += set->m_FloatBindingCount + uint32_t(set->m_AnimationSet->m_ClipCount);
    sink += uint32_t(controller.StringFromID(0).size() + controller.GetAnimationClips().size());
    sink += FindBehaviourRange(controller.GetStateMachineBehaviourVectorDescription(), StateKey{}).m_Count;
    volatile uint32_t keep = sink;
    (void)keep;

    WriteAndReadBack(controller, [&controller](AnimatorController& copy) {
        return copy.GetAnimationClips().size() == controller.GetAnimationClips().size();
    });
}

// The table and base of a read override controller, queried as its users do; what this player wrote it reads back.
void ExerciseOverride(AnimatorOverrideController& controller)
{
    controller.AwakeAfterLoad(0);
    uint32_t sink = 0;
    if (const animation::ControllerConstant* constant = controller.GetAsset())
        sink += constant->m_LayerCount;
    if (const animation::AnimationSetBindings* set = controller.GetAnimationSetBindings())
        sink += uint32_t(set->m_AnimationSet->m_ClipCount);
    sink += uint32_t(controller.GetAnimationClips().size() + controller.GetClipOverrides().size());
    AnimationClipReferences clips(kMemTempAlloc);
    controller.GetOverrideClips(clips);
    controller.GetOriginalClips(clips);
    for (const PPtr<AnimationClip>& clip : clips)
        sink += controller.GetClip(clip.Resolve(), true) ? 1u : 0u;
    sink += ResolveBaseController(&controller) ? 1u : 0u;
    sink += uint32_t(controller.StringFromID(0).size());
    volatile uint32_t keep = sink;
    (void)keep;

    WriteAndReadBack(controller, [&controller](AnimatorOverrideController& copy) {
        return copy.GetClipTable().size() == controller.GetClipTable().size();
    });
}

// Once with the stored base as read, once as its own base (a loop the chain must stop).
void ExerciseOverrideWithBases(AnimatorOverrideController& controller, AnimatorController& base)
{
    ExerciseOverride(controller);
    controller.SetController(&base);
    ExerciseOverride(controller);
    controller.SetController(&controller);
    ExerciseOverride(controller);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(&RegisterAnimationClasses);
    AnimatorController* base = nullptr;
    ReadObjectInBothByteOrders<AnimatorController>(
        AnimatorController::kClassID, data, size, &ExerciseLoadedController,
        [&base, data, size](AnimatorController& controller, const dynamic_array<uint8_t>& buffer) {
            TypeTree layout;
            GenerateTypeTree(controller, layout);
            ReadObjectWithTypeTree(controller, layout, buffer);
            ExerciseLoadedController(controller);
            base = &controller;
            ReadObjectInBothByteOrders<AnimatorOverrideController>(
                AnimatorOverrideController::kClassID, data, size,
                [base](AnimatorOverrideController& wrapper) { ExerciseOverrideWithBases(wrapper, *base); },
                [base](AnimatorOverrideController& wrapper, const dynamic_array<uint8_t>& bytes) {
                    TypeTree overrideLayout;
                    GenerateTypeTree(wrapper, overrideLayout);
                    ReadObjectWithTypeTree(wrapper, overrideLayout, bytes);
                    ExerciseOverrideWithBases(wrapper, *base);
                });
        });
    return 0;
}
