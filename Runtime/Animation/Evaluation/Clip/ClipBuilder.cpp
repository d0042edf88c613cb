#include "Runtime/Animation/Evaluation/Clip/ClipBuilder.h"

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace animation {
namespace {
// Rows and words a built clip may hold: far more than any fixture or stored clip, far less than the blob region.
constexpr uint64_t kMaxBuiltClipWords = uint64_t(1) << 26;

struct BuiltKey
{
    float time;
    uint32_t curve;
    float coeff[4];
};

void AddConstantKey(dynamic_array<BuiltKey>& keys, float time, uint32_t curve, float value)
{
    keys.push_back(BuiltKey{time, curve, {0.0f, 0.0f, 0.0f, value}});
}

// The keys of one streamed curve: a held first value from the begin time, one key per segment that starts by the
// end time, and the held last value from the last key on.
void AddStreamedCurveKeys(const AnimationCurve<float>& curve, uint32_t index, const ClipBuildSettings& settings,
                          dynamic_array<BuiltKey>& keys)
{
    const int count = curve.GetKeyCount();
    if (count == 0) {
        AddConstantKey(keys, settings.beginTime, index, 0.0f);
        return;
    }
    const Keyframe<float>& first = curve.GetKey(0);
    if (count == 1 || first.time > settings.beginTime)
        AddConstantKey(keys, std::min(settings.beginTime, first.time), index, first.value);
    if (count == 1)
        return;
    AnimationCurve<float>::Cache segment;
    for (int left = 0; left + 1 < count; ++left) {
        const float start = curve.GetKey(left).time;
        if (start > settings.endTime)
            break;
        if (!(curve.GetKey(left + 1).time > start))
            continue;
        curve.ComputeSegmentCache(segment, left, left + 1, 0.0f);
        keys.push_back(
            BuiltKey{segment.time, index, {segment.coeff[0], segment.coeff[1], segment.coeff[2], segment.coeff[3]}});
    }
    const Keyframe<float>& last = curve.GetKey(count - 1);
    if (last.time <= settings.endTime)
        AddConstantKey(keys, last.time, index, last.value);
}

// Frames of the keys in time order, each key in curve order within its frame, and the closing frame.
void WriteStreamedWords(dynamic_array<BuiltKey>& keys, dynamic_array<uint32_t>& words)
{
    std::stable_sort(keys.begin(), keys.end(), [](const BuiltKey& a, const BuiltKey& b) { return a.time < b.time; });
    for (size_t first = 0; first < keys.size();) {
        size_t end = first;
        while (end < keys.size() && keys[end].time == keys[first].time)
            ++end;
        words.push_back(std::bit_cast<uint32_t>(keys[first].time));
        words.push_back(static_cast<uint32_t>(end - first));
        for (size_t index = first; index < end; ++index) {
            words.push_back(keys[index].curve);
            for (float coefficient : keys[index].coeff)
                words.push_back(std::bit_cast<uint32_t>(coefficient));
        }
        first = end;
    }
    words.push_back(std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity()));
    words.push_back(0);
}

// Rows from the begin time until one at or after the end time; 0 when the settings give no finite count.
uint64_t DenseRowCount(const ClipBuildSettings& settings)
{
    const double span = (double(settings.endTime) - settings.beginTime) * settings.sampleRate;
    if (!(settings.sampleRate > 0.0f) || !std::isfinite(span) || span < 0.0 || span >= double(kMaxBuiltClipWords))
        return 0;
    return uint64_t(std::ceil(span)) + 1;
}

template <typename T> void CopyArray(OffsetPtr<T>& pointer, uint8_t* at, const T* values, size_t count)
{
    if (count == 0)
        return;
    std::memcpy(at, values, count * sizeof(T));
    pointer.Set(reinterpret_cast<T*>(at));
}

struct BakedClip
{
    dynamic_array<uint32_t> words;
    dynamic_array<float> samples;
    dynamic_array<float> constants;
    ClipParts parts; // over the three arrays
};

bool PartsFitTheirFields(const ClipParts& parts)
{
    return parts.wordCount <= UINT32_MAX && parts.sampleCount <= UINT32_MAX && parts.constantCount <= UINT32_MAX;
}

// Where the clip's parts go in its block: the clip, its empty binding, the key words, the dense rows (16-aligned,
// for four-curve loads) and the constants.
struct ClipLayout
{
    size_t wordsAt, samplesAt, constantsAt, size;
};

size_t AlignUp16(size_t offset)
{
    return (offset + 15) & ~size_t(15);
}

ClipLayout LayOutClip(const ClipParts& parts)
{
    ClipLayout layout;
    layout.wordsAt = sizeof(Clip) + sizeof(ValueArrayConstant);
    layout.samplesAt = AlignUp16(layout.wordsAt + parts.wordCount * sizeof(uint32_t));
    layout.constantsAt = layout.samplesAt + parts.sampleCount * sizeof(float);
    layout.size = layout.constantsAt + parts.constantCount * sizeof(float);
    return layout;
}

// block is 16-aligned.
Clip* PlaceClip(const ClipParts& parts, uint8_t* block)
{
    const ClipLayout layout = LayOutClip(parts);
    Clip* clip = new (block) Clip();
    clip->m_Binding.Set(new (block + sizeof(Clip)) ValueArrayConstant());
    clip->m_StreamedClip.dataSize = static_cast<uint32_t>(parts.wordCount);
    clip->m_StreamedClip.curveCount = parts.streamedCurveCount;
    CopyArray(clip->m_StreamedClip.data, block + layout.wordsAt, parts.words, parts.wordCount);
    DenseClip& dense = clip->m_DenseClip;
    dense.m_FrameCount = parts.frameCount;
    dense.m_CurveCount = parts.denseCurveCount;
    dense.m_SampleRate = parts.sampleRate;
    dense.m_BeginTime = parts.beginTime;
    dense.m_SampleArraySize = static_cast<uint32_t>(parts.sampleCount);
    CopyArray(dense.m_SampleArray, block + layout.samplesAt, parts.samples, parts.sampleCount);
    clip->m_ConstantClip.dataSize = static_cast<uint32_t>(parts.constantCount);
    CopyArray(clip->m_ConstantClip.data, block + layout.constantsAt, parts.constants, parts.constantCount);
    return clip;
}

// The curves in their stored forms; false when the settings give no finite rows or the clip grows too large.
bool BakeClip(const ClipCurveSource* sources, size_t count, const ClipBuildSettings& settings, BakedClip& baked,
              int32_t* clipIndexOfSource)
{
    if (count > kMaxClipCurveCount)
        return false;
    dynamic_array<uint32_t> formIndex(count, 0);
    uint32_t counts[3] = {0, 0, 0};
    for (size_t source = 0; source < count; ++source)
        formIndex[source] = counts[int(sources[source].form)]++;
    const uint32_t streamedCount = counts[int(ClipCurveForm::kStreamed)];
    const uint32_t denseCount = counts[int(ClipCurveForm::kDense)];
    const uint64_t rows = denseCount > 0 ? DenseRowCount(settings) : 0;
    if (denseCount > 0 && (rows == 0 || rows * denseCount > kMaxBuiltClipWords))
        return false;

    dynamic_array<BuiltKey> keys;
    dynamic_array<uint32_t>& words = baked.words;
    dynamic_array<float>& samples = baked.samples;
    dynamic_array<float>& constants = baked.constants;
    samples.resize_initialized(size_t(rows * denseCount), 0.0f);
    for (size_t source = 0; source < count; ++source) {
        AnimationCurve<float>& curve = *sources[source].curve;
        const uint32_t index = formIndex[source];
        switch (sources[source].form) {
        case ClipCurveForm::kStreamed:
            AddStreamedCurveKeys(curve, index, settings, keys);
            break;
        case ClipCurveForm::kDense:
            for (uint64_t row = 0; row < rows; ++row)
                samples[size_t(row * denseCount + index)] =
                    curve.Evaluate(settings.beginTime + float(row) / settings.sampleRate);
            break;
        case ClipCurveForm::kConstant:
            constants.push_back(curve.Evaluate(settings.beginTime));
            break;
        }
        if (clipIndexOfSource) {
            const uint32_t before = sources[source].form == ClipCurveForm::kStreamed ? 0
                                    : sources[source].form == ClipCurveForm::kDense  ? streamedCount
                                                                                     : streamedCount + denseCount;
            clipIndexOfSource[source] = static_cast<int32_t>(before + index);
        }
    }
    if (streamedCount > 0)
        WriteStreamedWords(keys, words);
    if (words.size() > kMaxBuiltClipWords)
        return false;

    ClipParts& parts = baked.parts;
    parts.words = words.data();
    parts.wordCount = words.size();
    parts.streamedCurveCount = streamedCount;
    parts.samples = samples.data();
    parts.sampleCount = samples.size();
    parts.frameCount = static_cast<int32_t>(rows);
    parts.denseCurveCount = denseCount;
    parts.sampleRate = denseCount > 0 ? settings.sampleRate : 0.0f;
    parts.beginTime = settings.beginTime;
    parts.constants = constants.data();
    parts.constantCount = constants.size();
    return true;
}

} // namespace

