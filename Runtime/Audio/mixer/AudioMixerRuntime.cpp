#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include "Runtime/Audio/mixer/MixerFastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr float kUnset = -std::numeric_limits<float>::infinity();
constexpr float kSilentDecibels = -80.0f;

template <typename T> T* NewArray(BlobAllocator& allocator, uint32_t count, bool& refused)
{
    if (count == 0)
        return nullptr;
    T* elements = NewBlobElements<T>(allocator, count);
    refused = refused || elements == nullptr;
    return elements;
}

void Fill(float* values, uint32_t count, float value)
{
    std::fill(values, values + count, value);
}

bool IsSnapshot(const AudioMixerRuntime& runtime, int32_t index)
{
    return index >= 0 && uint32_t(index) < runtime.constant->numSnapshots;
}

// The transition starts here, from where the values are now.
void Restart(AudioMixerRuntime& runtime, bool weighted, float seconds)
{
    if (runtime.parameterCount > 0)
        std::memcpy(runtime.startValues, runtime.currentValues, runtime.parameterCount * sizeof(float));
    runtime.progress = 0.0f;
    runtime.weighted = weighted;
    runtime.duration = seconds;
}
} // namespace

int32_t ClampStartSnapshotIndex(int32_t requested, uint32_t snapshotCount)
{
    if (requested < 0 || snapshotCount == 0)
        return 0;
    return std::min(requested, int32_t(snapshotCount - 1));
}

AudioMixerRuntime* CreateMixerRuntimeValues(const AudioMixerConstant& constant, BlobAllocator& allocator,
                                            int32_t requestedStartSnapshot)
{
    if (constant.numGroups == 0 || constant.numSnapshots == 0)
        return nullptr;
    AudioMixerRuntime* runtime = NewBlobElements<AudioMixerRuntime>(allocator, 1);
    if (!runtime)
        return nullptr;
    runtime->constant = &constant;
    const uint32_t count = constant.snapshots[0].numValues;
    bool refused = false;
    runtime->parameterCount = count;
    runtime->startValues = NewArray<float>(allocator, count, refused);
    runtime->currentValues = NewArray<float>(allocator, count, refused);
    runtime->appliedValues = NewArray<float>(allocator, count, refused);
    runtime->changed = NewArray<uint8_t>(allocator, count, refused);
    runtime->weightedTargets = NewArray<float>(allocator, count, refused);
    runtime->exposedCount = constant.numExposedParameters;
    runtime->exposedOverrides = NewArray<float>(allocator, runtime->exposedCount, refused);
    if (refused) {
        DestroyMixerRuntimeValues(runtime, allocator);
        return nullptr;
    }
    runtime->snapshotIndex = ClampStartSnapshotIndex(requestedStartSnapshot, constant.numSnapshots);
    if (count > 0) {
        Fill(runtime->appliedValues, count, kUnset);
        std::memcpy(runtime->startValues, constant.snapshots[0].values.Get(), count * sizeof(float));
        std::memcpy(runtime->currentValues, runtime->startValues, count * sizeof(float));
    }
    Fill(runtime->exposedOverrides, runtime->exposedCount, kUnset);
    return runtime;
}

void DestroyMixerRuntimeValues(AudioMixerRuntime* runtime, BlobAllocator& allocator)
{
    if (!runtime)
        return;
    for (void* block : {static_cast<void*>(runtime->startValues), static_cast<void*>(runtime->currentValues),
                        static_cast<void*>(runtime->appliedValues), static_cast<void*>(runtime->changed),
                        static_cast<void*>(runtime->weightedTargets), static_cast<void*>(runtime->exposedOverrides)})
        allocator.Deallocate(block);
    allocator.Deallocate(runtime);
}

float EvaluateTransition(uint32_t type, float a, float b, float t)
{
    if (a == b)
        return b;
    switch (type) {
    case 0:
        return a + t * (b - a);
    case 1: {
        const float u = std::clamp(t, 0.0f, 1.0f);
        return a + (b - a) * (3.0f * u * u - 2.0f * u * u * u);
    }
    case 2:
        return a + (b - a) * t * t;
    case 3:
        return a + (b - a) * std::sqrt(t);
    case 4:
        return t > 1e-9f ? b : a;
    case 5:
        return t >= 1.0f ? b : a;
    default:
        return 0.0f;
    }
}

