#pragma once

// A clip of dense curves keyed at 0 s and 1 s over given generic bindings, in a muscle clip without muscle curves
// whose stored start and stop values are the curves' two keys.
#include "Runtime/Animation/Evaluation/ClipSet/AnimationClipSet.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipFixtures.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace denseclipfixture {

using namespace animation;

// One binding and its curves (three for a position, scale or Euler rotation, four for a quaternion, one for a
// float or object reference), each as its values at 0 s and at 1 s.
struct BoundCurves
{
    GenericBinding binding;
    std::vector<std::pair<float, float>> curves;
};

struct DenseClip
{
    std::vector<GenericBinding> bindings;
    std::vector<int32_t> objects; // the object table of the object-reference curves
    Clip* clip = nullptr;
    ClipMuscleConstant* muscle = nullptr;
    ValueDelta* deltas = nullptr;

    DenseClip(BlobAllocator& allocator, const std::vector<BoundCurves>& bound, std::vector<int32_t> objectTable = {})
        : objects(std::move(objectTable))
    {
        std::vector<std::pair<float, float>> curves;
        for (const BoundCurves& entry : bound) {
            bindings.push_back(entry.binding);
            curves.insert(curves.end(), entry.curves.begin(), entry.curves.end());
        }
        RawClip raw;
        raw.denseCurveCount = uint32_t(curves.size());
        raw.frameCount = 2;
        raw.sampleRate = 1.0f;
        for (int frame = 0; frame < 2; ++frame)
            for (const auto& curve : curves)
                raw.samples.push_back(frame ? curve.second : curve.first);
        clip = raw.Build(allocator);
        muscle = NewBlobElements<ClipMuscleConstant>(allocator, 1);
        deltas = NewBlobElements<ValueDelta>(allocator, curves.size());
        muscle->m_Clip.Set(clip);
        std::fill(std::begin(muscle->m_IndexArray.m_Data), std::end(muscle->m_IndexArray.m_Data), -1);
        for (size_t curve = 0; curve < curves.size(); ++curve)
            deltas[curve] = ValueDelta{curves[curve].first, curves[curve].second};
        muscle->m_ValueArrayDelta.Set(deltas);
        muscle->m_ValueArrayDeltaCount = uint32_t(curves.size());
    }

    AnimationClipView View() const
    {
        AnimationClipView view;
        view.muscleClip = muscle;
        view.genericBindings = bindings.data();
        view.genericBindingCount = uint32_t(bindings.size());
        view.pptrCurveMapping = objects.data();
        view.pptrCurveMappingCount = uint32_t(objects.size());
        return view;
    }

    void Release(BlobAllocator& allocator)
    {
        allocator.Deallocate(deltas);
        allocator.Deallocate(muscle);
        DestroyBuiltClip(clip, allocator);
    }
};

} // namespace denseclipfixture
