#include "Runtime/Animation/Assets/ControllerClipBindings.h"

#include "Runtime/Animation/Assets/AnimationClip.h"

static_assert(sizeof(PPtr<Object>) % sizeof(int32_t) == 0 && alignof(PPtr<Object>) >= alignof(int32_t),
              "the object table is read as 32-bit words, the instance ID first");

animation::AnimationClipView MakeAnimationClipView(const AnimationClip* clip)
{
    animation::AnimationClipView view;
    if (clip == nullptr)
        return view;
    view.clip = clip;
    view.muscleClip = clip->GetMuscleClip();
    const AnimationClipBindingConstant& bindings = clip->GetBindingConstant();
    view.genericBindings = bindings.genericBindings.data();
    view.genericBindingCount = static_cast<uint32_t>(bindings.genericBindings.size());
    // The evaluation reads entries by stride and bounds them by this word count.
    view.pptrCurveMapping = reinterpret_cast<const int32_t*>(bindings.pptrCurveMapping.data());
    view.pptrCurveMappingCount =
        static_cast<uint32_t>(bindings.pptrCurveMapping.size() * (sizeof(PPtr<Object>) / sizeof(int32_t)));
    return view;
}

animation::AnimationSetBindings* CreateControllerBindingsFromClipReferences(const animation::ControllerConstant* constant,
                                                                           const AnimationClipReferences& clips,
                                                                           BlobAllocator& allocator)
{
    if (constant == nullptr)
        return nullptr;
    dynamic_array<animation::AnimationClipView> views(kMemTempAlloc);
    views.resize_initialized(clips.size());
    for (size_t index = 0; index < clips.size(); ++index)
        views[index] = MakeAnimationClipView(clips[index].Resolve());
    return animation::CreateControllerBindings(constant, views.data(), static_cast<uint32_t>(views.size()), allocator);
}
