// A controller comes from game data: read the bytes as a whole AnimatorController in both byte orders and through
// its current layout, awake it (which builds its animation set when the load check accepted the blob), query it as
// an Animator would, and write it back; what this player wrote it reads back.
#include "FuzzSupport.h"

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"

#include <cstddef>
#include <cstdint>

namespace {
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

    dynamic_array<uint8_t> written(kMemTempAlloc);
    if (!WriteObjectToBuffer(controller, written))
        __builtin_trap();
    AnimatorController* copy = static_cast<AnimatorController*>(
        ProduceObject(AnimatorController::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!copy)
        return;
    if (!ReadObjectFromBuffer(*copy, written) || copy->GetAnimationClips().size() != controller.GetAnimationClips().size())
        __builtin_trap();
    DeleteObject(copy);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(&RegisterAnimationClasses);
    ReadObjectInBothByteOrders<AnimatorController>(
        AnimatorController::kClassID, data, size, &ExerciseLoadedController,
        [](AnimatorController& controller, const dynamic_array<uint8_t>& buffer) {
            TypeTree layout;
            GenerateTypeTree(controller, layout);
            ReadObjectWithTypeTree(controller, layout, buffer);
            ExerciseLoadedController(controller);
        });
    return 0;
}