float FastDecibelToGain(float decibels)
{
    if (!(decibels > kSilentDecibels))
        return 0.0f;
    static const float log2Of10 = mixermath::FastLog2(10.0f);
    return mixermath::FastExp2(decibels * 0.05f * log2Of10);
}

void StartSnapshotTransition(AudioMixerRuntime& runtime, int32_t index, float seconds)
{
    if (!IsSnapshot(runtime, index))
        return;
    if (index != runtime.snapshotIndex || runtime.weighted) {
        Restart(runtime, false, seconds);
        runtime.snapshotIndex = index;
    }
    runtime.duration = seconds;
}

void StartWeightedTransition(AudioMixerRuntime& runtime, const int32_t* indices, const float* weights, int32_t count,
                             float seconds)
{
    const uint32_t parameters = runtime.parameterCount;
    Fill(runtime.weightedTargets, parameters, 0.0f);
    float sum = 0.0f;
    for (int32_t at = 0; at < count; ++at)
        sum += std::max(weights[at], 0.0f);
    for (int32_t at = 0; at < count; ++at) {
        if (!IsSnapshot(runtime, indices[at]))
            continue;
        const float weight = sum > 0.0f ? std::max(weights[at], 0.0f) / sum : 0.0f;
        const float* values = runtime.constant->snapshots[uint32_t(indices[at])].values.Get();
        for (uint32_t k = 0; k < parameters; ++k)
            runtime.weightedTargets[k] += weight * values[k];
    }
    Restart(runtime, true, seconds);
}

void AdvanceMixerValues(AudioMixerRuntime& runtime, float deltaTime)
{
    runtime.progress = runtime.duration > 0.0f ? runtime.progress + deltaTime / runtime.duration : 1.0f;
    runtime.progress = std::min(runtime.progress, 1.0f);
    const float t = runtime.progress;
    const uint32_t parameters = runtime.parameterCount;
    if (runtime.weighted) {
        for (uint32_t k = 0; k < parameters; ++k) {
            const float start = runtime.startValues[k], target = runtime.weightedTargets[k];
            runtime.currentValues[k] = start == target ? start : start + (target - start) * t;
        }
    } else {
        const SnapshotConstant& snapshot = runtime.constant->snapshots[uint32_t(runtime.snapshotIndex)];
        for (uint32_t k = 0; k < parameters; ++k)
            runtime.currentValues[k] =
                EvaluateTransition(snapshot.transitionType, runtime.startValues[k], snapshot.values[k], t);
        for (uint32_t j = 0; j < snapshot.numTransitions; ++j) {
            const uint32_t k = snapshot.transitionIndices[j];
            runtime.currentValues[k] =
                EvaluateTransition(snapshot.transitionTypes[j], runtime.startValues[k], snapshot.values[k], t);
        }
    }
    const AudioMixerConstant& constant = *runtime.constant;
    for (uint32_t exposed = 0; exposed < runtime.exposedCount; ++exposed)
        if (runtime.exposedOverrides[exposed] != kUnset)
            runtime.currentValues[constant.exposedParameterIndices[exposed]] = runtime.exposedOverrides[exposed];
    for (uint32_t k = 0; k < parameters; ++k)
        runtime.changed[k] = runtime.currentValues[k] != runtime.appliedValues[k] ? 1 : 0;
}

void MarkMixerValuesApplied(AudioMixerRuntime& runtime)
{
    if (runtime.parameterCount > 0)
        std::memcpy(runtime.appliedValues, runtime.currentValues, runtime.parameterCount * sizeof(float));
}

void SetExposedValue(AudioMixerRuntime& runtime, uint32_t exposed, float value)
{
    if (exposed < runtime.exposedCount)
        runtime.exposedOverrides[exposed] = value;
}

void ClearExposedValue(AudioMixerRuntime& runtime, uint32_t exposed)
{
    SetExposedValue(runtime, exposed, kUnset);
}

void ClearAllExposedValues(AudioMixerRuntime& runtime)
{
    Fill(runtime.exposedOverrides, runtime.exposedCount, kUnset);
}

float GetExposedValue(const AudioMixerRuntime& runtime, uint32_t exposed)
{
    if (exposed >= runtime.exposedCount)
        return kUnset;
    if (runtime.exposedOverrides[exposed] != kUnset)
        return runtime.exposedOverrides[exposed];
    return runtime.currentValues[runtime.constant->exposedParameterIndices[exposed]];
}
