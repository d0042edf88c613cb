// A controller comes from game data: read the bytes as a whole AnimatorController in both byte orders and through
// its current layout, awake it (which builds its animation set when the load check accepted the blob), query it as
// an Animator would, and write it back; what this player wrote it reads back. The same bytes are read as an
// override controller, whose stored base and table (pairs of clip references) are followed and queried as an
// Animator and its controller playable would, its base once a loaded controller and once the override itself.
// Each loaded controller also drives an Animator over a hierarchy the input's bytes shape, onto which its clips and
// a clip of curves (time, wrap mode and Euler order from the input) are sampled through the Animator and through
// the curves.
#include "FuzzGameObjects.h"
#include "FuzzSupport.h"

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Assets/AnimatorOverrideController.h"
#include "Runtime/Animation/Binding/LegacyTypeTreeCache.h"
#include "Runtime/Animation/Components/AnimationUtility.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"

#include "Runtime/Objects/DestroyObject.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// The input of the running case: it shapes the hierarchy and the sampled clip.
const uint8_t* g_Input = nullptr;
size_t g_InputSize = 0;

uint8_t InputByte(size_t index)
{
    return g_InputSize ? g_Input[index % g_InputSize] : 0;
}

float InputFloat(size_t index)
{
    uint8_t bytes[4] = {InputByte(index), InputByte(index + 1), InputByte(index + 2), InputByte(index + 3)};
    float value = 0.0f;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

template <typename T> AnimationCurve<T> TwoKeys(const T& first, const T& second, float length)
{
    AnimationCurve<T> curve;
    curve.AddKey(Keyframe<T>(0.0f, first));
    curve.AddKey(Keyframe<T>(length, second));
    return curve;
}

// A clip of curves on the names the hierarchy may use; a rotation that samples to nothing, an Euler order from
// the input, a float of the Animator's own.
AnimationClip* MakeCurveClip()
{
    auto* clip = static_cast<AnimationClip*>(
        ProduceObject(AnimationClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!clip)
        return nullptr;
    clip->Reset();
    const float length = InputFloat(4);
    Vector3Curve position;
    position.path = "Bar";
    position.curve = TwoKeys(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, InputFloat(8), 0.0f), length);
    clip->GetPositionCurves().push_back(position);
    Vector3Curve euler;
    euler.path = "Bar/Flag";
    euler.curve = TwoKeys(Vector3f(90.0f, 0.0f, 0.0f), Vector3f(InputFloat(12), 0.0f, 0.0f), 1.0f);
    euler.curve.SetRotationOrder(int8_t(InputByte(16)));
    clip->GetEulerCurves().push_back(euler);
    QuaternionCurve rotation;
    rotation.curve = TwoKeys(Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
    clip->GetRotationCurves().push_back(rotation);
    Vector3Curve scale;
    scale.path = "Gate";
    scale.curve = TwoKeys(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
    clip->GetScaleCurves().push_back(scale);
    FloatCurve speed;
    speed.classID = Animator::kClassID;
    speed.attribute = "m_Speed";
    speed.curve = TwoKeys(1.0f, InputFloat(20), 1.0f);
    clip->GetFloatCurves().push_back(speed);
    return clip;
}

// The Animator samples the controller's clips and the curve clip at a time from the input, then a legacy copy of
// the curve clip goes through the curves.
void SampleOntoHierarchy(AnimatorController& controller)
{
    static const char* const kNames[] = {"Bar", "Gate", "Flag", "", "Bar"};
    GameObject* root = MakeFuzzGameObject("Root", nullptr);
    std::vector<Transform*> nodes{root->QueryTransform()};
    for (size_t i = 0; i < 1 + InputByte(0) % 6; ++i) {
        Transform* parent = nodes[InputByte(i + 1) % nodes.size()];
        nodes.push_back(MakeFuzzGameObject(kNames[InputByte(i + 2) % 5], parent)->QueryTransform());
    }
    auto* animator =
        static_cast<Animator*>(ProduceObject(Animator::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!animator) {
        DestroyObjectWithChecks(root);
        return;
    }
    animator->Reset();
    root->AddComponentInternal(animator);
    root->SetActive(true);
    animator->SetRuntimeAnimatorController(&controller);
    const float time = InputFloat(24);
    const int32_t wrapMode = int32_t(InputByte(28) % 9) - 1;
    for (const PPtr<AnimationClip>& reference : controller.GetAnimationClips())
        if (AnimationClip* clip = reference.Resolve())
            SampleAnimation(*root, *clip, time, wrapMode);
    if (AnimationClip* clip = MakeCurveClip()) {
        SampleAnimation(*root, *clip, time, wrapMode);
        clip->SetLegacy(true);
        SampleAnimation(*root, *clip, time, wrapMode);
        DestroyObjectWithChecks(clip);
    }
    DestroyObjectWithChecks(root);
}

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
    SampleOntoHierarchy(controller);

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
    if (!GetLegacyTypeTreeCache())
        CreateLegacyTypeTreeCache();
    g_Input = data;
    g_InputSize = size;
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
