// Stored curves and gradients come from game data: read a float curve, a gradient and a rotation curve from the
// bytes with the binary reader, then evaluate and edit them the ways the engine does with loaded curves.
#include "Runtime/Foundation/Math/CurveEditing.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"
#include "Runtime/Serialize/MemoryCacheReader.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace {
void EvaluateEverywhere(AnimationCurve<float>& curve)
{
    const auto [first, last] = curve.GetTimeRange();
    const float span = curve.GetKeyCount() > 0 ? last - first : 1.0f;
    const float inf = std::numeric_limits<float>::infinity();
    const float times[] = {first,
                           last,
                           first - span * 1.5f,
                           last + span * 1.5f,
                           0.5f * (first + last),
                           0.0f,
                           -inf,
                           inf,
                           std::numeric_limits<float>::quiet_NaN()};
    float sink = 0.0f;
    for (float t : times) {
        sink += curve.Evaluate(t) + curve.EvaluateUncached(t) + curve.EvaluateClamped(t);
        sink += static_cast<float>(curve.FindSegmentIndex(t) + curve.FindSegmentIndexNear(curve.GetKeyCount() / 2, t));
    }
    // Forwards and backwards through the range and beyond, as playback does.
    for (int step = -64; step <= 192; ++step)
        sink += curve.Evaluate(first + span * static_cast<float>(step) / 128.0f);
    for (int step = 192; step >= -64; --step)
        sink += curve.EvaluateClamped(first + span * static_cast<float>(step) / 128.0f);
    volatile float keep = sink;
    (void)keep;
}

void EditLikeClips(const AnimationCurve<float>& curve, AnimationCurve<Quaternionf>& rotations)
{
    const auto [first, last] = curve.GetTimeRange();
    AnimationCurve<float> cut;
    ExtractCurveRange(curve, cut, first + (last - first) * 0.25f, last - (last - first) * 0.25f);
    AnimationCurve<Vector3f> positions;
    SetCurveComponent(curve, 1, positions, Vector3f(1, 2, 3));
    SetCurveComponent(curve, 0, positions, Vector3f(1, 2, 3));
    AnimationCurve<float> smoothed = curve;
    for (int index = 0; index < smoothed.GetKeyCount(); ++index) {
        smoothed.SmoothTangents(index, 0.5f);
        smoothed.SmoothTangentsLooped(index, -0.5f);
    }
    smoothed.AppendLoopKey(last + 1.0f);
    MakeQuaternionKeysContinuous(rotations);
    AlignLastQuaternionKey(rotations);
    volatile float keep = rotations.EvaluateClamped(0.5f * (first + last)).w;
    (void)keep;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> buffer;
    buffer.assign(data, data + size);
    MemoryCacheReader cache(buffer);
    BinaryStreamReader reader(0);
    reader.GetCache().InitRead(cache, 0, buffer.size());

    AnimationCurve<float> curve;
    Gradient gradient;
    AnimationCurve<Quaternionf> rotations;
    reader.Transfer(curve, "m_Curve");
    reader.Transfer(gradient, "m_Gradient");
    reader.Transfer(rotations, "m_Rotations");
    reader.GetCache().End();

    EvaluateEverywhere(curve);
    EditLikeClips(curve, rotations);
    uint32_t sink = 0;
    for (int step = -8; step <= 72; ++step)
        sink += gradient.Evaluate(static_cast<float>(step) / 64.0f).r;
    const GradientSampleTable table = gradient.BuildSampleTable();
    sink += static_cast<uint32_t>(table.count);
    volatile uint32_t keep = sink;
    (void)keep;
    return 0;
}