ClipCurveForm ChooseClipCurveForm(const AnimationCurve<float>& curve)
{
    for (int right = 1; right < curve.GetKeyCount(); ++right) {
        const Keyframe<float>& l = curve.GetKey(right - 1);
        const Keyframe<float>& r = curve.GetKey(right);
        const bool flat = SteppedComponents(l, r) != 0 || (l.outSlope == 0.0f && r.inSlope == 0.0f);
        if (r.value != l.value || !flat)
            return ClipCurveForm::kStreamed;
    }
    return ClipCurveForm::kConstant;
}

Clip* BuildClip(const ClipCurveSource* sources, size_t count, const ClipBuildSettings& settings,
                BlobAllocator& allocator, int32_t* clipIndexOfSource)
{
    BakedClip baked;
    if (!BakeClip(sources, count, settings, baked, clipIndexOfSource))
        return nullptr;
    return BuildClipFromParts(baked.parts, allocator);
}

Clip* BuildClipFromParts(const ClipParts& parts, BlobAllocator& allocator)
{
    if (!PartsFitTheirFields(parts))
        return nullptr;
    void* block = allocator.Allocate(LayOutClip(parts).size, 16);
    return block ? PlaceClip(parts, static_cast<uint8_t*>(block)) : nullptr;
}

ClipMuscleConstant* BuildClipMuscleConstant(const ClipCurveSource* sources, size_t count,
                                            const int32_t* muscleCurveOfSource, const ClipBuildSettings& settings,
                                            BlobAllocator& allocator)
{
    dynamic_array<int32_t> clipIndex(count, -1);
    BakedClip baked;
    if (!BakeClip(sources, count, settings, baked, clipIndex.data()) || !PartsFitTheirFields(baked.parts))
        return nullptr;
    // One block: the constant, the deltas, then the clip as BuildClip lays it out.
    const size_t deltasAt = sizeof(ClipMuscleConstant);
    const size_t clipAt = AlignUp16(deltasAt + count * sizeof(ValueDelta));
    uint8_t* block = static_cast<uint8_t*>(allocator.Allocate(clipAt + LayOutClip(baked.parts).size, 16));
    if (!block)
        return nullptr;
    ClipMuscleConstant* constant = new (block) ClipMuscleConstant();
    constant->m_Clip.Set(PlaceClip(baked.parts, block + clipAt));
    constant->m_StartTime = settings.beginTime;
    constant->m_StopTime = settings.endTime;
    ValueDelta* deltas = reinterpret_cast<ValueDelta*>(block + deltasAt);
    for (size_t source = 0; source < count; ++source) {
        AnimationCurve<float>& curve = *sources[source].curve;
        new (deltas + clipIndex[source])
            ValueDelta{curve.Evaluate(settings.beginTime), curve.Evaluate(settings.endTime)};
        const int32_t muscle = muscleCurveOfSource[source];
        if (muscle >= 0 && muscle < human::kMuscleCurveCount && constant->m_IndexArray[size_t(muscle)] < 0)
            constant->m_IndexArray[size_t(muscle)] = clipIndex[source];
    }
    if (count > 0)
        constant->m_ValueArrayDelta.Set(deltas);
    constant->m_ValueArrayDeltaCount = static_cast<uint32_t>(count);
    return constant;
}

void DestroyBuiltClip(Clip* clip, BlobAllocator& allocator)
{
    allocator.Deallocate(clip);
}

void DestroyBuiltClipMuscleConstant(ClipMuscleConstant* constant, BlobAllocator& allocator)
{
    allocator.Deallocate(constant);
}

} // namespace animation
