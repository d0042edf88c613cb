#pragma once

// Clips for the set-binding tests and fuzz programs: a clip of given streamed, dense and constant counts in a muscle
// clip, with its generic bindings and object table, seen through an AnimationClipView.
#include "Runtime/Animation/Evaluation/ClipSet/AnimationClipSet.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipFixtures.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace clipsetfixtures {

using namespace animation;

constexpr uint16_t kTransformClass = 4;
constexpr uint16_t kAnimatorClass = 95;

inline GenericBinding TransformCurve(uint32_t path, uint32_t channel, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = channel;
    binding.classID = kTransformClass;
    binding.customType = customType;
    return binding;
}

inline GenericBinding FloatCurve(uint32_t path, uint32_t attribute, uint16_t classID = 23, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = classID;
    binding.customType = customType;
    return binding;
}

inline GenericBinding ObjectCurve(uint32_t path, uint32_t attribute)
{
    GenericBinding binding = FloatCurve(path, attribute, 212);
    binding.isPPtrCurve = 1;
    return binding;
}

// A muscle clip in the allocator around a clip of streamed, dense (one row) and constant curves. Blocks stay in
// the allocator until Release.
struct SetClip
{
    std::vector<GenericBinding> bindings;
    std::vector<int32_t> objects;
    Clip* clip = nullptr;
    ClipMuscleConstant* muscle = nullptr;

    SetClip(BlobAllocator& allocator, uint32_t streamed, uint32_t dense, std::vector<float> constants,
            std::vector<GenericBinding> clipBindings)
        : bindings(std::move(clipBindings))
    {
        RawClip raw;
        raw.streamedCurveCount = streamed;
        raw.denseCurveCount = dense;
        raw.frameCount = dense > 0 ? 1 : 0;
        raw.sampleRate = 30.0f;
        raw.samples.assign(dense, 0.5f);
        raw.constants = std::move(constants);
        clip = raw.Build(allocator);
        muscle = NewBlobElements<ClipMuscleConstant>(allocator, 1);
        if (clip && muscle)
            muscle->m_Clip.Set(clip);
    }

    AnimationClipView View() const
    {
        AnimationClipView view;
        view.muscleClip = muscle;
        view.genericBindings = bindings.data();
        view.genericBindingCount = static_cast<uint32_t>(bindings.size());
        view.pptrCurveMapping = objects.data();
        view.pptrCurveMappingCount = static_cast<uint32_t>(objects.size());
        return view;
    }

    void Release(BlobAllocator& allocator)
    {
        allocator.Deallocate(muscle);
        DestroyBuiltClip(clip, allocator);
        muscle = nullptr;
        clip = nullptr;
    }
};

} // namespace clipsetfixtures
